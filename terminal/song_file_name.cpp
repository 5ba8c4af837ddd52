#include "terminal/song_file_name.h"

#include "net/file_name.h"

namespace modTerminal {
namespace {

constexpr std::string_view kExtension = ".mp3";
constexpr std::string_view kPartExtension = ".mp3.part";

bool EndsWithMp3(const std::string& name) {
  if (name.size() < kExtension.size()) return false;
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    const char c = name[name.size() - kExtension.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kExtension[i]) return false;
  }
  return true;
}

// A NUL cannot stand in a name at all, and the other control characters make names that
// a terminal listing or a script reading lines cannot show whole; a C1 control (U+0080 to
// U+009F, two bytes in UTF-8) can even start a sequence on a terminal that reads them.
std::string WithoutControlCharacters(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool c1 = byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) ++i;
    out += c1 || byte < 0x20 || byte == 0x7F ? '_' : name[i];
  }
  return out;
}

// Cut at `limit` bytes, backing off to the start of a UTF-8 character.
std::string CutAtCharacter(std::string name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

std::string SongFileName(const modInternetFile::SongInfo& found) {
  std::string name;
  if (found.Artist && found.Title && !found.Artist->empty() && !found.Title->empty()) {
    name = *found.Artist + " - " + *found.Title;
  } else {
    name = modInternetFile::FileNameFromURL(found.Mp3Address);
    if (EndsWithMp3(name)) name.resize(name.size() - kExtension.size());
  }
  name = CutAtCharacter(modInternetFile::ReplaceNameRuns(WithoutControlCharacters(name)),
                        kMaxNameBytes - kPartExtension.size());
  if (name == "." || name == "..") return {};
  return name;
}

}  // namespace modTerminal
