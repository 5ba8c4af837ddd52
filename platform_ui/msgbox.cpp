#include "platform_ui/msgbox.h"

#include "platform_ui/normal_state.h"

namespace Platform {

void ShowMessage(QWidget* parent, const std::string& text, MsgIcon icon, const std::string& title) {
  ShowBox(parent, icon == MsgIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
          QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  // Messages carry names and addresses from the network; they are shown as they are,
  // never interpreted as markup.
  box.setTextFormat(Qt::PlainText);
  KeepNormalState(box);  // a box has a fixed size too
  box.exec();
}

}  // namespace Platform
