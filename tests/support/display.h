#pragma once
// The display the GUI suites run on, for the few tests whose meaning depends on it. The
// suites run offscreen, on X11 (Xvfb) and on Wayland (weston's headless back end).
#include <QGuiApplication>

namespace TestSupport {

inline bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// Whether windows are activated here. A Wayland compositor gives the keyboard focus (and so
// activation, and the clipboard) only through a seat, and weston's headless back end offers
// none; X11 and the offscreen platform activate windows themselves. with_weston.sh asks the
// compositor (weston-info) and says so in ZR_WAYLAND_SEAT; a desktop has a seat. (Qt's list
// of input devices cannot tell: the test library adds a keyboard of its own for its keys.)
inline bool WindowsActivate() {
  return !OnWayland() || qEnvironmentVariable("ZR_WAYLAND_SEAT", QStringLiteral("1")) == QLatin1String("1");
}

// The reasons of the tests skipped on Wayland.
inline constexpr const char* kPositionsAreTheCompositors =
    "on Wayland the compositor places windows: a client neither moves them nor learns where they are";
inline constexpr const char* kNoSeat =
    "the Wayland compositor offers no seat (weston's headless back end has none): no window is "
    "activated and nothing owns the clipboard";

}  // namespace TestSupport
