#include "platform_ui/window_placement.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>

#include <cstdint>

namespace Platform {

namespace {

// xdg_toplevel's request unset_maximized: its opcode is its place among the interface's
// requests in xdg-shell.xml, fixed since the protocol's first stable version.
constexpr std::uint32_t kXdgToplevelUnsetMaximized = 10;

}  // namespace

bool CompositorConfiguresWindows() {
  // "wayland", or "wayland-egl" and its kin when a renderer is named.
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool ClientPlacesWindows() { return !CompositorConfiguresWindows(); }

bool WithdrawMaximise(QWindow& window) {
  if (!CompositorConfiguresWindows()) return false;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return false;
  auto* toplevel =
      static_cast<wl_proxy*>(native->nativeResourceForWindow(QByteArrayLiteral("xdg_toplevel"), &window));
  if (toplevel == nullptr) return false;
  // Sent on the same connection right behind Qt's set_maximized: the compositor reads both
  // before it answers, and a compositor that has not configured the maximised state yet
  // configures nothing.
  wl_proxy_marshal_flags(toplevel, kXdgToplevelUnsetMaximized, nullptr, wl_proxy_get_version(toplevel), 0);
  return true;
}

}  // namespace Platform
