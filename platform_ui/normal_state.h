#pragma once
// Keeps a window of fixed size (the main window, the message boxes) in its normal state.
// Where the compositor draws no title bar, Qt 6.4 draws its own, and that bar always has a
// maximise button, whatever the window's flags say. A compositor that reads the fixed size
// (minimum = maximum) ignores the button; weston maximises the window over its whole work
// area and then ends the program's connection, and with it the program, because a window
// of fixed size cannot show a frame of that size.
class QWidget;

namespace Platform {

// From now on, a request to maximise `window` is taken back as soon as Qt has sent it, before
// the compositor answers it, and the window stays as it was. Creates the window's native
// window if it has none yet.
void KeepNormalState(QWidget& window);

}  // namespace Platform
