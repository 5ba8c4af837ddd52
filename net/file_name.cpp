#include "net/file_name.h"

#include <cstdint>
#include <string_view>

#include "net/internet_file.h"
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

std::string FileNameFromURL(const std::string& address) {
  std::string path(kPathRoom, ' ');
  Platform::URL_COMPONENTS parts;
  parts.lpszUrlPath = &path;
  parts.dwUrlPathLength = kPathRoom;
  if (!Platform::InternetCrackUrl(address, static_cast<std::int32_t>(address.size()), 0, parts)) return {};
  path.resize(static_cast<std::size_t>(parts.dwUrlPathLength));
  return ReplaceNameRuns(FinalElement(StripAtNull(path)));
}

}  // namespace modInternetFile
