// Every tag write against its floor, in the same run on the same disk: a durable copy of
// the song (the bytes copied to a new file, then fdatasync), the least that a write moving
// the audio can cost when it must be on the disk as it returns. Writes that move the audio
// should stay within 1.1 x that floor; writes that fit in place cost a few system calls and
// one flush, a small fraction of it. Each figure is the median of several runs, the song
// restored before each outside the timed region, and each write's floor is measured in turns
// with it. Both pay for the old file's blocks being freed (the replaced song's last close,
// the floor's truncation of its previous copy); only the write flushes the folder after its
// rename.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "id3/id3.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kAudioBytes = std::int64_t{64} << 20;
constexpr int kRuns = 7;

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// A song: `head` (a tag or nothing), 64 MiB of audio, then `tail`.
std::string MakeSong(const std::string& name, const Bytes& head, const Bytes& tail) {
  const std::string path = (Folder() / name).string();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::mt19937 rng(7);
  Bytes block(1 << 20);
  for (std::int64_t done = 0; done < kAudioBytes; done += static_cast<std::int64_t>(block.size())) {
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    block[0] = 0xFF;
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  return path;
}

// A version-2.3 tag of `size` bytes holding an album, the rest padding.
Bytes Tag(std::size_t size) {
  Bytes tag = {'I', 'D', '3', 3, 0, 0};
  const std::size_t body = size - 10;
  tag.insert(tag.end(), {static_cast<std::uint8_t>((body >> 21) & 0x7F), static_cast<std::uint8_t>((body >> 14) & 0x7F),
                         static_cast<std::uint8_t>((body >> 7) & 0x7F), static_cast<std::uint8_t>(body & 0x7F)});
  const Bytes frame = {'T', 'A', 'L', 'B', 0, 0, 0, 6, 0, 0, 0, 'A', 'l', 'b', 'u', 'm'};
  tag.insert(tag.end(), frame.begin(), frame.end());
  tag.resize(size, 0);
  return tag;
}

// The floor: the song copied to a new file in 256 KiB blocks and flushed.
bool DurableCopy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> block(256 * 1024);
  bool ok = in >= 0 && out >= 0;
  for (ssize_t n; ok && (n = ::read(in, block.data(), block.size())) > 0;) ok = ::write(out, block.data(), static_cast<std::size_t>(n)) == n;
  ok = ok && ::fdatasync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

// Seconds of one `write` on a fresh copy of `original`, the copy made and flushed outside
// the timed region.
double Once(const std::string& original, const std::function<bool(const std::string&)>& write) {
  const std::string path = (Folder() / "song.mp3").string();
  std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
  ::sync();
  const auto start = Clock::now();
  if (!write(path)) {
    std::printf("a write failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

struct Paired {
  double write;
  double floor;
};

// The write and the floor taken in turns, so that a disk or a machine that slows down or
// speeds up during the run weighs on both alike; the medians of each.
Paired MedianAgainstFloor(const std::string& original, const std::function<bool(const std::string&)>& write,
                          const std::function<bool(const std::string&)>& floor) {
  std::vector<double> writes, floors;
  for (int i = 0; i < kRuns; ++i) {
    // Which goes first alternates too: the second of a pair meets the disk still busy with
    // the first one's write-back.
    if (i % 2 == 0) {
      writes.push_back(Once(original, write));
      floors.push_back(Once(original, floor));
    } else {
      floors.push_back(Once(original, floor));
      writes.push_back(Once(original, write));
    }
  }
  return {Median(writes), Median(floors)};
}

}  // namespace

int main() {
  const Bytes v1 = [] {
    Bytes block(128, 0);
    block[0] = 'T', block[1] = 'A', block[2] = 'G', block[127] = 255;
    return block;
  }();
  const std::string tagged = MakeSong("tagged.mp3", Tag(60), v1);
  const std::string padded = MakeSong("padded.mp3", Tag(4106), v1);
  const std::string bare = MakeSong("bare.mp3", {}, {});

  const auto floor = [](const std::string& p) { return DurableCopy(p, (Folder() / "copy.mp3").string()); };
  mdlID3::ID3Tag grown;
  grown.Comment = std::string(3000, 'c');
  mdlID3::ID3Tag small;
  small.Title = "A Title";
  const std::vector<mdlID3::FrameText> given = {{"TIT2", "A Title"}, {"COMM", std::string(3000, 'c')}};

  struct Row {
    const char* name;
    const std::string* song;
    std::function<bool(const std::string&)> write;
  };
  const std::vector<Row> moving = {
      {"WriteID3v2Tag, tag grows", &tagged, [&](const std::string& p) { return mdlID3::WriteID3v2Tag(p, grown, 0, false, false); }},
      {"RemoveID3v2Tag", &tagged, [](const std::string& p) { return mdlID3::RemoveID3v2Tag(p, false); }},
      {"UpdateID3v2Tag, tag grows", &tagged, [&](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, given); }},
  };
  const std::vector<Row> inPlace = {
      {"WriteID3v2Tag, fits in place", &padded, [&](const std::string& p) { return mdlID3::WriteID3v2Tag(p, small, 0, false, false); }},
      {"UpdateID3v2Tag, fits in place", &padded, [&](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"TIT2", "T"}}); }},
      {"UpdateID3v2Tag, untagged song (room on ext4/XFS)", &bare, [&](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"TIT2", "T"}}); }},
      {"WriteID3v1Tag", &tagged, [&](const std::string& p) { return mdlID3::WriteID3v1Tag(p, small, false); }},
      {"RemoveID3v1Tag", &tagged, [](const std::string& p) { return mdlID3::RemoveID3v1Tag(p, false); }},
  };
  std::printf("floor: a durable copy of the same 64 MiB song (copy, then fdatasync), taken in turns with each write\n");
  for (const Row& row : moving) {
    const Paired p = MedianAgainstFloor(*row.song, row.write, floor);
    std::printf("%-50s %8.1f ms  floor %6.1f ms  %.2f x floor (target <= 1.10)\n", row.name, p.write * 1000,
                p.floor * 1000, p.write / p.floor);
  }
  for (const Row& row : inPlace) {
    const Paired p = MedianAgainstFloor(*row.song, row.write, floor);
    std::printf("%-50s %8.2f ms  floor %6.1f ms  %.3f x floor\n", row.name, p.write * 1000, p.floor * 1000,
                p.write / p.floor);
  }
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
