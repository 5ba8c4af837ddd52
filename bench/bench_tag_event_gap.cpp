// The window's events while a saved song is tagged: a 512 MiB song whose ID3v2 tag must grow
// (so the whole song is copied and flushed) goes through the completion report with a view
// that notes when its events run. Printed: the longest gap between two runs of the events,
// which is how long a paint or a click could wait (the aim: under 100 ms), against the time
// the whole tag stage took, in the same run.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "download/completion_report.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kSongBytes = std::int64_t{512} << 20;

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  const std::string path = (folder / "song.mp3").string();
  {
    // A version-2.3 tag with no room to spare, then the audio.
    std::vector<char> block(1 << 20);
    const char tag[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    std::ofstream out(path, std::ios::binary);
    out.write(tag, sizeof tag);
    std::mt19937 rng(512);
    for (std::int64_t done = 0; done < kSongBytes; done += static_cast<std::int64_t>(block.size())) {
      for (auto& b : block) b = static_cast<char>(rng());
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ::sync();

  modInternetFile::WorkflowView view;
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  std::int64_t runs = 0;
  view.events = [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
    ++runs;
  };
  const Clock::time_point start = Clock::now();
  last = start;
  modMain::TagAndReport(view, path, {true, std::string(500, 't'), "An Artist", "http://rip.example/"});
  const double stage = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  longest = std::max(longest, Clock::now() - last);

  std::printf("tag stage of a 512 MiB song whose tag grows: %.0f ms, events run %lld times\n", stage,
              static_cast<long long>(runs));
  std::printf("longest gap between the window's events: %.1f ms (aim: under 100 ms)\n",
              std::chrono::duration<double, std::milli>(longest).count());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
