#include "window/url_text_box.h"

#include <QMouseEvent>

namespace WindowParts {

UrlTextBox::UrlTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

void UrlTextBox::mousePressEvent(QMouseEvent* event) {
  pressedInside_ = event->button() == Qt::LeftButton;
  QPlainTextEdit::mousePressEvent(event);
}

void UrlTextBox::mouseReleaseEvent(QMouseEvent* event) {
  // The text box finishes its own handling first, so that what the click handler selects
  // is not undone by the end of a drag selection.
  QPlainTextEdit::mouseReleaseEvent(event);
  const bool click = pressedInside_ && event->button() == Qt::LeftButton &&
                     viewport()->rect().contains(event->position().toPoint());
  pressedInside_ = false;
  if (click) emit clicked();
}

}  // namespace WindowParts
