#pragma once
// Keeps the fixed-size window in its normal state. Where the compositor draws no title bar,
// Qt 6.4 draws its own, and that bar always has a maximise button, whatever the window's
// flags say. A compositor that reads the fixed size (minimum = maximum) ignores the button;
// weston maximises the window over its whole work area and then ends the program's
// connection, and with it the program, because a window of fixed size cannot show a frame
// of that size. The keeper takes the request back as soon as Qt has sent it.
class QWidget;

namespace WindowParts {

// To be called once the window has its native window (when it is first shown).
void KeepNormalState(QWidget& window);

}  // namespace WindowParts
