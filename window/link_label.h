#pragma once
// The footer's web address: a label that reports a finished left click (press and release
// over it), and that assistive programs meet as a link whose one action does what the click
// does. A screen reader lists it among the window's links and opens it from there; it takes
// no keyboard focus, so the window's tab order and its Enter key stay as they are.
#include <QLabel>

#include "window/left_click.h"

namespace WindowParts {

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(QWidget* parent = nullptr);

 signals:
  // A click, or the link's action invoked by an assistive program.
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LeftClick click_;
};

}  // namespace WindowParts
