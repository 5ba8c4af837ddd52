/*
 * Converts between QString and single-byte text by way of UTF-8. The tag library's codec handles
 * the byte side, and Qt handles the QString side.
 */
#include "platform_ui/ansi.h"

#include "id3/id3.h"

namespace Platform {

QString AnsiToQString(std::string_view bytes) {
  const std::string utf8 = mdlID3::AnsiToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToAnsi(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return mdlID3::Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace Platform
