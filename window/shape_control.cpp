/*
 * Draws a ShapeControl: the optional fill covers the whole widget, then the optional outline goes
 * over it; each setter stores its colour and asks for a repaint.
 */
#include "window/shape_control.h"

#include <QPainter>

namespace WindowParts {

ShapeControl::ShapeControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void ShapeControl::SetBorderColor(std::optional<QColor> color) {
  border_ = color;
  update();
}

void ShapeControl::SetFillColor(std::optional<QColor> color) {
  fill_ = color;
  update();
}

void ShapeControl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (fill_) painter.fillRect(rect(), *fill_);
  // A widget of zero width or height gets no outline, because its inset rectangle would have a
  // negative size.
  if (border_ && width() > 0 && height() > 0) {
    // The one-pixel outline runs along the inside of the bounds.
    painter.setPen(QPen(*border_, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
  }
}

}  // namespace WindowParts
