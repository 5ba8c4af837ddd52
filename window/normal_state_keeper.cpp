#include "window/normal_state_keeper.h"

#include <QWidget>
#include <QWindow>

#include "platform_ui/window_placement.h"

namespace WindowParts {

void KeepNormalState(QWidget& window) {
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return;
  // Qt reports the state here as soon as it has asked the window system for it (the title
  // bar's button), or once the window system has set it on its own (an X11 window manager).
  QObject::connect(handle, &QWindow::windowStateChanged, handle, [handle](Qt::WindowState state) {
    if (state != Qt::WindowMaximized) return;
    Platform::WithdrawMaximise(*handle);
    handle->setWindowStates(handle->windowStates() & ~Qt::WindowMaximized);
  });
}

}  // namespace WindowParts
