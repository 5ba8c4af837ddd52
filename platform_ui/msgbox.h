#pragma once
// Modal message boxes with an icon, a title and an OK button.

#include <string>

#include "platform/message.h"

class QWidget;

namespace Platform {

// Shows `text` in a modal box over `parent` (may be null) and returns when the user has
// closed it. Texts are UTF-8.
void ShowMessage(QWidget* parent, const std::string& text, MsgIcon icon,
                 const std::string& title = kAppTitle);

}  // namespace Platform
