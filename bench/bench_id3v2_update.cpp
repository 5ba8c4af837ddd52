// Updating the song's own ID3v2 tag when the tag must grow, on a 64 MiB song: the time
// against copying the same file (the peer: the least that rewriting a song costs), and the
// peak growth of resident memory, which must stay at a block whatever the song's size.
// Each run starts from the same file, restored outside the timed region.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "id3/id3.h"
#include "tests/support/peak_memory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The audio that follows the 50-byte tag: 64 blocks of 1 MiB.
constexpr std::int64_t kSongBytes = std::int64_t{64} << 20;

// Written by the update benchmark and by Collector, read by main after all runs; a peakGrowth of
// -1 means memory growth could not be measured.
struct Figures {
  double updateSeconds = 0, copySeconds = 0;
  std::int64_t peakGrowth = -1;
};
Figures figures;

class Song {
 public:
  // original.mp3 is built once and never modified; song.mp3 is the copy that each update rewrites.
  Song() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    original_ = (dir_ / "original.mp3").string();
    path_ = (dir_ / "song.mp3").string();
    // A version-2.3 tag with an album and little padding, then the audio.
    Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 40};
    const Bytes frame = {'T', 'A', 'L', 'B', 0, 0, 0, 11, 0, 0, 0, 'L', 'o', 's', 't', ' ', 'A', 'l', 'b', 'u', 'm'};
    tag.insert(tag.end(), frame.begin(), frame.end());
    // The header declares 40 bytes of tag; the TALB frame takes 21 (10 of frame header, an
    // encoding byte and "Lost Album"), so the 19 bytes added here are padding, too few for the new
    // frames.
    tag.resize(50, 0);
    std::ofstream out(original_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(tag.data()), static_cast<std::streamsize>(tag.size()));
    std::mt19937 rng(64);
    Bytes block(1 << 20);
    for (std::int64_t done = 0; done < kSongBytes; done += static_cast<std::int64_t>(block.size())) {
      for (auto& b : block) b = static_cast<std::uint8_t>(rng());
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
  }
  ~Song() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Overwriting song.mp3 from the original makes each iteration start from the same 40-byte tag.
  void Restore() const {
    std::filesystem::copy_file(original_, path_, std::filesystem::copy_options::overwrite_existing);
  }
  const std::string& Path() const { return path_; }
  const std::string& Original() const { return original_; }
  std::string CopyPath() const { return (dir_ / "copy.mp3").string(); }

 private:
  std::filesystem::path dir_;
  std::string original_, path_;
};

const Song& TheSong() {
  static const Song song;
  return song;
}

void BM_UpdateTagThatMustGrow(benchmark::State& state) {
  const Song& song = TheSong();
  // The tag of the original holds 40 bytes: this title makes it grow.
  const std::vector<mdlID3::FrameText> frames = {
      {"TIT2", std::string(2000, 't')}, {"TPE1", "An Artist"}, {"COMM", "Visit http://rip.example/"}};
  std::int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    song.Restore();
    // Restoring and starting the memory measurement happen while timing is paused, so neither the
    // copy nor the setup counts toward the update's time or its peak.
    TestSupport::PeakMemoryGrowth growth;
    const bool measured = growth.Start();
    state.ResumeTiming();
    if (!mdlID3::UpdateID3v2Tag(song.Path(), frames)) state.SkipWithError("the update failed");
    state.PauseTiming();
    // An iteration whose Start failed sets peak to -1; a later measured iteration replaces it
    // through max.
    if (measured) peak = std::max(peak, growth.Bytes());
    else peak = -1;
    state.ResumeTiming();
  }
  figures.peakGrowth = peak;
  state.counters["peak_growth_KiB"] = static_cast<double>(peak) / 1024;
}

void BM_CopySong(benchmark::State& state) {
  const Song& song = TheSong();
  for (auto _ : state) {
    state.PauseTiming();
    // Removing the copy first is needed because copy_file with default options fails when the
    // target exists.
    std::filesystem::remove(song.CopyPath());
    state.ResumeTiming();
    std::filesystem::copy_file(song.Original(), song.CopyPath());
  }
}

BENCHMARK(BM_UpdateTagThatMustGrow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CopySong)->Unit(benchmark::kMillisecond)->Iterations(5);

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime();
      // Both benchmarks report in milliseconds, so the unit cancels in main's ratio despite the
      // field names.
      if (run.benchmark_name().find("UpdateTag") != std::string::npos) figures.updateSeconds = seconds;
      if (run.benchmark_name().find("CopySong") != std::string::npos) figures.copySeconds = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The ratio is printed only when a copy time was recorded, which also avoids dividing by zero.
  if (figures.copySeconds > 0)
    std::printf("update of a 64 MiB song whose tag grows / copy of the same file: %.2f\n",
                figures.updateSeconds / figures.copySeconds);
  if (figures.peakGrowth >= 0)
    std::printf("peak growth of resident memory during the update: %.2f MiB\n",
                static_cast<double>(figures.peakGrowth) / (1 << 20));
  else
    std::printf("peak growth of resident memory: not measurable on this system\n");
  return 0;
}
