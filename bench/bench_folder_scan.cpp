// The folder scan of mp3-info -r --json against the floor of its job on as many threads,
// over a folder of song-shaped files: a version-2.3 tag at the start, real MPEG frames behind
// it (the first with a Xing header), a hole, an ID3v1 block at the end, so that a 4 MiB song
// holds about 8 KiB of the disk. The floor is the same system calls with nothing decoded: a
// tree walk, then per file the calls no reader can skip (floor_read.h), on as many threads,
// handed out without order and without a record.
//
//   bench_folder_scan [FILES] [ROUNDS]      (default: 10000 9)
//
// With a warm cache, each round times the scan and the floor; prints for 1 and 2 threads
// (and one per core) the median files per second of each, the median of the rounds' scan /
// floor ratios on the clock and their spread (lowest and highest), so that a round the
// shared machine disturbed shows as spread rather than as the figure, and the median ratio
// of the processor time of all the threads, which other programs on the machine move less.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// One whole scan as mp3-info -r --json does it: the walk, then every song on the pool and
// its record formatted there, each record written in order (to /dev/null, with mp3-info's
// buffer). Returns the files scanned, or 0 when one could not be read.
std::size_t Scan(const std::string& root, unsigned threads, std::FILE* out) {
  const mp3info::FoundSongs found = mp3info::FindSongs({root});
  std::vector<std::string> lines(found.Songs.size());
  std::size_t failed = 0;
  mp3info::ForEachInOrder(
      found.Songs.size(), threads,
      [&](std::size_t i) {
        const mp3info::SongRecord record = mp3info::ReadSong(found.Songs[i]);
        lines[i] = record.Error.empty() ? mp3info::JsonLine(record) : std::string();
      },
      [&](std::size_t i) {
        failed += lines[i].empty() ? 1 : 0;
        std::fwrite(lines[i].data(), 1, lines[i].size(), out);
        std::fputs(",\n", out);
        std::string().swap(lines[i]);
      });
  std::fflush(out);
  return failed == 0 ? found.Songs.size() : 0;
}

// The floor's walk: the names of a folder's entries, into its folders, nothing looked at
// beyond what the listing says.
void FloorWalk(const std::string& folder, std::vector<std::string>& files) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + entry->d_name;
    if (entry->d_type == DT_DIR)
      FloorWalk(path, files);
    else
      files.push_back(std::move(path));
  }
  ::closedir(dir);
}

// The floor of the same job on as many threads: the calling thread alone for one, else a
// pool that takes the files in batches.
std::size_t FloorScan(const std::string& root, unsigned threads) {
  std::vector<std::string> files;
  FloorWalk(root, files);
  std::atomic<std::size_t> next{0}, read{0};
  const auto work = [&] {
    std::vector<std::uint8_t> buffer;
    constexpr std::size_t kBatch = 64;
    std::size_t ok = 0;
    for (std::size_t first; (first = next.fetch_add(kBatch)) < files.size();)
      for (std::size_t i = first; i < std::min(first + kBatch, files.size()); ++i)
        ok += benchfloor::FloorRead(files[i], buffer) > 0 ? 1 : 0;
    read += ok;
  };
  if (threads == 1) {
    work();
  } else {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  }
  return read == files.size() ? files.size() : 0;
}

// The time one scan takes: on the clock, and on the processor (all the process's threads).
struct Timing {
  double wall = 0, cpu = 0;
};

double ProcessorSeconds() {
  timespec now {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Timing Time(const std::function<std::size_t()>& scan, std::size_t expected) {
  const double cpuStart = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  const std::size_t n = scan();
  const Timing timing{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                      ProcessorSeconds() - cpuStart};
  if (n != expected) {
    std::fprintf(stderr, "bench_folder_scan: a scan did not read every song\n");
    std::exit(1);
  }
  return timing;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  if (count < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: bench_folder_scan [FILES] [ROUNDS]\n");
    return 2;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> threadCounts = {1, 2};
  if (cores > 2) threadCounts.push_back(cores);
  std::FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) return 1;
  static char buffer[1 << 16];  // as mp3-info's
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

  const SongFolder folder(count);
  const auto expected = static_cast<std::size_t>(count);
  std::printf("%d files, %d rounds; medians, and the rounds' lowest and highest ratio\n", count, rounds);
  std::printf("%8s %13s %14s %12s %16s %14s %16s\n", "threads", "scan files/s", "floor files/s", "scan/floor",
              "(low, high)", "scan us/file", "cpu scan/floor");
  for (const unsigned threads : threadCounts) {
    const auto scan = [&] { return Scan(folder.root(), threads, out); };
    const auto floor = [&] { return FloorScan(folder.root(), threads); };
    Time(scan, expected);  // warms the cache and the allocator
    Time(floor, expected);
    std::vector<double> scans, floors, ratios, cpuRatios;
    for (int r = 0; r < rounds; ++r) {
      // Each goes first in every other round, so that neither always finds the other's traces.
      Timing s, f;
      if (r % 2 == 0) {
        s = Time(scan, expected);
        f = Time(floor, expected);
      } else {
        f = Time(floor, expected);
        s = Time(scan, expected);
      }
      scans.push_back(s.wall);
      floors.push_back(f.wall);
      ratios.push_back(s.wall / f.wall);
      cpuRatios.push_back(s.cpu / f.cpu);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%8u %13.0f %14.0f %12.2f     (%4.2f, %4.2f) %14.2f %16.2f%s\n", threads, count / Median(scans),
                count / Median(floors), Median(ratios), *low, *high, Median(scans) * 1e6 / count, Median(cpuRatios),
                threads == cores ? "  (one per core)" : "");
  }
  std::fclose(out);
  return 0;
}
