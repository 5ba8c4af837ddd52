// The download command: strings the stages together, sets the controls of each stage, and
// owns the one error path; the cancel operation; the speed timer; closing the window.
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <optional>

#include "dialogs/save_dialog.h"
#include "download/download_command.h"
#include "download/progress.h"
#include "platform/inet.h"
#include "platform_ui/ansi.h"
#include "platform_ui/events.h"
#include "platform_ui/msgbox.h"
#include "window/frmMain.h"
#include "window/shape_control.h"
#include "window/twips.h"
#include "window/url_text_box.h"

namespace {

constexpr int kProgressRefreshMs = 25;
// The transfer lets events run after every block, which on a fast connection is every few
// microseconds, while one pass of the event loop costs more than a block's whole work.
// While blocks flow, events run once this many milliseconds have passed: a click still
// takes effect before anyone could see the difference, and the transfer is not spent
// polling for them. Every other stage runs them each time it asks.
constexpr int kEventsEveryMs = 2;

// Sets a label's text only when it changes: the transfer updates its labels after every
// block, and an unchanged label need not be laid out and repainted again.
void SetText(QLabel* label, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (label->text() != value) label->setText(value);
}

char DecimalPoint() {
  const QString point = QLocale().decimalPoint();
  return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

// Marks the command as running for as long as it lives.
class BusyFlag {
 public:
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void frmMain::ConnectDownloadHandlers() {
  connect(cmdDescarga, &QPushButton::clicked, this, &frmMain::cmdDescarga_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmMain::cmdCancel_Click);
  connect(tmrSpeed, &QTimer::timeout, this, &frmMain::tmrSpeed_Timer);
  tmrProgress = new QTimer(this);
  tmrProgress->setSingleShot(true);
  connect(tmrProgress, &QTimer::timeout, this, &frmMain::RefreshProgress);
  // A read or open that waits on the network lets the window's events run meanwhile.
  waitHook.emplace(Platform::DoEvents);
}

modInternetFile::WorkflowView frmMain::View() {
  modInternetFile::WorkflowView view;
  view.status = [this](const std::string& text) {
    RefreshProgress();  // a block's status shown late must not cover the newer one
    SetText(lblStatus, text);
  };
  view.message = [this](const std::string& text, Platform::MsgIcon icon, const std::string& title) {
    Platform::ShowMessage(this, text, icon, title);
  };
  view.events = [this] {
    if (blnPaceEvents && clkEvents.isValid() && clkEvents.elapsed() < kEventsEveryMs) return;
    Platform::DoEvents();
    if (blnPaceEvents) clkEvents.start();
  };
  view.progress = [this](const modInternetFile::TransferDisplay& display) { ShowProgress(display); };
  view.transferStep = [this](modInternetFile::TransferStep step) { ShowTransferStep(step); };
  view.closing = [this] { return blnClosing; };
  view.pause = [this](std::int32_t seconds) { return Pause(seconds); };
  return view;
}

void frmMain::cmdDescarga_Click() {
  // A second click while the song is being located does nothing: the button stays enabled
  // then, as the user knows it, but one command at a time owns the transfer state.
  if (blnBusy) return;
  BusyFlag busy(blnBusy);
  CommonDlg::OFN.lpstrFilter = {{"MPEG 3 Files (*.MP3)", "*.mp3"}, {"All Files (*.*)", "*.*"}};
  modMain::DownloadRequest request{strSiteUrl, Platform::QStringToAnsi(txtURL->toPlainText()),
                                   chkID3->isChecked(), DecimalPoint()};
  // A part left by a broken download is continued when its name is chosen again; a Cancel
  // where no file was keeps what arrived under the name chosen.
  request.ContinuesParts = true;
  request.ContinuedBy = "by saving the song under this name again";
  request.SavesCutSong = true;
  modMain::RunDownloadCommand(DownloadView(), Transfer, request);
}

modMain::CommandView frmMain::DownloadView() {
  modMain::CommandView command;
  command.stages = View();
  command.songFound = [this](const modInternetFile::SongInfo& found) { ApplySongInfo(found); };
  command.askFileName = [this](const modInternetFile::SongInfo&) -> std::optional<std::string> {
    // The prompt asks before the file the transfer writes is replaced: the chosen name with
    // ".mp3" after it.
    CommonDlg::OFN.Flags = CommonDlg::OFN_HIDEREADONLY | CommonDlg::OFN_OVERWRITEPROMPT;
    CommonDlg::OFN.FileToWrite = [](const std::string& path) { return path + ".mp3"; };
    CommonDlg::OFN.lpstrTitle = "Show Save";
    CommonDlg::OFN.lpstrInitialDir.clear();
    const CommonDlg::SaveDialogResult saveTo = CommonDlg::ShowSaveDialog(this, true);
    if (saveTo.Cancelled) return std::nullopt;
    return saveTo.FileNames[1];
  };
  // The song goes to "<name>.mp3.part" first: a file the user agreed to replace stays whole
  // until the new song is, a broken download can be continued, and another run of the
  // same song finds the part taken.
  command.throughPart = [](const std::string&) { return true; };
  command.transferStarting = [this] {
    shpProgreso->resize(WindowParts::TwipsToPixels(1), shpProgreso->height());
    imgProgress->resize(WindowParts::TwipsToPixels(1), imgProgress->height());
    DescribeProgress("0%");
    frBarra->show();
  };
  command.songTags = [this] {
    return modMain::SongTags{chkID3->isChecked(), txtTitulo->text().toStdString(),
                             txtArtista->text().toStdString(), strWebsiteUrl};
  };
  command.launchWanted = [this] { return chkLaunch->isChecked(); };
  command.cancelOperation = [this] { CancelOperation(); };
  command.ended = [this] {
    frBarra->hide();
    tmrSpeed->stop();
    chkID3->setEnabled(true);
  };
  return command;
}

void frmMain::cmdCancel_Click() {
  if (loopPause != nullptr) loopPause->exit(1);
  CancelOperation();
}

bool frmMain::Pause(std::int32_t seconds) {
  if (PauseRecorder) {
    PauseRecorder(seconds);
    Platform::DoEvents();
    return !blnClosing && cmdCancel->isEnabled();
  }
  // The window stays responsive while it waits: Cancel or Close ends the pause at once.
  QEventLoop pause;
  QTimer::singleShot(std::chrono::seconds(seconds), &pause, [&pause] { pause.exit(0); });
  loopPause = &pause;
  const int cancelled = pause.exec();
  loopPause = nullptr;
  return cancelled == 0 && !blnClosing;
}

void frmMain::CancelOperation() {
  RefreshProgress();
  blnPaceEvents = false;
  lblStatus->setText(QStringLiteral("Closing Internet Connection..."));
  Transfer.CloseHandles();
  lblStatus->setText(QStringLiteral("None"));
  cmdCancel->setEnabled(false);
  cmdDescarga->setEnabled(true);
  txtURL->setEnabled(true);
  frBarra->hide();
}

void frmMain::tmrSpeed_Timer() { modMain::SampleSpeed(Transfer); }

void frmMain::closeEvent(QCloseEvent* event) {
  blnClosing = true;
  if (loopPause != nullptr) loopPause->exit(1);
  CancelOperation();
  tmrSpeed->stop();
  tmrBusca->stop();
  // A command still running must not hold the program: whatever it waits on ends now.
  if (blnBusy) Platform::InternetCloseAllHandles();
  event->accept();
}

void frmMain::ApplySongInfo(const modInternetFile::SongInfo& info) {
  if (info.Artist) txtArtista->setText(QString::fromStdString(*info.Artist));
  if (info.Title) txtTitulo->setText(QString::fromStdString(*info.Title));
}

void frmMain::ShowTransferStep(modInternetFile::TransferStep step) {
  switch (step) {
    case modInternetFile::TransferStep::Connected:
      cmdDescarga->setEnabled(false);
      txtURL->setEnabled(false);
      cmdCancel->setEnabled(true);
      break;
    case modInternetFile::TransferStep::Receiving:
      clkEvents.invalidate();  // the first block's events run at once
      blnPaceEvents = true;
      tmrSpeed->start();
      chkID3->setEnabled(false);
      break;
    case modInternetFile::TransferStep::Finished:
      blnPaceEvents = false;
      RefreshProgress();
      tmrSpeed->stop();
      break;
  }
}

void frmMain::ShowProgress(const modInternetFile::TransferDisplay& display) {
  udtProgress = display;
  blnProgressPending = true;
  const qint64 since = clkProgress.isValid() ? clkProgress.elapsed() : kProgressRefreshMs;
  if (since >= kProgressRefreshMs) {
    RefreshProgress();
  } else if (!tmrProgress->isActive()) {
    tmrProgress->start(static_cast<int>(kProgressRefreshMs - since));
  }
}

void frmMain::RefreshProgress() {
  if (!blnProgressPending) return;
  blnProgressPending = false;
  tmrProgress->stop();
  clkProgress.start();
  SetText(lblTamanyo, udtProgress.Total);
  SetText(lblDescargado, udtProgress.Downloaded);
  SetText(lblStatus, udtProgress.Status);
  DescribeProgress(udtProgress.Percent);
  // The bar is 4695 twips wide at 100 %, and grows past its frame beyond.
  constexpr double kBarTwips = 4695;
  const int width =
      static_cast<int>(std::lround(kBarTwips * udtProgress.Share / 100 / WindowParts::TwipsPerPixel()));
  if (imgProgress->width() != width) imgProgress->resize(width, imgProgress->height());
}
