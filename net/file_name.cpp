#include "net/file_name.h"

#include <cstdint>
#include <string_view>

#include "id3/id3.h"
#include "platform/inet.h"

namespace modInternetFile {
namespace {

constexpr std::int32_t kPathRoom = 1024;
constexpr std::string_view kNotInNames = "/\\:\"*?<>|";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// What follows the last slash, backslash or colon that has a further character after it
// other than a slash or backslash; the whole path when there is none. Separators at the end
// therefore stay with the last name ("a/b/" gives "b/").
std::string FinalElement(const std::string& path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if ((IsSeparator(path[i]) || path[i] == ':') && !IsSeparator(path[i + 1])) start = i + 1;
  }
  return path.substr(start);
}

bool NotInNames(char c) { return kNotInNames.find(c) != std::string_view::npos; }

}  // namespace

std::string StripAtNull(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string FixPath(const std::string& path) {
  std::string fixed;
  fixed.reserve(path.size());
  for (const char c : path) {
    if ((c == '\\' || c == '/') && !fixed.empty() && fixed.back() == c) continue;
    fixed += c;
  }
  return fixed;
}

std::string ReplaceNameRuns(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    if (!NotInNames(name[i])) {
      out += name[i++];
      continue;
    }
    out += '_';
    while (i < name.size() && NotInNames(name[i])) ++i;
  }
  return out;
}

bool IsControlInCodePage(unsigned char byte) {
  const char32_t c = mdlID3::AnsiCodePoint(byte);
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string FileNameFromURL(const std::string& address) {
  std::string path(kPathRoom, ' ');
  Platform::URL_COMPONENTS parts;
  parts.lpszUrlPath = &path;
  parts.dwUrlPathLength = kPathRoom;
  if (!Platform::InternetCrackUrl(address, static_cast<std::int32_t>(address.size()), 0, parts)) return {};
  path.resize(static_cast<std::size_t>(parts.dwUrlPathLength));
  std::string name = FinalElement(StripAtNull(path));
  // A name a terminal listing shows as it is: control characters there could move its
  // cursor, or start a sequence that changes what follows.
  for (char& c : name)
    if (IsControlInCodePage(static_cast<unsigned char>(c))) c = '_';
  name = ReplaceNameRuns(name);
  if (name.size() > kMaxFileNameBytes) name.resize(kMaxFileNameBytes);
  if (name == "." || name == "..") return {};
  return name;
}

}  // namespace modInternetFile
