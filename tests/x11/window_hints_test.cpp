// The main window as an X11 window manager reads it, on a virtual screen: the hints Qt sets
// for the window's flags (title bar with the system menu, minimise and close, no maximise),
// its fixed size, and the icon at every size for task bars and window switchers.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "window/artwork.h"
#include "window/frmMain.h"

namespace {

// The Motif window-manager hints, as Qt and the window managers read them.
constexpr std::uint32_t kHintsFunctions = 1, kHintsDecorations = 2;
constexpr std::uint32_t kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                        kFuncClose = 32;
constexpr std::uint32_t kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
                        kDecorMaximize = 64;
// WM_NORMAL_HINTS: the flags of the minimum and the maximum size.
constexpr std::uint32_t kPMinSize = 16, kPMaxSize = 32;

class X11Window : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "not on X11: run through tests/support/with_xvfb.sh";
    connection = x11->connection();
    // Whatever icon theme the machine has, the window's own drawn icon is the one checked.
    QIcon::setThemeSearchPaths({emptyThemes.path()});
    form = std::make_unique<frmMain>("http://127.0.0.1:1/", "http://rip.example/");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // The 32-bit items of the window's property `name`.
  std::vector<std::uint32_t> Property(const char* name) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, strlen(name), name), nullptr);
    std::vector<std::uint32_t> items;
    if (atom == nullptr) return items;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(form->winId()), atom->atom,
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
        nullptr);
    free(atom);
    if (reply == nullptr) return items;
    if (reply->format == 32) {
      const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return items;
  }

  QTemporaryDir emptyThemes;
  xcb_connection_t* connection = nullptr;
  std::unique_ptr<frmMain> form;
};

TEST_F(X11Window, TitleBarHasMenuMinimiseAndCloseButNoMaximise) {
  const std::vector<std::uint32_t> hints = Property("_MOTIF_WM_HINTS");
  ASSERT_GE(hints.size(), 3u);
  const std::uint32_t flags = hints[0], functions = hints[1], decorations = hints[2];
  ASSERT_EQ(flags & (kHintsFunctions | kHintsDecorations), kHintsFunctions | kHintsDecorations);
  EXPECT_EQ(functions & (kFuncMove | kFuncMinimize | kFuncClose), kFuncMove | kFuncMinimize | kFuncClose);
  EXPECT_EQ(functions & kFuncMaximize, 0u);
  EXPECT_EQ(decorations & (kDecorTitle | kDecorMenu | kDecorMinimize),
            kDecorTitle | kDecorMenu | kDecorMinimize);
  EXPECT_EQ(decorations & kDecorMaximize, 0u);
}

TEST_F(X11Window, SizeHintsFixTheSize) {
  // WM_SIZE_HINTS: flags, x, y, width, height, min width, min height, max width, max height.
  const std::vector<std::uint32_t> size = Property("WM_NORMAL_HINTS");
  ASSERT_GE(size.size(), 9u);
  ASSERT_EQ(size[0] & (kPMinSize | kPMaxSize), kPMinSize | kPMaxSize);
  const QSize window = form->size();
  EXPECT_EQ(QSize(int(size[5]), int(size[6])), window);
  EXPECT_EQ(QSize(int(size[7]), int(size[8])), window);
  EXPECT_EQ(window, QSize(345, 403 + form->menuBar()->height()));
}

TEST_F(X11Window, IconCarriesEveryInstalledSize) {
  // _NET_WM_ICON: width, height, then width x height ARGB pixels; once per picture.
  const std::vector<std::uint32_t> icon = Property("_NET_WM_ICON");
  std::map<int, QImage> pictures;
  for (std::size_t at = 0; at + 2 <= icon.size();) {
    const int width = int(icon[at]), height = int(icon[at + 1]);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    ASSERT_LE(at + 2 + pixels, icon.size());
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) picture.setPixel(x, y, icon[at + 2 + std::size_t(y) * width + x]);
    }
    if (width == height) pictures[width] = picture;
    at += 2 + pixels;
  }
  for (const int size : WindowParts::kIconSizes) {
    SCOPED_TRACE(size);
    ASSERT_EQ(pictures.count(size), 1u);
    // The picture drawn for that size, not another one scaled.
    EXPECT_EQ(pictures[size], WindowParts::MakeIconImage(size).convertToFormat(QImage::Format_ARGB32));
  }
}

}  // namespace
