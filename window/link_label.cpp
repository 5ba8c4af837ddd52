/*
 * Gives LinkLabel its click signal and what assistive programs see of it. The first LinkLabel
 * built installs a factory that wraps each LinkLabel in AccessibleLink. That wrapper takes the
 * caption as the name when no accessible name is set, marks the object as linked, and offers one
 * press action that emits the same clicked signal as a mouse click. Mouse presses and releases go
 * to LeftClick, which decides whether a release finishes a click.
 */
#include "window/link_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

namespace WindowParts {
namespace {

// What assistive programs see of a LinkLabel: a link named by its caption, with one action.
class AccessibleLink final : public QAccessibleWidget {
 public:
  explicit AccessibleLink(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

  QString text(QAccessible::Text kind) const override {
    const auto* label = static_cast<const LinkLabel*>(widget());
    if (kind == QAccessible::Name && label->accessibleName().isEmpty()) return label->text();
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
  }

  QStringList actionNames() const override { return {pressAction()}; }

  void doAction(const QString& action) override {
    if (action == pressAction()) emit static_cast<LinkLabel*>(widget())->clicked();
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* MakeAccessibleLink(const QString& className, QObject* object) {
  if (className == QLatin1String("WindowParts::LinkLabel") && object != nullptr && object->isWidgetType())
    return new AccessibleLink(static_cast<LinkLabel*>(object));
  return nullptr;
}

}  // namespace

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  // The static initialiser runs only once, so labels built later do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(MakeAccessibleLink);
    return true;
  }();
  (void)installed;
  setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  click_.Press(*event);
  QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (click_.Release(*event, rect())) emit clicked();
}

}  // namespace WindowParts
