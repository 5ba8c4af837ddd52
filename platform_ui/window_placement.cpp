#include "platform_ui/window_placement.h"

#include <QGuiApplication>

namespace Platform {

bool CompositorConfiguresWindows() {
  // "wayland", or "wayland-egl" and its kin when a renderer is named.
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool ClientPlacesWindows() { return !CompositorConfiguresWindows(); }

}  // namespace Platform
