/*
 * Converts lengths between twips and the primary screen's logical pixels, rounding to the nearest
 * whole number: at 144 dpi a pixel is 1440 / 144 = 10 twips, so 4695 twips give lround(469.5) =
 * 470 pixels.
 */
#include "window/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace WindowParts {

double TwipsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
  return dpi > 0.0 ? 1440.0 / dpi : 15.0;
}

int TwipsToPixels(int twips) {
  return static_cast<int>(std::lround(twips / TwipsPerPixel()));
}

int PixelsToTwips(int pixels) {
  return static_cast<int>(std::lround(pixels * TwipsPerPixel()));
}

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

}  // namespace WindowParts
