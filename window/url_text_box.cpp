#include "window/url_text_box.h"

#include <QMouseEvent>

namespace WindowParts {

UrlTextBox::UrlTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

void UrlTextBox::mousePressEvent(QMouseEvent* event) {
  click_.Press(*event);
  QPlainTextEdit::mousePressEvent(event);
}

void UrlTextBox::mouseReleaseEvent(QMouseEvent* event) {
  // The text box finishes its own handling first, so that what the click handler selects
  // is not undone by the end of a drag selection.
  QPlainTextEdit::mouseReleaseEvent(event);
  if (click_.Release(*event, viewport()->rect())) emit clicked();
}

}  // namespace WindowParts
