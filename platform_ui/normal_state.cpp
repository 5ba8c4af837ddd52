#include "platform_ui/normal_state.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>

#include <cstdint>

#include "platform_ui/window_placement.h"

namespace Platform {

namespace {

// xdg_toplevel's request unset_maximized: its opcode is its place among the interface's
// requests in xdg-shell.xml, fixed since the protocol's first stable version.
constexpr std::uint32_t kXdgToplevelUnsetMaximized = 10;

// Qt asks for the normal state again only once the compositor has configured the maximised
// one, and by then the window has acknowledged that configuration: every frame it shows must
// then have the maximised size. So the request goes out here, on Qt's own connection right
// behind Qt's set_maximized: the compositor reads both before it answers, and configures
// nothing. Qt offers no call for it, hence the native interface and libwayland.
void WithdrawMaximise(QWindow& window) {
  if (!CompositorConfiguresWindows()) return;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return;
  auto* toplevel =
      static_cast<wl_proxy*>(native->nativeResourceForWindow(QByteArrayLiteral("xdg_toplevel"), &window));
  if (toplevel == nullptr) return;  // not shown
  wl_proxy_marshal_flags(toplevel, kXdgToplevelUnsetMaximized, nullptr, wl_proxy_get_version(toplevel), 0);
}

}  // namespace

void KeepNormalState(QWidget& window) {
  window.winId();  // the native window, whose state is watched
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return;
  // Qt reports the state here as soon as it has asked the window system for it (the title
  // bar's button), or once the window system has set it on its own (an X11 window manager).
  QObject::connect(handle, &QWindow::windowStateChanged, handle, [handle](Qt::WindowState state) {
    if (state != Qt::WindowMaximized) return;
    WithdrawMaximise(*handle);
    handle->setWindowStates(handle->windowStates() & ~Qt::WindowMaximized);
  });
}

}  // namespace Platform
