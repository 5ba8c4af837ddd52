#pragma once
// Text of the window toolkit <-> the program's single-byte code page (Windows-1252). Built on
// the tag library's codec, so the program has exactly one.

#include <QString>
#include <string>
#include <string_view>

namespace Platform {

// Every byte as one character.
QString AnsiToQString(std::string_view bytes);
// Every character as one byte; a character the code page lacks becomes "?".
std::string QStringToAnsi(const QString& text);

}  // namespace Platform
