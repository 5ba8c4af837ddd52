/*
 * Reads dirs.dat into a list whose last slot stays empty. A missing file tells the user to
 * reinstall and ends the program, either through the view or directly.
 */
#include "download/server_dirs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "net/internet_file.h"
#include "platform/app_path.h"
#include "platform/text_file.h"

namespace modMain {

namespace {

// _Exit runs no exit handlers and flushes no streams, so the C streams are flushed here first.
[[noreturn]] void EndProgramNow() {
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

std::vector<std::string> LoadServerDirs(const modInternetFile::WorkflowView& view) {
  const std::string path = modInternetFile::FixPath(Platform::AppPath() + "/dirs.dat");
  if (!Platform::FileExists(path)) {
    view.Message("Couldn't find 'dirs.dat', please reinstall the software",
                 Platform::MsgIcon::Error, Platform::kBoxTitle);
    // When the view gives no way to end the program, the process ends here.
    if (!view.endProgram) EndProgramNow();
    view.endProgram();
    throw ProgramEnded{};
  }

  // Each field read fills the last slot, and a new empty slot is then added, so an empty file
  // yields just { "" }.
  std::vector<std::string> dirs(1);
  try {
    Platform::DelimitedFieldReader file;
    file.Open(path);
    std::uint8_t count = 0;  // the format allows at most 255 entries
    while (!file.Eof()) {
      dirs[count] = file.ReadField();
      // The check runs after storing, so 255 entries pass, and the 256th throws before the 8-bit
      // count could wrap to 0.
      if (count == kMaxServerDirs) {
        throw DownloadError("'dirs.dat' lists more than 255 server directories");
      }
      ++count;
      dirs.resize(static_cast<std::size_t>(count) + 1);
    }
    file.Close();
    return dirs;
  } catch (const Platform::PlatformError& error) {
    throw DownloadError(std::string("Couldn't read 'dirs.dat': ") + error.what());
  }
}

}  // namespace modMain
