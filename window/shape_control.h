#pragma once
// A plain rectangle with an optional outline and an optional solid fill. Like the drawn
// shapes of classic form designers it never takes the mouse or the focus: clicks fall
// through to whatever lies beneath.
#include <QColor>
#include <QWidget>
#include <optional>

namespace WindowParts {

class ShapeControl : public QWidget {
 public:
  explicit ShapeControl(QWidget* parent = nullptr);

  // No value: that part is not drawn (a transparent fill, an invisible outline).
  void SetBorderColor(std::optional<QColor> color);
  void SetFillColor(std::optional<QColor> color);
  std::optional<QColor> BorderColor() const { return border_; }
  std::optional<QColor> FillColor() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> border_ = QColor(Qt::black);
  std::optional<QColor> fill_;
};

}  // namespace WindowParts
