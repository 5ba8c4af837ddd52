#include "platform_ui/msgbox.h"

#include <QMessageBox>
#include <QString>

#include "platform_ui/normal_state.h"

namespace Platform {

void ShowMessage(QWidget* parent, const std::string& text, MsgIcon icon, const std::string& title) {
  QMessageBox box(icon == MsgIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                  QMessageBox::Ok, parent);
  // Messages carry names and addresses from the network; they are shown as they are,
  // never interpreted as markup.
  box.setTextFormat(Qt::PlainText);
  KeepNormalState(box);  // a box has a fixed size too
  box.exec();
}

}  // namespace Platform
