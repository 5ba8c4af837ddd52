#pragma once
// The save prompt is centred once, at its first activation, by an application event filter
// that moves the first window activated after it is installed and then removes itself. A
// window that never activates leaves the filter waiting, and the next window that does is
// centred instead. On Wayland, where the compositor places windows, the filter comes and goes
// the same way and moves nothing.
class QWidget;

namespace CommonDlg {

// Installs the filter for the next window activation, in place of one still waiting from an
// earlier call. With `CenterOnOwner` the window is centred on `owner`'s frame, otherwise on
// the primary screen; an owner that is null or gone by then also means the screen.
void InstallCenteringHook(QWidget* owner, bool CenterOnOwner);

// Whether a centring filter is installed and still waiting for an activation.
bool CenteringFilterInstalled();

}  // namespace CommonDlg
