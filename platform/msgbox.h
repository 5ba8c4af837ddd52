#pragma once
// Modal message boxes with an icon, a title and an OK button.

#include <string>

class QWidget;

namespace Platform {

// The title of the program's own messages, and the application title that a message
// without a title of its own shows.
inline constexpr const char* kBoxTitle = "Zorla Rip v.1.0";
inline constexpr const char* kAppTitle = "ZorlaRip";

enum class MsgIcon { Information, Error };

// Shows `text` in a modal box over `parent` (may be null) and returns when the user has
// closed it. Texts are UTF-8.
void ShowMessage(QWidget* parent, const std::string& text, MsgIcon icon,
                 const std::string& title = kAppTitle);

}  // namespace Platform
