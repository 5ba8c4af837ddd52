#include "platform_ui/msgbox.h"

#include "platform_ui/normal_state.h"

namespace Platform {

void ShowMessage(QWidget* parent, const std::string& text, MsgIcon icon, const std::string& title) {
  ShowBox(parent, icon == MsgIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
          QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

namespace {

int RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset) {
  QMessageBox box(icon, title, text, buttons, parent);
  // Messages carry names and addresses from the network; they are shown as they are,
  // never interpreted as markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(preset);
  KeepNormalState(box);  // a box has a fixed size too
  return box.exec();
}

}  // namespace

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  RunBox(parent, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskBox(QWidget* parent, const QString& title, const QString& text) {
  return RunBox(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace Platform
