#pragma once
// The window's geometry is laid out in twips (1/1440 inch). Pixels here are logical pixels,
// so the conversion follows the screen's logical dots per inch (15 twips a pixel at 96 dpi).
#include <QRect>

namespace WindowParts {

// Twips per logical pixel of the primary screen (15 when no screen can be asked).
double TwipsPerPixel();

// A length in twips as the nearest whole number of pixels.
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

// A rectangle given as left, top, width and height in twips.
QRect TwipsRect(int left, int top, int width, int height);

}  // namespace WindowParts
