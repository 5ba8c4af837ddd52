// Every tag write against its floor, in the same run on the same disk: an atomic durable
// save of the same bytes (the song copied to a new file beside it, fdatasync, renamed over
// it, the folder flushed), the least that a write moving the audio can cost when it must be
// whole at any instant and on the disk as it returns. Writes that move the audio should stay
// within 1.1 x that floor; writes that fit in place cost a few system calls and one flush, a
// small fraction of it. Each figure is the median of several runs, the song restored before
// each outside the timed region, and each write's floor is measured in turns with it.
//
// The two designs for a change in place larger than a page: written in place (what the
// library does; a cut can mix the tag's old and new bytes, id3.h) or through a new file
// (atomic, and what the floor costs): the rows "in place, 256 KiB tag" give the first, the
// floor beside them the second.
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

// A song of 4 MiB, as most are; ZR_BENCH_MIB sets another size.
std::int64_t AudioBytes() {
  const char* mib = std::getenv("ZR_BENCH_MIB");
  return (mib != nullptr ? std::atoll(mib) : 4) << 20;
}
// Runs of each write and its floor; ZR_BENCH_RUNS sets another count.
int Runs() {
  const char* runs = std::getenv("ZR_BENCH_RUNS");
  return runs != nullptr ? std::atoi(runs) : 21;
}

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// A song: `head` (a tag or nothing), AudioBytes() of audio, then `tail`.
std::string MakeSong(const std::string& name, const Bytes& head, const Bytes& tail) {
  const std::string path = (Folder() / name).string();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::mt19937 rng(7);
  Bytes block(1 << 20);
  for (std::int64_t done = 0; done < AudioBytes(); done += static_cast<std::int64_t>(block.size())) {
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

// The floor: an atomic durable save of the song's bytes: copied in 256 KiB blocks to a new
// file beside it (through user memory, or with `inKernel` by copy_file_range, which never
// brings the bytes to user memory), flushed, renamed over it, the folder flushed.
bool AtomicDurableSave(const std::string& song, bool inKernel = false) {
  const std::string copy = (Folder() / ".copy").string();
  const int in = ::open(song.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> block(256 * 1024);
  bool ok = in >= 0 && out >= 0;
  if (inKernel) {
    for (ssize_t n; ok && (n = ::copy_file_range(in, nullptr, out, nullptr, block.size(), 0)) != 0;) ok = n > 0;
  } else {
    for (ssize_t n; ok && (n = ::read(in, block.data(), block.size())) > 0;)
      ok = ::write(out, block.data(), static_cast<std::size_t>(n)) == n;
  }
  ok = ok && ::fdatasync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(copy.c_str(), song.c_str()) == 0;
  const int folder = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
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
  for (int i = 0; i < Runs(); ++i) {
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
  // A tag of 256 KiB (a picture's worth) with room for a small change in place.
  const std::string large = MakeSong("large.mp3", Tag(256 * 1024), v1);
  const std::string bare = MakeSong("bare.mp3", {}, {});

  const auto floor = [](const std::string& p) { return AtomicDurableSave(p); };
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
      {"WriteID3v2Tag, in place, 256 KiB tag", &large, [&](const std::string& p) { return mdlID3::WriteID3v2Tag(p, small, 0, false, false); }},
      {"UpdateID3v2Tag, in place, 256 KiB tag", &large, [&](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"TIT2", "T"}}); }},
      {"UpdateID3v2Tag, untagged song (room on ext4/XFS)", &bare, [&](const std::string& p) { return mdlID3::UpdateID3v2Tag(p, {{"TIT2", "T"}}); }},
      {"WriteID3v1Tag", &tagged, [&](const std::string& p) { return mdlID3::WriteID3v1Tag(p, small, false); }},
      {"RemoveID3v1Tag", &tagged, [](const std::string& p) { return mdlID3::RemoveID3v1Tag(p, false); }},
  };
  std::printf("floor: an atomic durable save of the same %lld MiB song (copy beside it, fdatasync, rename, the "
              "folder's fsync), taken in turns with each write; medians of %d runs\n",
              static_cast<long long>(AudioBytes() >> 20), Runs());
  for (const Row& row : moving) {
    const Paired p = MedianAgainstFloor(*row.song, row.write, floor);
    std::printf("%-50s %8.1f ms  floor %6.1f ms  %.2f x floor (target <= 1.10)\n", row.name, p.write * 1000,
                p.floor * 1000, p.write / p.floor);
  }
  // The lead for the audio's copy: the same save with the copy made inside the kernel.
  const Paired kernel = MedianAgainstFloor(tagged, [](const std::string& p) { return AtomicDurableSave(p, true); }, floor);
  std::printf("%-50s %8.1f ms  floor %6.1f ms  %.2f x floor\n", "the floor, copied by copy_file_range",
              kernel.write * 1000, kernel.floor * 1000, kernel.write / kernel.floor);
  for (const Row& row : inPlace) {
    const Paired p = MedianAgainstFloor(*row.song, row.write, floor);
    std::printf("%-50s %8.2f ms  floor %6.1f ms  %.3f x floor\n", row.name, p.write * 1000, p.floor * 1000,
                p.write / p.floor);
  }
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
