// The folder scan of mp3-info -r against the floor of its job, on the same threads, over a
// folder of song-shaped files: a version-2.3 tag at the start, real MPEG frames behind it
// (the first with a Xing header), a hole, an ID3v1 block at the end, so that a 4 MiB song
// holds about 8 KiB of the disk. The floor scan walks the same folder and does, per file,
// only the system calls no reader can skip (see floor_read.h), on the same pool.
//
//   bench_folder_scan [FILES...]      (default: 1000 20000)
//
// Prints files per second for 1 and 2 threads and for one per core, with a warm cache, the
// ratio scan / floor, and the time per file, which should not grow with the folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/floor_read.h"
#include "tests/id3/mpeg_fixture.h"
#include "tools/mp3-info/records.h"
#include "tools/mp3-info/scan.h"

namespace {

namespace fs = std::filesystem;
using mpegfixture::Bytes;

constexpr off_t kSongBytes = 4 << 20;

Bytes Frame23(const std::string& id, const std::string& text) {
  const auto n = static_cast<std::uint32_t>(text.size() + 1);
  Bytes f(id.begin(), id.end());
  f.insert(f.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0, 0, 0});
  f.insert(f.end(), text.begin(), text.end());
  return f;
}

// The bytes at the start of song i: its tag and four MPEG frames.
Bytes SongStart(int i) {
  const std::string n = std::to_string(i);
  Bytes frames;
  for (const Bytes& f : {Frame23("TIT2", "Song number " + n), Frame23("TPE1", "Artist " + std::to_string(i % 97)),
                         Frame23("TALB", "Album " + std::to_string(i % 1000)), Frame23("TRCK", std::to_string(i % 12 + 1)),
                         Frame23("TCON", "(17)"), Frame23("TYER", "2004")})
    frames.insert(frames.end(), f.begin(), f.end());
  frames.resize(frames.size() + 512, 0);  // padding
  const auto size = static_cast<std::uint32_t>(frames.size());
  Bytes tag(10 + frames.size());
  const std::uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, static_cast<std::uint8_t>((size >> 21) & 0x7F),
                                   static_cast<std::uint8_t>((size >> 14) & 0x7F),
                                   static_cast<std::uint8_t>((size >> 7) & 0x7F), static_cast<std::uint8_t>(size & 0x7F)};
  std::copy(std::begin(header), std::end(header), tag.begin());
  std::copy(frames.begin(), frames.end(), tag.begin() + 10);
  const mpegfixture::Header h;
  const Bytes first = mpegfixture::Frame(h, mpegfixture::XingHeader("Xing", 0x03, 10000, 4170000), mpegfixture::XingOffset(h));
  tag.insert(tag.end(), first.begin(), first.end());
  for (int k = 0; k < 3; ++k) {
    const Bytes plain = mpegfixture::Frame(h);
    tag.insert(tag.end(), plain.begin(), plain.end());
  }
  return tag;
}

bool WriteSong(const std::string& path, int i) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const Bytes start = SongStart(i);
  Bytes v1(128, 0);
  const std::string title = "Song number " + std::to_string(i);
  std::copy(title.begin(), title.end(), v1.begin() + 3);
  v1[0] = 'T', v1[1] = 'A', v1[2] = 'G', v1[127] = 17;
  // The hole between them costs the disk nothing.
  const bool ok = ::pwrite(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) &&
                  ::pwrite(fd, v1.data(), v1.size(), kSongBytes - 128) == 128;
  ::close(fd);
  return ok;
}

// A folder of `count` songs, a hundred to a subfolder as a collection of albums is.
class SongFolder {
 public:
  explicit SongFolder(int count) {
    std::string pattern = (fs::temp_directory_path() / "zorlarip-scan-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (int i = 0; i < count; ++i) {
      const fs::path album = root_ / ("album " + std::to_string(i / 100));
      if (i % 100 == 0) fs::create_directory(album);
      if (!WriteSong((album / ("song " + std::to_string(i) + ".mp3")).string(), i))
        throw std::runtime_error("cannot write the songs");
    }
  }
  ~SongFolder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// One whole scan: the walk, then every song on the pool, each record formatted in order as
// mp3-info prints it. Returns the files scanned, or 0 when one could not be read.
std::size_t Scan(const std::string& root, unsigned threads) {
  const mp3info::FoundSongs found = mp3info::FindSongs({root});
  std::vector<mp3info::SongRecord> records(found.Songs.size());
  std::size_t bytes = 0, failed = 0;
  mp3info::ForEachInOrder(
      found.Songs.size(), threads, [&](std::size_t i) { records[i] = mp3info::ReadSong(found.Songs[i]); },
      [&](std::size_t i) {
        failed += records[i].Error.empty() ? 0 : 1;
        bytes += mp3info::TsvLine(records[i]).size();
        records[i] = {};
      });
  return failed == 0 && bytes > 0 ? found.Songs.size() : 0;
}

// The floor of the same job on the same pool.
std::size_t FloorScan(const std::string& root, unsigned threads) {
  const mp3info::FoundSongs found = mp3info::FindSongs({root});
  std::vector<long> got(found.Songs.size());
  std::size_t failed = 0;
  mp3info::ForEachInOrder(
      found.Songs.size(), threads,
      [&](std::size_t i) {
        std::vector<std::uint8_t> buffer;
        got[i] = benchfloor::FloorRead(found.Songs[i], buffer);
      },
      [&](std::size_t i) { failed += got[i] > 0 ? 0 : 1; });
  return failed == 0 ? found.Songs.size() : 0;
}

// The best of `rounds` timed scans, after one that warms the cache; seconds.
template <typename F>
double Best(F scan, std::size_t expected, int rounds) {
  if (scan() != expected) {
    std::fprintf(stderr, "bench_folder_scan: a scan did not read every song\n");
    std::exit(1);
  }
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = scan();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (n != expected) std::exit(1);
    best = std::min(best, seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1000, 20000};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> threadCounts = {1, 2};
  if (cores > 2) threadCounts.push_back(cores);

  std::printf("%8s %8s %14s %14s %12s %14s\n", "files", "threads", "scan files/s", "floor files/s",
              "scan/floor", "scan us/file");
  for (const int count : counts) {
    const SongFolder folder(count);
    const auto expected = static_cast<std::size_t>(count);
    for (const unsigned threads : threadCounts) {
      const int rounds = count > 5000 ? 3 : 7;
      const double scan = Best([&] { return Scan(folder.root(), threads); }, expected, rounds);
      const double floor = Best([&] { return FloorScan(folder.root(), threads); }, expected, rounds);
      std::printf("%8d %8u %14.0f %14.0f %12.2f %14.2f%s\n", count, threads, count / scan, count / floor,
                  scan / floor, scan * 1e6 / count, threads == cores ? "  (one per core)" : "");
    }
  }
  return 0;
}
