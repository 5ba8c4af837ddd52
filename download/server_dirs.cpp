#include "download/server_dirs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "net/internet_file.h"
#include "platform/app_path.h"
#include "platform/text_file.h"

namespace modMain {

std::vector<std::string> ServerDirs{std::string()};

namespace {

[[noreturn]] void EndProgramNow() {
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

std::function<void()>& ProgramEndHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SetProgramEndHook(std::function<void()> hook) {
  ProgramEndHook() = std::move(hook);
}

void LoadServerDirs(const Platform::WorkflowView& view) {
  const std::string path = modInternetFile::FixPath(Platform::AppPath() + "/dirs.dat");
  if (!Platform::FileExists(path)) {
    view.Message("Couldn't find 'dirs.dat', please reinstall the software",
                 Platform::MsgIcon::Error, Platform::kBoxTitle);
    if (!ProgramEndHook()) EndProgramNow();
    ProgramEndHook()();
    throw ProgramEnded{};
  }

  ServerDirs.assign(1, std::string());
  try {
    Platform::DelimitedFieldReader file;
    file.Open(path);
    std::uint8_t count = 0;  // the format allows at most 255 entries
    while (!file.Eof()) {
      ServerDirs[count] = file.ReadField();
      if (count == kMaxServerDirs) {
        throw DownloadError("'dirs.dat' lists more than 255 server directories");
      }
      ++count;
      ServerDirs.resize(static_cast<std::size_t>(count) + 1);
    }
    file.Close();
  } catch (const Platform::PlatformError& error) {
    throw DownloadError(std::string("Couldn't read 'dirs.dat': ") + error.what());
  }
}

}  // namespace modMain
