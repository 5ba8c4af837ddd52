#include "window/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "platform_ui/normal_state.h"
#include "platform_ui/window_placement.h"
#include "window/artwork.h"
#include "window/shape_control.h"
#include "window/link_label.h"
#include "window/twips.h"
#include "window/url_text_box.h"

using WindowParts::ShapeControl;
using WindowParts::TwipsRect;
using WindowParts::UrlTextBox;

namespace {

constexpr int kClientWidthTwips = 5175;
constexpr int kClientHeightTwips = 6045;

const QColor kRed(255, 0, 0);    // &H000000FF&
const QColor kBlue(0, 0, 255);   // &H00FF0000&
const QColor kWhite(255, 255, 255);

// The window's faces: Tahoma where it is installed. The sans faces that usually stand in for
// it are the wide cut of the same humanist design, so they are narrowed to Tahoma's width;
// the controls' sizes were made for that width and captions would be cut off otherwise.
QFont NarrowSans(double points) {
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  if (QFontInfo(font).family().compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) != 0) {
    font.setStretch(85);
  }
  return font;
}

// The controls marked for Tahoma 8.25 pt.
QFont TahomaFont(bool bold = false, bool underline = false) {
  QFont font = NarrowSans(8.25);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

// The dialog font that every other control inherits: the same face at 8 pt.
QFont DialogFont() {
  return NarrowSans(8.0);
}

template <typename Control>
Control* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(TwipsRect(left, top, width, height));
  return control;
}

void SetLabel(QLabel* label, const QString& caption, const QFont& font) {
  label->setText(caption);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(false);  // a caption too long is cut at the right, never half a line
  label->setAutoFillBackground(false);  // transparent: the parent shows through
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height, const QFont& font) {
  auto* label = Make<QLabel>(parent, name, left, top, width, height);
  SetLabel(label, caption, font);
  return label;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption, int left,
                     int top, int width, int height) {
  auto* frame = Make<QGroupBox>(parent, name, left, top, width, height);
  frame->setTitle(caption);
  frame->setFocusPolicy(Qt::NoFocus);
  return frame;
}

}  // namespace

frmMain::frmMain(std::string siteUrl, std::string websiteUrl, QWidget* parent)
    : QMainWindow(parent), strSiteUrl(std::move(siteUrl)), strWebsiteUrl(std::move(websiteUrl)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Zorla Rip v.1.0"));
  setWindowIcon(WindowParts::MakeWindowIcon());
  // The desktop entry's name, by which Wayland desktops tie the window to the entry and its
  // icon (X11 desktops go by the window's class, the application name).
  QGuiApplication::setDesktopFileName(QString::fromLatin1(SiteConfig::kAppId));
  // Fixed single border: a title bar with the system menu, minimise and close, but no
  // maximise box and no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  setFont(DialogFont());

  frmClient = new QWidget(this);
  frmClient->setObjectName(QStringLiteral("frmClient"));
  frmClient->setFixedSize(WindowParts::TwipsToPixels(kClientWidthTwips),
                          WindowParts::TwipsToPixels(kClientHeightTwips));
  setCentralWidget(frmClient);

  CreateControls();
  DrawPictures();
  NameControls();
  CreateMenu();
  SetTabOrder();
  ConnectSearchHandlers();
  ConnectDownloadHandlers();

  // The window takes exactly the size of its menu bar and client area, and keeps it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  CentreOnScreen();
  txtBusca->setFocus();
}

frmMain::~frmMain() = default;

void frmMain::TakeCommandLine(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr || argv[1][0] == '-') return;
  txtURL->setPlainText(QString::fromLocal8Bit(argv[1]));
}

void frmMain::CreateControls() {
  QWidget* form = frmClient;
  // Controls are created back to front: a later sibling is drawn over an earlier one.

  // The footer band reaches below the client area and is cut off there.
  Shape1 = Make<ShapeControl>(form, "Shape1", 0, 4800, 5175, 1335);
  Shape1->SetBorderColor(kWhite);
  Shape1->SetFillColor(kWhite);

  imgLogo = Make<QLabel>(form, "imgLogo", 120, 5160, 2100, 690);
  imgLogo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  lblVideoRip = MakeLabel(form, "lblVideoRip", QStringLiteral("MP3 Downloader"), 195, 5040, 2175,
                          255, TahomaFont(true));
  lblCopy = MakeLabel(form, "lblCopy", QStringLiteral("Copyright (c) 2006 Zorla Rip Team"), 2520,
                      5160, 2775, 255, TahomaFont());
  lblWeb = Make<WindowParts::LinkLabel>(form, "lblWeb", 2520, 5400, 2775, 255);
  SetLabel(lblWeb, QString::fromStdString(strWebsiteUrl), TahomaFont(false, true));
  {
    QPalette palette = lblWeb->palette();
    palette.setColor(QPalette::WindowText, kBlue);
    lblWeb->setPalette(palette);
  }
  lblVersion = MakeLabel(form, "lblVersion", QStringLiteral("Version: 1.0.5"), 2520, 5640, 2775,
                         255, TahomaFont());

  cmdDescarga = Make<QPushButton>(form, "cmdDescarga", 2280, 4200, 2775, 495);
  cmdDescarga->setText(QStringLiteral("&Download && Save To Disk!!! >>"));
  cmdDescarga->setFont(TahomaFont());
  cmdDescarga->setToolTip(QStringLiteral("Get the MP3 stream"));

  fr1 = MakeFrame(form, "fr1", QStringLiteral("Zorla URL: "), 120, 960, 4935, 1335);
  txtURL = Make<UrlTextBox>(fr1, "txtURL", 120, 360, 4695, 855);
  txtURL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtURL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtURL->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  txtURL->setTabChangesFocus(true);
  txtURL->setToolTip(QStringLiteral("Type your Zorla URL here"));
  connect(txtURL, &UrlTextBox::clicked, this, &frmMain::txtURL_Click);

  // The progress frame covers all of fr1, the address box included, while it is shown.
  frBarra = MakeFrame(fr1, "frBarra", QStringLiteral("Progress: "), 0, 0, 4935, 1335);
  frBarra->setAutoFillBackground(true);
  frBarra->hide();
  shpProgreso = Make<ShapeControl>(frBarra, "shpProgreso", 120, 360, 15, 255);
  shpProgreso->SetFillColor(kRed);
  shpFondo = Make<ShapeControl>(frBarra, "shpFondo", 120, 360, 4695, 285);
  shpFondo->SetFillColor(std::nullopt);
  lblDunno = MakeLabel(frBarra, "lblDunno",
                       QStringLiteral("Please wait while MP3 is downloading... be patient ;)"), 120,
                       840, 4695, 255, TahomaFont());
  lblDunno->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  imgProgress = Make<QLabel>(frBarra, "imgProgress", 140, 360, 4665, 270);
  imgProgress->setScaledContents(true);  // the picture is stretched to the control's size

  frInfo = MakeFrame(form, "frInfo", QStringLiteral("MP3 Info: "), 120, 2400, 4935, 1335);
  lblDescargado = MakeLabel(frInfo, "lblDescargado", QStringLiteral("0 Kb."), 1320, 360, 2775,
                            255, TahomaFont());
  lblTamanyo = MakeLabel(frInfo, "lblTamanyo", QStringLiteral("0 Kb."), 1320, 600, 2775, 255,
                         TahomaFont());
  lblInfo1 = MakeLabel(frInfo, "lblInfo1", QStringLiteral("Downloaded:"), 120, 360, 1215, 255,
                       TahomaFont(true));
  lblInfo2 = MakeLabel(frInfo, "lblInfo2", QStringLiteral("Total Size:"), 120, 600, 1215, 255,
                       TahomaFont(true));
  lblInfo3 = MakeLabel(frInfo, "lblInfo3", QStringLiteral("App Status:"), 120, 840, 1095, 255,
                       TahomaFont(true));
  lblStatus = MakeLabel(frInfo, "lblStatus", QStringLiteral("None"), 1320, 840, 3495, 255,
                        TahomaFont());

  tmrBusca = new QTimer(this);
  tmrBusca->setObjectName(QStringLiteral("tmrBusca"));
  tmrBusca->setInterval(5000);
  tmrSpeed = new QTimer(this);
  tmrSpeed->setObjectName(QStringLiteral("tmrSpeed"));
  tmrSpeed->setInterval(1000);

  cmdCancel = Make<QPushButton>(form, "cmdCancel", 120, 4200, 2055, 495);
  cmdCancel->setText(QStringLiteral("&Cancel Download"));
  cmdCancel->setToolTip(QStringLiteral("Stops downloading"));
  cmdCancel->setEnabled(false);

  chkLaunch = Make<QCheckBox>(form, "chkLaunch", 120, 3840, 2415, 255);
  chkLaunch->setText(QStringLiteral("&Launch MP3 after download"));
  chkLaunch->setChecked(true);
  chkLaunch->setToolTip(QStringLiteral("Lauch the MP3 after the downloading process"));

  Frame1 = MakeFrame(form, "Frame1", QStringLiteral("Search: "), 120, 0, 4935, 855);
  txtBusca = Make<QLineEdit>(Frame1, "txtBusca", 120, 360, 3735, 285);
  cmdBusca = Make<QPushButton>(Frame1, "cmdBusca", 3960, 360, 840, 315);
  cmdBusca->setText(QStringLiteral("&Search"));
  cmdBusca->setFont(TahomaFont());
  cmdBusca->setToolTip(QStringLiteral("Search on Zorla"));
  cmdBusca->setDefault(true);

  chkID3 = Make<QCheckBox>(form, "chkID3", 2640, 3840, 2415, 255);
  chkID3->setText(QStringLiteral("&Get and Write ID3 Info"));
  chkID3->setChecked(true);

  // Carriers of the located song's artist and title; never shown.
  txtArtista = Make<QLineEdit>(form, "txtArtista", 2280, 4800, 735, 285);
  txtArtista->setFocusPolicy(Qt::NoFocus);
  txtArtista->hide();
  txtTitulo = Make<QLineEdit>(form, "txtTitulo", 3120, 4800, 735, 285);
  txtTitulo->setFocusPolicy(Qt::NoFocus);
  txtTitulo->hide();

  for (QPushButton* button : {cmdBusca, cmdDescarga, cmdCancel}) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->installEventFilter(this);
  }
  for (QWidget* box : std::initializer_list<QWidget*>{txtBusca, txtURL, chkLaunch, chkID3}) {
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(this);
  }
}

void frmMain::DrawPictures() {
  const qreal ratio = devicePixelRatioF();
  if (ratio == dblPictureRatio) return;
  dblPictureRatio = ratio;
  imgLogo->setPixmap(WindowParts::MakeLogoPicture(ratio));
  imgProgress->setPixmap(WindowParts::MakeProgressPicture(ratio));
}

void frmMain::CreateMenu() {
  menuBar()->setNativeMenuBar(false);  // the menu bar is part of this window everywhere
  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuVisitWeb = mnuHelp->addAction(QStringLiteral("&Visit Zorla Rip Website"));
  mnuVisitWeb->setObjectName(QStringLiteral("mnuVisitWeb"));
  mnuNull[0] = mnuHelp->addSeparator();
  mnuNull[0]->setObjectName(QStringLiteral("mnuNull_0"));
  mnuAbout = mnuHelp->addAction(QStringLiteral("&About..."));
  mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
  mnuAbout->setShortcut(QKeySequence(Qt::Key_F2));
  mnuAbout->setShortcutContext(Qt::WindowShortcut);
}

void frmMain::SetTabOrder() {
  QWidget::setTabOrder(txtBusca, cmdBusca);
  QWidget::setTabOrder(cmdBusca, txtURL);
  QWidget::setTabOrder(txtURL, chkLaunch);
  QWidget::setTabOrder(chkLaunch, cmdDescarga);
  QWidget::setTabOrder(cmdDescarga, cmdCancel);
  QWidget::setTabOrder(cmdCancel, chkID3);
}

void frmMain::CentreOnScreen() {
  // A Wayland compositor places a new window itself (most centre it or place it where the
  // user's pointer is) and ignores a position the program asks for.
  if (!Platform::ClientPlacesWindows()) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->geometry().center());
  move(frame.topLeft());  // move() places the frame's top-left corner
}

void frmMain::showEvent(QShowEvent* event) {
  // The menu bar's final height is known once the window is polished for showing.
  if (!blnCentred) {
    blnCentred = true;
    CentreOnScreen();
    Platform::KeepNormalState(*this);  // fixed size: never maximised
  }
  DrawPictures();  // the screen the window opens on may have another scale
  QMainWindow::showEvent(event);
}

bool frmMain::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  // Sent when the window moves to another screen (and, from Qt 6.6, when its scale changes).
  if (event->type() == QEvent::ScreenChangeInternal) DrawPictures();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  if (event->type() == QEvent::DevicePixelRatioChange) DrawPictures();
#endif
  return handled;
}

void frmMain::txtURL_Click() {
  // Selection start, then selection length, as two separate settings.
  QTextCursor cursor = txtURL->textCursor();
  cursor.setPosition(0);
  txtURL->setTextCursor(cursor);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  txtURL->setTextCursor(cursor);
}

bool frmMain::HandleCommandKey(QObject* target, const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A command button with the focus takes Enter itself; anywhere else it means Search,
      // also in the multi-line address box, which therefore never gets a new line from it.
      if (auto* button = qobject_cast<QPushButton*>(target);
          button != nullptr && (button == cmdBusca || button == cmdDescarga || button == cmdCancel)) {
        button->click();
      } else {
        cmdBusca->click();
      }
      return true;
    case Qt::Key_Escape:
      if (cmdCancel->isEnabled()) cmdCancel->click();
      return true;
    default:
      return false;
  }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      HandleCommandKey(watched, *static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::keyPressEvent(QKeyEvent* event) {
  // Keys that reach the window itself (no control has the focus, or a control passed them on).
  if (HandleCommandKey(this, *event)) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}
