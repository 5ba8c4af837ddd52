#pragma once
// A finished left click, as the window's clickable boxes and labels count one: the left
// button pressed on the control and released over `area`.
#include <QMouseEvent>
#include <QRect>

namespace WindowParts {

class LeftClick {
 public:
  void Press(const QMouseEvent& event) { pressed_ = event.button() == Qt::LeftButton; }
  // True when this release finishes a click.
  bool Release(const QMouseEvent& event, const QRect& area) {
    const bool click = pressed_ && event.button() == Qt::LeftButton && area.contains(event.position().toPoint());
    pressed_ = false;
    return click;
  }

 private:
  bool pressed_ = false;
};

}  // namespace WindowParts
