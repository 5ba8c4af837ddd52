// GetMP3Info and ReadID3v1Tag against TagLib's MPEG file (audio properties, ID3v1 tag) on
// the same generated files, in the same run. Prints "ratio ours/peer" per pair at the end.
#include <benchmark/benchmark.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "id3/id3.h"
#include "tests/id3/mpeg_fixture.h"

namespace {

struct Fixture {
  std::filesystem::path dir;
  std::string xing, junk;  // a Xing stream; the same after 1 MiB of non-audio bytes
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside pattern's own buffer, so after success pattern
    // holds the real directory name; on failure the constructor throws and no benchmark runs.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    const mpegfixture::Bytes stream = mpegfixture::XingStream(mpegfixture::Header{}, 8000);  // 3.3 MB
    std::mt19937 rng(1);
    mpegfixture::Bytes prefix(1 << 20);
    // With rng() % 255 every byte falls in 0..254, so the first frame sync in junk.mp3 is where
    // the Xing stream starts, exactly 1 MiB (1 << 20 bytes) into the file.
    for (auto& b : prefix) b = static_cast<std::uint8_t>(rng() % 255);  // never 0xFF: no sync
    xing = Write("xing.mp3", stream);
    junk = Write("junk.mp3", mpegfixture::Cat(prefix, stream));
    using namespace std::string_literals;
    mdlID3::ID3Tag tag;
    tag.Title = "Benchmark title"s;
    tag.Artist = "Benchmark artist"s;
    tag.Track = "5"s;
    tag.Genre = "Rock"s;
    // Both files get the same ID3v1 record; if either write fails the fixture throws, so the ID3v1
    // benchmarks never run on untagged files.
    for (const std::string* path : {&xing, &junk})
      if (!mdlID3::WriteID3v1Tag(*path, tag, false)) throw std::runtime_error("cannot tag the benchmark files");
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The ofstream is a temporary, so the file is closed and flushed at the end of this statement,
  // before the path is handed back; a failed write is not detected here.
  std::string Write(const char* name, const mpegfixture::Bytes& bytes) const {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

// The function-local static builds the files on the first call only and removes the directory at
// program exit; PrintAgreement makes that first call, so building the files is never timed.
Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

// Argument 0 selects the Xing file; any other value selects the file with the 1 MiB prefix.
const std::string& FileFor(std::int64_t which) { return which == 0 ? Files().xing : Files().junk; }

void BM_Ours_MP3Info(benchmark::State& state) {
  const std::string& path = FileFor(state.range(0));
  for (auto _ : state) {
    mdlID3::MP3Info info;
    // A failed read marks the run as errored, and RatioReporter then leaves it out of the ratios.
    if (!mdlID3::GetMP3Info(path, info)) state.SkipWithError("no frame found");
    benchmark::DoNotOptimize(info.Length);
  }
}

void BM_Peer_MP3Info(benchmark::State& state) {
  const std::string& path = FileFor(state.range(0));
  for (auto _ : state) {
    // Average accuracy is used here and in PrintAgreement, so the timed work and the printed
    // figures come from the same setting.
    TagLib::MPEG::File file(path.c_str(), true, TagLib::AudioProperties::Average);
    const auto* properties = file.audioProperties();
    if (properties == nullptr) state.SkipWithError("no properties");
    else benchmark::DoNotOptimize(properties->lengthInSeconds());
  }
}

void BM_Ours_ID3v1(benchmark::State& state) {
  const std::string& path = FileFor(state.range(0));
  for (auto _ : state) {
    mdlID3::ID3Tag tag;
    if (!mdlID3::ReadID3v1Tag(path, tag)) state.SkipWithError("no tag");
    benchmark::DoNotOptimize(tag.Title.data());
  }
}

void BM_Peer_ID3v1(benchmark::State& state) {
  const std::string& path = FileFor(state.range(0));
  for (auto _ : state) {
    // Passing false skips the audio properties, so only the tag is read and this compares with
    // ReadID3v1Tag alone.
    TagLib::MPEG::File file(path.c_str(), false);
    auto* tag = file.ID3v1Tag();
    if (tag == nullptr) state.SkipWithError("no tag");
    else benchmark::DoNotOptimize(tag->title().size());
  }
}

// Argument 0: the Xing stream; 1: the same after 1 MiB of junk.
BENCHMARK(BM_Ours_MP3Info)->Arg(0)->Arg(1);
BENCHMARK(BM_Peer_MP3Info)->Arg(0)->Arg(1);
BENCHMARK(BM_Ours_ID3v1)->Arg(0)->Arg(1);
BENCHMARK(BM_Peer_ID3v1)->Arg(0)->Arg(1);

// Keeps each run's time so that the pairs can be compared after the console output.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only plain iteration runs without errors are kept, keyed by full name such as
    // "BM_Ours_ID3v1/1"; aggregates are skipped, and a later run with the same name overwrites the
    // earlier time.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const auto& [name, ours] : times_) {
      // Example: "BM_Ours_ID3v1/1" drops its 8-character prefix to give "ID3v1/1", and its peer is
      // looked up as "BM_Peer_ID3v1/1"; times are in the default nanoseconds, so dividing by 1e3
      // prints microseconds.
      if (name.rfind("BM_Ours_", 0) != 0) continue;
      const auto peer = times_.find("BM_Peer_" + name.substr(8));
      if (peer != times_.end())
        std::printf("ratio ours/peer %-16s %.3g  (ours %.1f us, peer %.1f us)\n", name.substr(8).c_str(),
                    ours / peer->second, ours / 1e3, peer->second / 1e3);
    }
  }

 private:
  std::map<std::string, double> times_;
};

void PrintAgreement() {
  for (const std::string* path : {&Files().xing, &Files().junk}) {
    mdlID3::MP3Info info;
    // The return value is ignored: the line is printed for both files even when no frame was
    // found.
    mdlID3::GetMP3Info(*path, info);
    TagLib::MPEG::File file(path->c_str(), true, TagLib::AudioProperties::Average);
    const auto* p = file.audioProperties();
    // A missing peer property set prints -1 in each of the peer's three columns.
    std::printf("%s: ours %d kbit/s %d s %d Hz VBR %d; peer %d kbit/s %d s %d Hz\n",
                std::filesystem::path(*path).filename().c_str(), info.Bitrate, info.Length,
                info.Frequency, info.VBR, p ? p->bitrate() : -1, p ? p->lengthInSeconds() : -1,
                p ? p->sampleRate() : -1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PrintAgreement();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Ratios are printed only after every benchmark has run, when times_ holds both members of each
  // pair.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
