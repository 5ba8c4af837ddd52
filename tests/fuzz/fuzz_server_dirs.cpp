// The dirs.dat loader on arbitrary file bytes: it either refuses the file with a
// DownloadError or keeps at most 255 entries, every one of them made of the file's bytes,
// with the empty entry after them.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "download/server_dirs.h"
#include "fuzz_file.h"
#include "fuzz_invariant.h"
#include "platform/app_path.h"

namespace {

// The loader reads dirs.dat in the application's folder: here a folder of the harness's
// own, whose dirs.dat is a link to the in-memory file that holds the input.
struct DirsFile {
  DirsFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    if (::symlink(memory.path().c_str(), (folder + "/dirs.dat").c_str()) != 0) std::abort();
    Platform::SetAppPathForTesting(folder);
  }
  ~DirsFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  fuzzutil::MemFile memory;
  std::string folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const DirsFile file;
  file.memory.Set(data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> dirs;
  try {
    dirs = modMain::LoadServerDirs();
  } catch (const modMain::DownloadError&) {
    return 0;
  }
  using fuzzutil::Require;
  Require(!dirs.empty() && dirs.size() <= modMain::kMaxServerDirs + 1, "at most 255 entries and the empty one");
  Require(dirs.back().empty(), "the entries end with an empty one");
  std::size_t total = 0;
  for (const std::string& dir : dirs) {
    total += dir.size();
    Require(fuzzutil::Contains(bytes, dir), "an entry is a part of the file");
  }
  Require(total <= size, "the entries hold no more than the file");
  return 0;
}
