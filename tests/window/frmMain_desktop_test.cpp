// The window as the desktop meets it: its icon at every size, its desktop file name, its
// pictures at the screen's device-pixel ratio, and the names assistive technologies read.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "window/artwork.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

namespace {

// An icon theme in a temporary folder, searched instead of the system's for the test's
// length: empty, or holding a "zorlarip" picture of one colour at 16 pixels.
class TemporaryIconTheme {
 public:
  explicit TemporaryIconTheme(bool withZorlarip)
      : savedPaths(QIcon::themeSearchPaths()), savedTheme(QIcon::themeName()) {
    const QString theme = folder.path() + QStringLiteral("/hicolor");
    QDir().mkpath(theme + QStringLiteral("/16x16/apps"));
    QFile index(theme + QStringLiteral("/index.theme"));
    if (index.open(QIODevice::WriteOnly)) {
      index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n"
                  "[16x16/apps]\nSize=16\nType=Fixed\n");
      index.close();
    }
    if (withZorlarip) {
      QImage picture(16, 16, QImage::Format_ARGB32);
      picture.fill(kThemeColour);
      picture.save(theme + QStringLiteral("/16x16/apps/zorlarip.png"));
    }
    QIcon::setThemeSearchPaths({folder.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
  }
  ~TemporaryIconTheme() {
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
  }
  static constexpr QRgb kThemeColour = 0xff2040c0;

 private:
  QTemporaryDir folder;
  QStringList savedPaths;
  QString savedTheme;
};

QImage Pixels(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(WindowOnTheDesktop, IconCarriesEveryInstalledSizeWithTheSixteenPixelPictureAtSixteen) {
  TemporaryIconTheme theme(false);
  frmMain form("http://127.0.0.1:1/", "http://rip.example/");
  const QIcon icon = form.windowIcon();
  for (const int size : WindowParts::kIconSizes) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    // Each size is the picture drawn for it, not another size scaled.
    EXPECT_EQ(Pixels(icon.pixmap(QSize(size, size), 1.0)),
              WindowParts::MakeIconImage(size).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
}

TEST(WindowOnTheDesktop, IconIsTheThemesWhereTheThemeHasIt) {
  TemporaryIconTheme theme(true);
  frmMain form("http://127.0.0.1:1/", "http://rip.example/");
  const QImage shown = Pixels(form.windowIcon().pixmap(QSize(16, 16), 1.0));
  ASSERT_EQ(shown.size(), QSize(16, 16));
  EXPECT_EQ(shown.pixel(8, 8), TemporaryIconTheme::kThemeColour);
}

TEST(WindowOnTheDesktop, TellsQtTheDesktopEntryItBelongsTo) {
  frmMain form("http://127.0.0.1:1/", "http://rip.example/");
  // The installed entry is share/applications/example.zorlarip.ZorlaRip.desktop.
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("example.zorlarip.ZorlaRip"));
}

// Run once as every test is, and again with QT_SCALE_FACTOR=2 (CTest's window.device_ratio_2):
// the logo and the progress picture are drawn with as many pixels as the screen shows.
TEST(WindowOnTheDesktop, PicturesAreDrawnAtTheDevicePixelRatio) {
  const qreal expected = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
  frmMain form("http://127.0.0.1:1/", "http://rip.example/");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_DOUBLE_EQ(form.devicePixelRatioF(), expected);

  struct Picture {
    QLabel* label;
    QSize logical;
    QPixmap drawn;
  };
  const Picture pictures[] = {
      {form.imgLogo, {140, 46}, WindowParts::MakeLogoPicture(expected)},
      {form.imgProgress, {313, 18}, WindowParts::MakeProgressPicture(expected)},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.label->objectName().toStdString());
    const QPixmap shown = p.label->pixmap();
    EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), expected);
    EXPECT_EQ(shown.size(), p.logical * expected);
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), p.logical);
    EXPECT_EQ(Pixels(shown), Pixels(p.drawn));
  }
  // On screen, the logo's label shows the picture pixel for pixel.
  const QPixmap grabbed = form.imgLogo->grab(QRect(QPoint(0, 0), QSize(140, 46)));
  EXPECT_DOUBLE_EQ(grabbed.devicePixelRatio(), expected);
  EXPECT_EQ(Pixels(grabbed), Pixels(pictures[0].drawn));
}

TEST(WindowOnTheDesktop, LogoAtRatioTwoHasTwiceThePixelsEachWay) {
  const QPixmap logo = WindowParts::MakeLogoPicture(2.0);
  EXPECT_EQ(logo.size(), QSize(280, 92));
  EXPECT_DOUBLE_EQ(logo.devicePixelRatio(), 2.0);
  const QPixmap progress = WindowParts::MakeProgressPicture(2.0);
  EXPECT_EQ(progress.size(), QSize(626, 36));
  EXPECT_DOUBLE_EQ(progress.devicePixelRatio(), 2.0);
  // Drawn afresh, not the small picture blown up: the blown-up one differs.
  const QImage blownUp = Pixels(WindowParts::MakeLogoPicture(1.0)).scaled(280, 92);
  EXPECT_NE(Pixels(logo), blownUp);
}

// Every object under `root` in the accessibility tree, depth first.
void Walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit) {
  if (node == nullptr) return;
  visit(node);
  for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), visit);
}

TEST(WindowOnTheDesktop, EveryFocusableControlHasAnAccessibleName) {
  frmMain form("http://127.0.0.1:1/", "http://rip.example/");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&form);
  ASSERT_NE(root, nullptr);

  int focusable = 0;
  QStringList unnamed;
  Walk(root, [&](QAccessibleInterface* node) {
    if (!node->state().focusable || node->state().invisible) return;
    ++focusable;
    if (node->text(QAccessible::Name).trimmed().isEmpty()) {
      unnamed << (node->object() != nullptr ? node->object()->objectName() : QStringLiteral("?"));
    }
  });
  // txtBusca, cmdBusca, txtURL, chkLaunch, cmdDescarga, cmdCancel and chkID3 at least.
  EXPECT_GE(focusable, 7);
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();

  // The text boxes are named after their frames' captions.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.txtBusca)->text(QAccessible::Name),
            QStringLiteral("Search"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.txtURL)->text(QAccessible::Name),
            QStringLiteral("Zorla URL"));
  // The hidden carriers of the artist and title are invisible to assistive technologies,
  // as is the progress frame until a transfer shows it.
  for (QWidget* hidden : {static_cast<QWidget*>(form.txtArtista),
                          static_cast<QWidget*>(form.txtTitulo),
                          static_cast<QWidget*>(form.frBarra)}) {
    SCOPED_TRACE(hidden->objectName().toStdString());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(hidden)->state().invisible);
  }
  // The pictures say what they are.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.imgLogo)->text(QAccessible::Name),
            QStringLiteral("Zorla Rip logo"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.imgProgress)->text(QAccessible::Name),
            QStringLiteral("Download progress"));
}

// Whether `from` has `relation` to `to` in the accessibility tree.
bool Related(QObject* from, QAccessible::Relation relation, QObject* to) {
  const auto relations = QAccessible::queryAccessibleInterface(from)->relations(relation);
  return std::any_of(relations.begin(), relations.end(), [&](const auto& pair) {
    return pair.first->object() == to && pair.second == relation;
  });
}

TEST(WindowOnTheDesktop, TheInformationFiguresAreLabelledByTheirCaptions) {
  frmMain form("http://127.0.0.1:1/", "http://rip.example/");
  const struct {
    QLabel* caption;
    QLabel* figure;
  } pairs[] = {{form.lblInfo1, form.lblDescargado}, {form.lblInfo2, form.lblTamanyo},
               {form.lblInfo3, form.lblStatus}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.caption->text().toStdString());
    EXPECT_TRUE(Related(pair.figure, QAccessible::Label, pair.caption));     // labelled by
    EXPECT_TRUE(Related(pair.caption, QAccessible::Labelled, pair.figure));  // label for
    // Each caption labels its own figure only.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pair.caption)->relations(QAccessible::Labelled).size(), 1);
  }
}

}  // namespace
