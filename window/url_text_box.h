#pragma once
// The multi-line address box. It reports a finished left click (press and release inside
// the box), which the window answers by selecting the whole address.
#include <QPlainTextEdit>

#include "window/left_click.h"

namespace WindowParts {

class UrlTextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit UrlTextBox(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LeftClick click_;
};

}  // namespace WindowParts
