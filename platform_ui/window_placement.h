#pragma once
// Who places the program's windows. On X11 (and the offscreen platform of the tests) a
// client moves its windows where it likes. A Wayland compositor places every window itself
// and never tells a client where it is: it ignores a position the client asks for, and puts
// a dialog over the window the dialog names as its parent (its transient parent, which Qt
// sets from the dialog's parent widget).

namespace Platform {

// True on Wayland, where the compositor configures a window's size and state.
bool CompositorConfiguresWindows();

// False on Wayland: moving a window there does nothing, and its frame's position is not
// known to the program.
bool ClientPlacesWindows();

}  // namespace Platform
