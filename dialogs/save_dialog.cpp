#include "dialogs/save_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "dialogs/centering_hook.h"
#include "platform_ui/msgbox.h"

namespace CommonDlg {

OPENFILENAME OFN;

namespace {

// The toolkit's save dialog accepts a path in a folder that does not exist and leaves it to
// the caller to fail later; this one keeps the dialog open and says so, as the user expects
// of a Save As dialog. It asks before replacing the file the caller will write, which need
// not be the one chosen (OFN.FileToWrite); No keeps the dialog open with the name typed.
// Anything else is the toolkit's own handling (a folder typed is opened).
class SaveFileDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 private:
  static bool ReplaceAgreed(const QFileInfo& chosen) {
    if ((OFN.Flags & OFN_OVERWRITEPROMPT) == 0) return true;
    const std::string path = chosen.absoluteFilePath().toStdString();
    const QFileInfo written(QString::fromStdString(OFN.FileToWrite ? OFN.FileToWrite(path) : path));
    // A link counts as the file it stands for, a broken one too: it would be written through.
    if (!written.exists() && !written.isSymLink()) return true;
    return Platform::AskBox(QApplication::activeModalWidget(), QString::fromUtf8(Platform::kAppTitle),
                            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(written.fileName()));
  }

 protected:
  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo chosen(files.first());
      const QString folder = chosen.absolutePath();
      if (!chosen.isDir() && !QFileInfo(folder).isDir()) {
        Platform::ShowBox(this, QMessageBox::Warning, windowTitle(),
                          QStringLiteral("%1\nPath does not exist.\nCheck the path and try again.")
                              .arg(QDir::toNativeSeparators(folder)));
        return;
      }
      if (!chosen.isDir() && !ReplaceAgreed(chosen)) return;
    }
    QFileDialog::accept();
  }
};

// "MPEG 3 Files (*.MP3)" with "*.mp3" becomes "MPEG 3 Files (*.MP3) (*.mp3)": the toolkit
// takes the patterns from the last parentheses, and with HideNameFilterDetails it shows only
// the description, as the user knows it.
QStringList NameFilters(const std::vector<FileFilter>& filters) {
  QStringList names;
  for (const FileFilter& filter : filters) {
    QString patterns = QString::fromStdString(filter.Pattern);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    names << QString::fromStdString(filter.Description) + QStringLiteral(" (") + patterns +
                 QLatin1Char(')');
  }
  return names;
}

// Runs the dialog with the settings of OFN; returns the chosen path (absolute, tidied), or
// empty text when the user cancelled or closed it.
std::string RunDialog(QWidget* owner) {
  SaveFileDialog dialog(owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The dialog has no read-only check box, so OFN_HIDEREADONLY needs nothing from it. The
  // question before a file is replaced is this dialog's own (ReplaceAgreed).
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (!OFN.lpstrTitle.empty()) dialog.setWindowTitle(QString::fromStdString(OFN.lpstrTitle));
  if (!OFN.lpstrInitialDir.empty()) dialog.setDirectory(QString::fromStdString(OFN.lpstrInitialDir));

  const QStringList filters = NameFilters(OFN.lpstrFilter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (OFN.nFilterIndex >= 1 && OFN.nFilterIndex <= filters.size()) {
      dialog.selectNameFilter(filters.at(OFN.nFilterIndex - 1));
    }
  }

  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  // With the details hidden the dialog names the selected entry by its description.
  const QString selected = dialog.selectedNameFilter();
  for (qsizetype i = 0; i < filters.size(); ++i) {
    const QString description = QString::fromStdString(OFN.lpstrFilter[i].Description).simplified();
    if (selected == filters.at(i) || selected == description) {
      OFN.nFilterIndex = static_cast<std::int32_t>(i + 1);
      break;
    }
  }
  return QDir::cleanPath(QFileInfo(files.first()).absoluteFilePath()).toStdString();
}

// Writes `text` and its terminator at the start of `buffer`, which keeps its length and the
// rest of its characters. False when the text does not fit.
bool FillBuffer(std::string& buffer, const std::string& text) {
  if (text.size() + 1 > buffer.size()) return false;
  buffer.replace(0, text.size() + 1, text + '\0');
  return true;
}

// Fills the outputs of OFN from the chosen path. False when the path or the name does not fit
// in its buffer, as the dialog would fail then.
bool StoreChosenPath(const std::string& path) {
  const std::size_t offset = path.rfind('/') + 1;  // the path is absolute: "/" is there
  const std::string name = path.substr(offset);
  if (!FillBuffer(OFN.lpstrFile, path) || !FillBuffer(OFN.lpstrFileTitle, name)) return false;
  OFN.nFileOffset = static_cast<std::int32_t>(offset);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    OFN.nFileExtension = static_cast<std::int32_t>(path.size());
  } else if (dot + 1 == name.size()) {
    OFN.nFileExtension = 0;
  } else {
    OFN.nFileExtension = static_cast<std::int32_t>(offset + dot + 1);
  }
  return true;
}

}  // namespace

SaveDialogResult ShowSaveDialog(QWidget* owner, bool CenterOnOwner) {
  OFN.hwndOwner = owner;
  OFN.lpstrFileTitle.assign(kNameBufferSize, ' ');
  OFN.nMaxFileTitle = kNameBufferSize;
  // Spaces and a terminator: the file-name box starts out blank.
  OFN.lpstrFile.assign(kNameBufferSize - 1, ' ');
  OFN.lpstrFile.push_back('\0');
  OFN.nMaxFile = kNameBufferSize;
  if (OFN.Flags == 0) OFN.Flags = kDefaultSaveFlags;

  InstallCenteringHook(owner, CenterOnOwner);
  const std::string path = RunDialog(owner);

  // The caller opens the file by its bare name, so a folder that cannot be made current
  // would put the file somewhere else: that is a failed dialog, not a choice.
  bool chosen = !path.empty() && StoreChosenPath(path);
  if (chosen && (OFN.Flags & OFN_NOCHANGEDIR) == 0) {
    chosen = QDir::setCurrent(QString::fromStdString(OFN.lpstrFile.substr(0, OFN.nFileOffset)));
  }

  SaveDialogResult result;
  if (chosen) {
    result.Directory = OFN.lpstrFile.substr(0, OFN.nFileOffset);
    result.Count = 1;
    const std::size_t end = OFN.lpstrFile.find('\0');
    result.FileNames = {std::string(), OFN.lpstrFile.substr(OFN.nFileOffset, end - OFN.nFileOffset)};
    result.Cancelled = false;
  } else {
    result.Directory.clear();
    result.Count = 0;
    result.Cancelled = true;
    result.FileNames.clear();
  }
  return result;
}

}  // namespace CommonDlg
