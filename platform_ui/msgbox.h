#pragma once
// Modal message boxes with an icon, a title and an OK button, and questions answered Yes or
// No.

#include <QMessageBox>
#include <QString>

#include <string>

#include "platform/message.h"

class QWidget;

namespace Platform {

// Shows `text` in a modal box over `parent` (may be null) and returns when the user has
// closed it. Texts are UTF-8.
void ShowMessage(QWidget* parent, const std::string& text, MsgIcon icon,
                 const std::string& title = kAppTitle);

// The box itself, for a dialog that shows one of its own (a warning, say): every box of
// the program is built here, so each shows its text as plain text and keeps its fixed size.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// A question in a box like the others, with Yes and No (No the default, and Esc's answer):
// true when the user answered Yes.
bool AskBox(QWidget* parent, const QString& title, const QString& text);

}  // namespace Platform
