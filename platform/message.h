#pragma once
// What a message to the user is, apart from how it is shown: its icon and its title. The
// stages name these in their views; the window shows them in boxes, the terminal command
// writes them as lines.

namespace Platform {

// The title of the program's own messages, and the application title that a message
// without a title of its own shows.
inline constexpr const char* kBoxTitle = "Zorla Rip v.1.0";
inline constexpr const char* kAppTitle = "ZorlaRip";

enum class MsgIcon { Information, Error };

}  // namespace Platform
