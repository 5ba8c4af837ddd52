#pragma once
// The program's only window. It shows and asks; the workflow stages beneath it do the work
// and report through a view that the window binds to its controls. Controls are public
// members under their design names, so that tests reach them directly; positions are laid
// out in twips.
#include <QElapsedTimer>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <array>
#include <optional>
#include <string>

#include "download/download_command.h"
#include "download/transfer_state.h"
#include "net/song_info.h"
#include "platform/inet.h"
#include "net/workflow_view.h"
#include "site_config.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace WindowParts {
class LinkLabel;
class ShapeControl;
class UrlTextBox;
}  // namespace WindowParts

class QEventLoop;

class frmMain : public QMainWindow {
  Q_OBJECT

 public:
  // siteUrl: the Zorla site's root, ending in "/"; websiteUrl: the program's own web site.
  explicit frmMain(std::string siteUrl = SiteConfig::kZorlaSiteUrl,
                   std::string websiteUrl = SiteConfig::kWebsiteUrl, QWidget* parent = nullptr);
  ~frmMain() override;

  const std::string& SiteUrl() const { return strSiteUrl; }
  const std::string& WebsiteUrl() const { return strWebsiteUrl; }

  // Selects the whole address, whatever part of the box was clicked.
  void txtURL_Click();

  // The program's command line (argv[0] its name): a first argument that is not an option
  // is a song page address, put into the address box; nothing starts, and the focus stays
  // where it was. Further arguments are ignored.
  void TakeCommandLine(int argc, const char* const* argv);

  // The download command, its cancel operation and the speed timer's tick
  // (frmMain_download.cpp).
  void cmdDescarga_Click();
  void cmdCancel_Click();
  void tmrSpeed_Timer();

  // The running transfer's handles and counts, shared by the command, the speed timer and
  // the cancel operation.
  modMain::TransferState Transfer;
  // Tests: the pauses before a broken download is continued are handed here instead of
  // being waited.
  std::function<void(std::int32_t seconds)> PauseRecorder;

  // Search, web site and About (frmMain_search.cpp).
  // Opens the site's search page for the search box's text; the status line reads
  // "Searching at Zorla..." until tmrBusca resets it 5 seconds after the latest search.
  void cmdBusca_Click();
  // A typed space (keyAscii 32) goes to the end of the text as "%20"; keyAscii then reads 1
  // and the key must not reach the box.
  void txtBusca_KeyPress(int& keyAscii);
  // Answers the three fixed texts with their messages.
  void txtBusca_Change();
  void tmrBusca_Timer();
  void lblWeb_Click();
  void mnuVisitWeb_Click();
  void mnuAbout_Click();

  QWidget* frmClient = nullptr;  // the client area, 5175 x 6045 twips

  QLineEdit* txtTitulo = nullptr;
  QLineEdit* txtArtista = nullptr;
  QCheckBox* chkID3 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QPushButton* cmdBusca = nullptr;
  QLineEdit* txtBusca = nullptr;
  QCheckBox* chkLaunch = nullptr;
  QPushButton* cmdCancel = nullptr;
  QGroupBox* frInfo = nullptr;
  QTimer* tmrSpeed = nullptr;
  QTimer* tmrBusca = nullptr;
  QLabel* lblStatus = nullptr;
  QLabel* lblInfo3 = nullptr;
  QLabel* lblInfo2 = nullptr;
  QLabel* lblInfo1 = nullptr;
  QLabel* lblTamanyo = nullptr;
  QLabel* lblDescargado = nullptr;
  QGroupBox* fr1 = nullptr;
  QGroupBox* frBarra = nullptr;
  QLabel* imgProgress = nullptr;
  QLabel* lblDunno = nullptr;
  WindowParts::ShapeControl* shpFondo = nullptr;
  WindowParts::ShapeControl* shpProgreso = nullptr;
  WindowParts::UrlTextBox* txtURL = nullptr;
  QPushButton* cmdDescarga = nullptr;
  QLabel* lblVersion = nullptr;
  WindowParts::LinkLabel* lblWeb = nullptr;
  QLabel* lblCopy = nullptr;
  QLabel* lblVideoRip = nullptr;
  QLabel* imgLogo = nullptr;
  WindowParts::ShapeControl* Shape1 = nullptr;

  QMenu* mnuHelp = nullptr;
  QAction* mnuVisitWeb = nullptr;
  std::array<QAction*, 1> mnuNull{};  // a menu-item array with only its element 0
  QAction* mnuAbout = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateMenu();
  void SetTabOrder();
  void CentreOnScreen();
  // Draws the logo and the progress picture for the window's device-pixel ratio, when it
  // differs from the one they were drawn for (the window opened on, or moved to, a screen
  // of another scale).
  void DrawPictures();
  // What assistive programs read beyond the controls' own captions
  // (frmMain_accessibility.cpp): names for the controls whose captions are elsewhere, the
  // information frame's figures tied to their captions.
  void NameControls();
  // The progress picture's description: the share received, as the status line writes it.
  void DescribeProgress(const std::string& percent);
  // Enter and Esc act on the window's command buttons wherever the focus is.
  bool HandleCommandKey(QObject* target, const QKeyEvent& key);

  // Called once, by the constructor.
  void ConnectSearchHandlers();
  void ConnectDownloadHandlers();
  // The download command's parts.
  modInternetFile::WorkflowView View();
  modMain::CommandView DownloadView();
  void CancelOperation();
  // Waits before a broken download is continued; false when Cancel or Close ended the wait.
  bool Pause(std::int32_t seconds);
  void ApplySongInfo(const modInternetFile::SongInfo& info);
  void ShowTransferStep(modInternetFile::TransferStep step);
  void ShowProgress(const modInternetFile::TransferDisplay& display);
  void RefreshProgress();

  const std::string strSiteUrl;
  const std::string strWebsiteUrl;
  bool blnCentred = false;
  qreal dblPictureRatio = 0;  // the device-pixel ratio the pictures were drawn for
  // The transfer's newest displays, shown at most every kProgressRefreshMs: a block's
  // figures arrive far more often than anyone can read them, and every change of a
  // transparent label repaints its frame.
  modInternetFile::TransferDisplay udtProgress;
  bool blnProgressPending = false;
  QElapsedTimer clkProgress;
  QTimer* tmrProgress = nullptr;
  bool blnPaceEvents = false;  // blocks are flowing: events run every kEventsEveryMs
  QElapsedTimer clkEvents;     // when the transfer last let them run
  bool blnBusy = false;     // a download command is running
  bool blnClosing = false;  // the user has closed the window
  QEventLoop* loopPause = nullptr;  // the running pause before a download is continued
  // While the window lives, a network wait lets its events run; the hook goes with it.
  std::optional<Platform::InternetWaitHookOwner> waitHook;
};
