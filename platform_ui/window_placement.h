#pragma once
// Who places the program's windows. On X11 (and the offscreen platform of the tests) a
// client moves its windows where it likes. A Wayland compositor places every window itself
// and never tells a client where it is: it ignores a position the client asks for, and puts
// a dialog over the window the dialog names as its parent (its transient parent, which Qt
// sets from the dialog's parent widget).
class QWindow;

namespace Platform {

// True on Wayland, where the compositor configures a window's size and state.
bool CompositorConfiguresWindows();

// False on Wayland: moving a window there does nothing, and its frame's position is not
// known to the program.
bool ClientPlacesWindows();

// Takes back, on Wayland, the request to maximise `window` that Qt has just sent, before the
// compositor answers it. Qt itself asks for the normal state again only once the compositor
// has configured the maximised one, and by then the window has acknowledged that
// configuration: each frame it shows must have the maximised size, which a window of fixed
// size never has (weston ends the connection for it). False where there is nothing to take
// back: not on Wayland, or the window is not shown.
bool WithdrawMaximise(QWindow& window);

}  // namespace Platform
