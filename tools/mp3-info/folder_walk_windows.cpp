// The folder walk on Windows, through the standard library's: names are UTF-16 at the
// system and UTF-8 in the records, as the tag library takes them.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "id3/io/windows/system_windows.h"
#include "tools/mp3-info/folder_walk.h"

namespace mp3info {

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) { return mdlID3::Utf8FromWide(path.wstring()); }

std::string WhyNotListed(const std::error_code& error) {
  return mdlID3::ErrorFromWindows(static_cast<unsigned long>(error.value())).message();
}

void Walk(const fs::path& folder, FoundSongs& found) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) {
    found.Unreadable.push_back({Utf8(folder), {}, WhyNotListed(ec)});
    return;
  }
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::directory_entry& entry = *entries;
    std::error_code linkError, typeError;
    const fs::file_type own = entry.symlink_status(linkError).type();
    if (own == fs::file_type::directory) {
      Walk(entry.path(), found);  // a link to a folder is not followed: it may lead back up
      continue;
    }
    const std::string name = Utf8(entry.path());
    if (!IsSongName(name)) continue;
    const fs::file_type target = entry.status(typeError).type();
    // A song's name whose file cannot be looked at (a broken link, a loop of links) is read
    // all the same, so that its record says what the system said.
    if (target == fs::file_type::regular || typeError || linkError) found.Songs.push_back(name);
  }
  if (ec) found.Unreadable.push_back({Utf8(folder), {}, WhyNotListed(ec)});
}

}  // namespace

void WalkFolder(const std::string& folder, FoundSongs& found) {
  std::wstring wide;
  std::error_code error;
  if (!mdlID3::WideFromUtf8(folder, wide, error)) {
    found.Unreadable.push_back({folder, {}, error.message()});
    return;
  }
  Walk(fs::path(wide), found);
}

}  // namespace mp3info
