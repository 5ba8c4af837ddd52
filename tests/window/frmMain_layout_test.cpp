// The main window as it opens: geometry in pixels at 96 dpi (15 twips a pixel), captions,
// settings, pictures, fonts and which control lies over which.
#include <QAction>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/display.h"
#include "window/frmMain.h"
#include "window/link_label.h"
#include "window/shape_control.h"
#include "window/twips.h"
#include "window/url_text_box.h"

namespace {

// One row of the expected layout: the control's object name, the object name its parent widget
// must have, and its rectangle in pixels inside that parent.
struct Placement {
  const char* name;
  const char* parent;
  // Each figure is a twip value divided by 15. For example, 5175 twips gives 345 pixels, the width
  // of Shape1 and of the client area.
  QRect pixels;  // left, top, width, height at 15 twips per pixel
};

// Every control of the window, its container and its place.
const Placement kPlacements[] = {
    {"txtTitulo", "frmClient", {208, 320, 49, 19}},
    {"txtArtista", "frmClient", {152, 320, 49, 19}},
    {"chkID3", "frmClient", {176, 256, 161, 17}},
    {"Frame1", "frmClient", {8, 0, 329, 57}},
    {"cmdBusca", "Frame1", {264, 24, 56, 21}},
    {"txtBusca", "Frame1", {8, 24, 249, 19}},
    {"chkLaunch", "frmClient", {8, 256, 161, 17}},
    {"cmdCancel", "frmClient", {8, 280, 137, 33}},
    {"frInfo", "frmClient", {8, 160, 329, 89}},
    {"lblStatus", "frInfo", {88, 56, 233, 17}},
    {"lblInfo3", "frInfo", {8, 56, 73, 17}},
    {"lblInfo2", "frInfo", {8, 40, 81, 17}},
    {"lblInfo1", "frInfo", {8, 24, 81, 17}},
    {"lblTamanyo", "frInfo", {88, 40, 185, 17}},
    {"lblDescargado", "frInfo", {88, 24, 185, 17}},
    {"fr1", "frmClient", {8, 64, 329, 89}},
    {"frBarra", "fr1", {0, 0, 329, 89}},
    {"imgProgress", "frBarra", {9, 24, 311, 18}},
    {"lblDunno", "frBarra", {8, 56, 313, 17}},
    {"shpFondo", "frBarra", {8, 24, 313, 19}},
    {"shpProgreso", "frBarra", {8, 24, 1, 17}},
    {"txtURL", "fr1", {8, 24, 313, 57}},
    {"cmdDescarga", "frmClient", {152, 280, 185, 33}},
    {"lblVersion", "frmClient", {168, 376, 185, 17}},
    {"lblWeb", "frmClient", {168, 360, 185, 17}},
    {"lblCopy", "frmClient", {168, 344, 185, 17}},
    {"lblVideoRip", "frmClient", {13, 336, 145, 17}},
    {"imgLogo", "frmClient", {8, 344, 140, 46}},
    {"Shape1", "frmClient", {0, 320, 345, 89}},
};

class MainWindowLayout : public ::testing::Test {
 protected:
  // Each test builds a fresh window and most inspect it unshown. SiteUrl and WebsiteUrl must
  // return these two addresses, and lblWeb must show the second.
  frmMain form{"http://127.0.0.1:1/", "http://rip.example/home/"};

  QWidget* Control(const char* name) {
    // Searches every descendant by object name, so the tables depend on the objectName strings. It
    // yields nullptr when no child has the name, and every caller asserts against that before use.
    return form.findChild<QWidget*>(QString::fromLatin1(name));
  }
};

TEST_F(MainWindowLayout, RunsAtFifteenTwipsPerPixel) {
  // The pixel figures below hold at 96 logical dpi, which the offscreen screen reports.
  ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
  EXPECT_DOUBLE_EQ(WindowParts::TwipsPerPixel(), 15.0);
  // 140 / 15 is about 9.33, and the conversion must give 9.
  EXPECT_EQ(WindowParts::TwipsToPixels(140), 9);
  // 5175 / 15 is exactly 345, with nothing to round.
  EXPECT_EQ(WindowParts::TwipsToPixels(5175), 345);
}

TEST_F(MainWindowLayout, EveryControlSitsInItsContainerAtItsPlace) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    QWidget* control = Control(p.name);
    ASSERT_NE(control, nullptr);
    // Checked first so the next line never reads the object name of a null parent.
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName().toStdString(), p.parent);
    // geometry() is relative to the parent, so rows under Frame1, fr1 or frBarra are in their
    // container's coordinates. cmdBusca's (264, 24) lies inside Frame1, which itself sits at (8,
    // 0) in frmClient.
    EXPECT_EQ(control->geometry(), p.pixels);
  }
}

TEST_F(MainWindowLayout, WindowHasAFixedClientAreaAndNoMaximiseBox) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Zorla Rip v.1.0"));
  // Checked once before showing and once after, so the size must be set at construction and
  // survive the window being shown.
  EXPECT_EQ(form.frmClient->size(), QSize(345, 403));
  EXPECT_EQ(form.centralWidget(), form.frmClient);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.frmClient->size(), QSize(345, 403));
  // Equal minimum and maximum sizes leave the window no room to be resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  // The window is the 403-pixel client area plus whatever height the style gives the menu bar,
  // which sits inside the window because it is not native.
  EXPECT_EQ(form.size(), QSize(345, 403 + form.menuBar()->height()));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  // Centred on the screen, where the program places its window (on Wayland the compositor
  // does, and says nowhere where).
  if (!TestSupport::OnWayland()) {
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    // Up to two pixels of combined x and y offset are allowed between the frame's centre and the
    // screen's.
    EXPECT_LE((form.frameGeometry().center() - screenCentre).manhattanLength(), 2);
  }
  // The footer band reaches below the client area.
  EXPECT_GT(form.Shape1->geometry().bottom(), form.frmClient->rect().bottom());
}

TEST_F(MainWindowLayout, CaptionsAndToolTips) {
  struct Text {
    const char* name;
    QString caption;
    QString toolTip;
  };
  const Text texts[] = {
      {"chkID3", "&Get and Write ID3 Info", ""},
      {"Frame1", "Search: ", ""},
      {"cmdBusca", "&Search", "Search on Zorla"},
      {"chkLaunch", "&Launch MP3 after download", "Lauch the MP3 after the downloading process"},
      {"cmdCancel", "&Cancel Download", "Stops downloading"},
      {"frInfo", "MP3 Info: ", ""},
      {"lblStatus", "None", ""},
      {"lblInfo3", "App Status:", ""},
      {"lblInfo2", "Total Size:", ""},
      {"lblInfo1", "Downloaded:", ""},
      {"lblTamanyo", "0 Kb.", ""},
      {"lblDescargado", "0 Kb.", ""},
      {"fr1", "Zorla URL: ", ""},
      {"frBarra", "Progress: ", ""},
      {"lblDunno", "Please wait while MP3 is downloading... be patient ;)", ""},
      {"cmdDescarga", "&Download && Save To Disk!!! >>", "Get the MP3 stream"},
      {"lblVersion", "Version: 1.0.5", ""},
      {"lblWeb", "http://rip.example/home/", ""},
      {"lblVideoRip", "MP3 Downloader", ""},
      {"txtURL", "", "Type your Zorla URL here"},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    QWidget* control = Control(t.name);
    ASSERT_NE(control, nullptr);
    QString caption;
    // At most one of these casts succeeds for a given control. A control of any other type keeps
    // an empty caption, so only a row with an empty caption can pass for it.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    if (auto* frame = qobject_cast<QGroupBox*>(control)) caption = frame->title();
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) caption = box->toPlainText();
    EXPECT_EQ(caption, t.caption);
    EXPECT_EQ(control->toolTip(), t.toolTip);
  }
  // Only a fragment of lblCopy's text is checked, not the whole caption.
  EXPECT_TRUE(form.lblCopy->text().contains(QStringLiteral("2006")));
}

TEST_F(MainWindowLayout, ControlsStartInTheirIdleState) {
  EXPECT_TRUE(form.chkID3->isChecked());
  EXPECT_TRUE(form.chkLaunch->isChecked());
  EXPECT_FALSE(form.cmdCancel->isEnabled());
  EXPECT_TRUE(form.cmdDescarga->isEnabled());
  EXPECT_TRUE(form.txtURL->isEnabled());
  // The default button is the one Enter clicks from the text boxes and check boxes.
  EXPECT_TRUE(form.cmdBusca->isDefault());
  EXPECT_TRUE(form.txtBusca->text().isEmpty());
  EXPECT_TRUE(form.txtArtista->text().isEmpty());
  EXPECT_TRUE(form.txtTitulo->text().isEmpty());
  EXPECT_EQ(form.txtURL->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_NE(form.txtURL->lineWrapMode(), QPlainTextEdit::NoWrap);

  // isVisible() is false for every widget of a hidden window, so the form must be shown before the
  // visibility checks below mean anything.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_FALSE(form.frBarra->isVisible());
  EXPECT_FALSE(form.txtArtista->isVisible());
  EXPECT_FALSE(form.txtTitulo->isVisible());
  EXPECT_TRUE(form.txtURL->isVisible());

  EXPECT_FALSE(form.tmrSpeed->isActive());
  // Intervals are in milliseconds: one second for tmrSpeed and five for tmrBusca.
  EXPECT_EQ(form.tmrSpeed->interval(), 1000);
  EXPECT_FALSE(form.tmrBusca->isActive());
  EXPECT_EQ(form.tmrBusca->interval(), 5000);
}

TEST_F(MainWindowLayout, AddressesComeFromTheConstructor) {
  EXPECT_EQ(form.SiteUrl(), "http://127.0.0.1:1/");
  EXPECT_EQ(form.WebsiteUrl(), "http://rip.example/home/");
  // With no arguments the window falls back to the SiteConfig constants for both addresses, and
  // lblWeb shows the website one.
  frmMain defaults;
  EXPECT_EQ(defaults.SiteUrl(), SiteConfig::kZorlaSiteUrl);
  EXPECT_EQ(defaults.WebsiteUrl(), SiteConfig::kWebsiteUrl);
  EXPECT_EQ(defaults.lblWeb->text().toStdString(), SiteConfig::kWebsiteUrl);
}

TEST_F(MainWindowLayout, PicturesHaveTheirSizes) {
  const QIcon icon = form.windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));  // every size: desktop test
  // deviceIndependentSize divides out the device pixel ratio, so the size holds on screens scaled
  // above one.
  EXPECT_EQ(form.imgLogo->pixmap().deviceIndependentSize().toSize(), QSize(140, 46));
  EXPECT_EQ(form.imgProgress->pixmap().deviceIndependentSize().toSize(), QSize(313, 18));
  // The picture is 313 pixels wide but imgProgress is 311 wide in kPlacements, so it must be
  // scaled to the label rather than cropped.
  EXPECT_TRUE(form.imgProgress->hasScaledContents());
  // The pictures are drawn, not blank.
  const QImage logo = form.imgLogo->pixmap().toImage();
  // An inner pixel is compared with a corner pixel; a blank, uniform picture would make them
  // equal.
  EXPECT_NE(logo.pixelColor(20, 20), logo.pixelColor(1, 1));
}

TEST_F(MainWindowLayout, ShapesAndColours) {
  EXPECT_EQ(form.Shape1->FillColor(), QColor(255, 255, 255));
  EXPECT_EQ(form.Shape1->BorderColor(), QColor(255, 255, 255));
  EXPECT_EQ(form.shpProgreso->FillColor(), QColor(255, 0, 0));
  // shpFondo has no fill colour but does have a border, so only its outline is drawn.
  EXPECT_FALSE(form.shpFondo->FillColor().has_value());
  EXPECT_TRUE(form.shpFondo->BorderColor().has_value());
  EXPECT_EQ(form.lblWeb->palette().color(QPalette::WindowText), QColor(0, 0, 255));

  // What is drawn: a white footer band, a red progress bar.
  const QImage footer = form.Shape1->grab().toImage();
  EXPECT_EQ(footer.pixelColor(footer.width() / 2, footer.height() / 2), QColor(Qt::white));
  // shpProgreso starts one pixel wide, so it is widened to 40 before grabbing, which puts pixel
  // (20, 8) inside the bar.
  form.shpProgreso->resize(40, 17);
  const QImage bar = form.shpProgreso->grab().toImage();
  EXPECT_EQ(bar.pixelColor(20, 8), QColor(255, 0, 0));
}

TEST_F(MainWindowLayout, FontsAndTransparency) {
  struct FontCase {
    const char* name;
    bool bold;
    bool underline;
  };
  const FontCase tahoma[] = {
      {"cmdBusca", false, false},   {"lblStatus", false, false},  {"lblInfo3", true, false},
      {"lblInfo2", true, false},    {"lblInfo1", true, false},    {"lblTamanyo", false, false},
      {"lblDescargado", false, false}, {"lblDunno", false, false}, {"cmdDescarga", false, false},
      {"lblVersion", false, false}, {"lblWeb", false, true},      {"lblCopy", false, false},
      {"lblVideoRip", true, false},
  };
  for (const FontCase& f : tahoma) {
    SCOPED_TRACE(f.name);
    QWidget* control = Control(f.name);
    ASSERT_NE(control, nullptr);
    const QFont font = control->font();
    EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
    // 8.25 points is required exactly, while the controls outside this table use 8.0.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_EQ(font.bold(), f.bold);
    EXPECT_EQ(font.underline(), f.underline);
    // Without Tahoma a sans face of the system stands in, narrowed; never a fixed-width one.
    const QFontInfo used(font);
    EXPECT_FALSE(used.fixedPitch());
    if (used.family() != QStringLiteral("Tahoma")) {
      // A stretch below 100 is the narrowing applied when the requested face is missing.
      EXPECT_LT(font.stretch(), 100);
    }
    if (qobject_cast<QLabel*>(control) != nullptr) {
      // A label that fills its own background would hide what lies beneath it, such as the footer
      // band under lblWeb.
      EXPECT_FALSE(control->autoFillBackground());
    }
  }
  EXPECT_TRUE(form.lblDunno->alignment().testFlag(Qt::AlignHCenter));
  // The other controls take the window's 8-point dialog font.
  EXPECT_DOUBLE_EQ(form.chkLaunch->font().pointSizeF(), 8.0);
  EXPECT_DOUBLE_EQ(form.cmdCancel->font().pointSizeF(), 8.0);
}

// With the fonts in use every fixed caption is shown whole inside its control.
TEST_F(MainWindowLayout, CaptionsFitTheirControls) {
  for (QLabel* label : form.frmClient->findChildren<QLabel*>()) {
    // A label with no text is skipped, since it has nothing to measure.
    if (label->text().isEmpty()) continue;  // the pictures
    SCOPED_TRACE(label->objectName().toStdString());
    // Both the width and the line height of the caption must fit inside the label's rectangle.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_LE(label->fontMetrics().height(), label->height());
  }
  for (QCheckBox* box : {form.chkID3, form.chkLaunch}) {
    SCOPED_TRACE(box->objectName().toStdString());
    QString caption = box->text();
    caption.remove(QLatin1Char('&'));
    // The caption starts after the indicator and its spacing, so their widths are added to the
    // text width.
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    EXPECT_LE(indicator + box->fontMetrics().horizontalAdvance(caption), box->width());
  }
  for (QPushButton* button : {form.cmdBusca, form.cmdDescarga, form.cmdCancel}) {
    SCOPED_TRACE(button->objectName().toStdString());
    QString caption = button->text();
    // Swaps "&&" for a placeholder, drops the single "&" access-key marks, then restores one
    // literal "&". For example, "&Download && Save…" becomes "Download & Save…".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    // Eight pixels are left for the button's frame and padding.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(caption) + 8, button->width());
  }
}

// Later siblings are drawn over earlier ones.
bool IsAbove(QWidget* upper, QWidget* lower) {
  const QObjectList& siblings = upper->parentWidget()->children();
  // Controls in different containers share no order, so this returns false for them. Otherwise the
  // result is the order of the two in the parent's children list.
  return upper->parentWidget() == lower->parentWidget() &&
         siblings.indexOf(upper) > siblings.indexOf(lower);
}

TEST_F(MainWindowLayout, StackingOrder) {
  // Both are children of fr1, and frBarra's (0, 0, 329, 89) covers all of txtURL's (8, 24, 313,
  // 57).
  EXPECT_TRUE(IsAbove(form.frBarra, form.txtURL));
  for (QWidget* lower : {static_cast<QWidget*>(form.lblDunno), static_cast<QWidget*>(form.shpFondo),
                         static_cast<QWidget*>(form.shpProgreso)}) {
    EXPECT_TRUE(IsAbove(form.imgProgress, lower)) << lower->objectName().toStdString();
  }
  for (QWidget* upper : {static_cast<QWidget*>(form.lblVersion), static_cast<QWidget*>(form.lblWeb),
                         static_cast<QWidget*>(form.lblCopy), static_cast<QWidget*>(form.lblVideoRip),
                         static_cast<QWidget*>(form.imgLogo), static_cast<QWidget*>(form.txtArtista),
                         static_cast<QWidget*>(form.txtTitulo)}) {
    EXPECT_TRUE(IsAbove(upper, form.Shape1)) << upper->objectName().toStdString();
  }
  // The footer band never catches a click meant for what lies on it.
  EXPECT_EQ(form.frmClient->childAt(form.lblWeb->geometry().center()), form.lblWeb);

  // While the progress frame is shown, the address box can neither be seen nor clicked.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.frBarra->show();
  // The address box's centre is (164, 52) in fr1. In frBarra's coordinates that point lies between
  // imgProgress and lblDunno, so frBarra itself or one of its children must be hit.
  QWidget* hit = form.fr1->childAt(form.txtURL->geometry().center());
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit == form.frBarra || form.frBarra->isAncestorOf(hit));
  // An opaque background keeps the address box from showing through the progress frame.
  EXPECT_TRUE(form.frBarra->autoFillBackground());
}

TEST_F(MainWindowLayout, HelpMenu) {
  ASSERT_NE(form.mnuHelp, nullptr);
  EXPECT_EQ(form.mnuHelp->title(), QStringLiteral("&Help"));
  // The menu bar holds the Help menu and nothing else.
  EXPECT_EQ(form.menuBar()->actions(), QList<QAction*>{form.mnuHelp->menuAction()});
  const QList<QAction*> items = form.mnuHelp->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0], form.mnuVisitWeb);
  EXPECT_EQ(items[0]->text(), QStringLiteral("&Visit Zorla Rip Website"));
  // The middle entry is the separator action held in mnuNull.
  EXPECT_EQ(items[1], form.mnuNull[0]);
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2], form.mnuAbout);
  EXPECT_EQ(items[2]->text(), QStringLiteral("&About..."));
  EXPECT_EQ(form.mnuAbout->shortcut(), QKeySequence(Qt::Key_F2));
  // A non-native bar is drawn inside the window, which is why its height is added to the window
  // size in the fixed-size test.
  EXPECT_FALSE(form.menuBar()->isNativeMenuBar());
}

}  // namespace
