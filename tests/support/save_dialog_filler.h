#pragma once
// Answers the save dialogs that code under test opens, through a ModalBoxCloser (which keeps
// answering the message boxes, a dialog's own questions included). The filler waits until
// the dialog is the active window, so that whatever its activation does is done, records
// what the dialog showed, then types the answer into the file-name box and presses Save, or
// presses Cancel. A dialog still open after its answer (it asked something and the closer
// said no, or it refused the path) is cancelled.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

#include "support/display.h"
#include "support/modal_helper.h"

namespace TestSupport {

struct SeenSaveDialog {
  std::string title;
  std::string directory;
  QStringList nameFilters;
  std::string selectedNameFilter;
  bool saveMode = false;
  bool native = true;
  bool confirmsOverwrite = true;
  QRect frame;  // the frame's screen rectangle once the dialog is active
  const QWindow* transientParent = nullptr;  // the window the compositor places it over
};

class SaveDialogFiller {
 public:
  explicit SaveDialogFiller(ModalBoxCloser& closer) : closer_(closer) {
    // The dialog keeps its history and last folder in the settings: the test ones, not the
    // user's.
    QStandardPaths::setTestModeEnabled(true);
    closer_.otherModal = [this](QWidget* modal) { Answer(modal); };
  }
  SaveDialogFiller(const SaveDialogFiller&) = delete;
  SaveDialogFiller& operator=(const SaveDialogFiller&) = delete;
  ~SaveDialogFiller() { closer_.otherModal = nullptr; }

  // The answer for the dialogs to come: a bare name, a relative or a full path.
  void Type(const std::string& text) {
    text_ = QString::fromStdString(text);
    cancel_ = false;
  }
  void Cancel() { cancel_ = true; }

  const std::vector<SeenSaveDialog>& Dialogs() const { return dialogs_; }

 private:
  void Answer(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr || pressing_) return;
    if (dialog != answered_ && !ReadyToAnswer(*dialog)) return;
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (buttons == nullptr || nameBox == nullptr) return;  // not the widget-based dialog
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    if (save == nullptr) save = buttons->button(QDialogButtonBox::Open);  // relabelled "Save"

    if (dialog == answered_) {
      Press(cancel);
      return;
    }
    answered_ = dialog;
    dialogs_.push_back({dialog->windowTitle().toStdString(), dialog->directory().absolutePath().toStdString(),
                        dialog->nameFilters(), dialog->selectedNameFilter().toStdString(),
                        dialog->acceptMode() == QFileDialog::AcceptSave,
                        !dialog->testOption(QFileDialog::DontUseNativeDialog),
                        !dialog->testOption(QFileDialog::DontConfirmOverwrite), dialog->frameGeometry(),
                        dialog->windowHandle() != nullptr ? dialog->windowHandle()->transientParent() : nullptr});
    if (cancel_) {
      Press(cancel);
    } else {
      nameBox->setText(text_);
      Press(save);
    }
  }

  // Once the dialog is active, so that what its activation does is done; where no window is
  // ever activated (a Wayland compositor without a seat), once it is on the screen.
  static bool ReadyToAnswer(const QFileDialog& dialog) {
    if (WindowsActivate()) return dialog.isActiveWindow();
    return dialog.windowHandle() != nullptr && dialog.windowHandle()->isExposed();
  }

  // Pressed from the event loop rather than from the closer's timer: the press may open a
  // question, whose own loop needs that timer running to be answered.
  void Press(QPushButton* button) {
    pressing_ = true;
    QTimer::singleShot(0, &context_, [this, target = QPointer<QPushButton>(button)] {
      pressing_ = false;
      if (target) target->click();
    });
  }

  ModalBoxCloser& closer_;
  QObject context_;  // a press still waiting when the filler goes is dropped with it
  QString text_;
  bool cancel_ = true;
  bool pressing_ = false;
  QPointer<QFileDialog> answered_;
  std::vector<SeenSaveDialog> dialogs_;
};

}  // namespace TestSupport
