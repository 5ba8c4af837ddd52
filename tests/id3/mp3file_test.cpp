// ReadMP3File gives, from one open, what ReadID3v2Tag, ReadID3v1Tag and GetMP3Info give
// from three, on every shape of file the library reads (and on what it cannot read).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "id3/file_reads.h"
#include "id3/io/file_system.h"
#include "id3/io/file_window.h"
#include "id3/id3.h"
#include "id3/song_corpus.h"
#include "id3/temp_file.h"

namespace {

using namespace id3v2test;
using mpegfixture::Header;
using songcorpus::Describe;
using testutil::TempFile;

// A file's three reads, as text: each result and record, and the message GetMP3Info threw.
std::string ThreeCalls(const std::string& path) {
  mdlID3::ID3Tag v2, v1;
  mdlID3::MP3Info info;
  const bool hasV2 = mdlID3::ReadID3v2Tag(path, v2);
  const bool hasV1 = mdlID3::ReadID3v1Tag(path, v1);
  bool hasAudio = false;
  std::string error;
  try {
    hasAudio = mdlID3::GetMP3Info(path, info);
  } catch (const mdlID3::ID3Error& e) {
    error = e.what();
  }
  return std::to_string(hasV2) + Describe(v2) + "\n" + std::to_string(hasV1) + Describe(v1) + "\n" +
         std::to_string(hasAudio) + Describe(info) + "\n" + error;
}

std::string OneOpen(const std::string& path, bool& opened) {
  mdlID3::MP3File file;
  file.ID3v2.Title = "left over";  // the call starts from a fresh record
  opened = mdlID3::ReadMP3File(path, file);
  return std::to_string(file.HasID3v2) + Describe(file.ID3v2) + "\n" + std::to_string(file.HasID3v1) +
         Describe(file.ID3v1) + "\n" + std::to_string(file.HasAudio) + Describe(file.Info) + "\n" + file.InfoError;
}

// A first frame header whose bit rate or frequency the frame length cannot be worked out
// from, with a VBR header at its usual place.
Bytes FirstFrameAlone(const Header& h, const Bytes& vbr = {}) {
  Bytes file(5000, 0);
  const auto hb = mpegfixture::HeaderBytes(h);
  std::copy(hb.begin(), hb.end(), file.begin());
  std::copy(vbr.begin(), vbr.end(), file.begin() + 36);
  return file;
}

TEST(ReadMP3File, GivesWhatTheThreeCallsGiveOnEveryShapeOfFile) {
  struct Case {
    std::string name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 60; ++i) cases.push_back({"song " + std::to_string(i), songcorpus::Song(i)});
  for (const auto& entry : std::filesystem::directory_iterator(ID3_TEST_DATA)) {
    TempFile copy;
    std::filesystem::copy_file(entry.path(), copy.path(), std::filesystem::copy_options::overwrite_existing);
    cases.push_back({entry.path().filename().string(), copy.Read()});
  }
  Header freeFormat;
  freeFormat.bitrateIndex = 0;
  Header reservedFrequency;
  reservedFrequency.frequency = 3;
  const Bytes audio = mpegfixture::XingStream(Header{}, 10);
  const Bytes v1 = songcorpus::Id3v1Block("Only v1", 17);
  cases.insert(cases.end(), {
      {"empty", {}},
      {"three bytes", B("ID3")},
      {"an ID3v1 block and nothing else", v1},
      {"a tag appended at the end", audio + TagWithFooter(Frame24("TPE1", Text("appended")))},
      {"a tag appended in front of an ID3v1 block", audio + TagWithFooter(Frame24("TIT2", Text("t"))) + v1},
      {"a tag chain", Tag(4, 0, Frame24("TIT2", Text("first")) + Frame24("SEEK", Plain32(0))) +
                          Tag(4, 0, Frame24("TPE1", Text("second"))) + audio},
      {"a tag that claims more than the file", B("ID3") + Bytes{3, 0, 0} + Syncsafe32(100000) +
                                                   Frame23("TIT2", Text("cut"))},
      {"free format: GetMP3Info throws", FirstFrameAlone(freeFormat) + v1},
      {"VBR at a reserved frequency: GetMP3Info throws",
       FirstFrameAlone(reservedFrequency, mpegfixture::XingHeader("Xing", 3, 1000, 522450))},
      {"no MPEG frame", Audio(5000, 7) + v1},
  });

  for (const Case& c : cases) {
    TempFile f(c.bytes);
    bool opened = false;
    const std::string one = OneOpen(f.path(), opened);
    EXPECT_EQ(one, ThreeCalls(f.path())) << c.name;
    EXPECT_TRUE(opened) << c.name;
    // The table holds what it says: the throwing cases throw, the songs have audio.
    const bool threw = one.back() != '\n';
    EXPECT_EQ(threw, c.name.find("throws") != std::string::npos) << c.name << ": " << one;
    if (c.name.rfind("song", 0) == 0) {
      EXPECT_NE(one.find("\n1version 1 layer 3"), std::string::npos) << one;
    }
  }
}

TEST(ReadMP3File, AFileThatCannotBeOpenedGivesFalseAndAFreshRecord) {
  TempFile f(songcorpus::Song(1));
  for (const std::string& path : {(f.dir() / "missing.mp3").string(), f.dir().string()}) {
    bool opened = true;
    EXPECT_EQ(OneOpen(path, opened), ThreeCalls(path)) << path;
    EXPECT_FALSE(opened) << path;
  }
}

// The system's file calls, with every read counted: calls and bytes.
struct CountedReads {
  int calls = 0;
  std::int64_t bytes = 0;
  mdlID3::FileSystem fs = mdlID3::SystemFileSystem();

  CountedReads() {
    fs.read = [this, read = fs.read](int fd, void* buffer, std::size_t n, std::int64_t position, std::error_code& error) {
      const std::int64_t got = read(fd, buffer, n, position, error);
      ++calls;
      bytes += std::max<std::int64_t>(got, 0);
      return got;
    };
  }
  CountedReads(const CountedReads&) = delete;  // fs.read points back here
  CountedReads& operator=(const CountedReads&) = delete;
};

// The window under the three reads, over random walks through a file: each span is the
// file's bytes at its place, and a window moved only forward, however its reads overlap,
// brings no byte from the file twice (the frame search starts inside the block the tag
// reader read).
TEST(FileWindow, GivesTheFileBytesAndMovedForwardReadsNoByteTwice) {
  std::mt19937 rng(5);
  Bytes data(20000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  TempFile f(data);
  const auto size = static_cast<std::int64_t>(data.size());
  CountedReads reads;
  for (int round = 0; round < 200; ++round) {
    const bool forward = round % 2 == 0;
    mdlID3::TagFile file(f.path(), mdlID3::TagFile::Access::Read, reads.fs);
    ASSERT_TRUE(file.IsOpen());
    mdlID3::FileWindow window(file, 1 + rng() % 5000);
    reads.bytes = 0;
    std::int64_t position = 0;
    for (int step = 0; step < 30; ++step) {
      position = forward ? position + static_cast<std::int64_t>(rng() % 3000) : static_cast<std::int64_t>(rng() % 21000);
      const std::size_t n = 1 + rng() % 6000;
      const auto got = window.Get(position, n);
      const std::int64_t from = std::min(position, size), to = std::min(position + static_cast<std::int64_t>(n), size);
      ASSERT_EQ(Bytes(got.begin(), got.end()), Bytes(data.begin() + from, data.begin() + to))
          << "round " << round << ", step " << step << ": " << n << " bytes at " << position;
    }
    if (forward) {
      EXPECT_LE(reads.bytes, size) << "round " << round;
    }
  }
}

// What one open of a song reads, as ReadMP3File reads it: behind a small tag the block that
// brought the tag brought the first frame too, so the reads are that block and the ID3v1
// block; a tag with a picture costs one read more for the frame behind it, and the picture
// is not read.
TEST(ReadMP3File, TakesTwoReadsBehindASmallTagAndNeverReadsAPicture) {
  const Bytes audio = mpegfixture::XingStream(Header{}, 10) + songcorpus::Id3v1Block("v1", 17);
  const Bytes text = Frame23("TIT2", Text("Title")) + Frame23("TPE1", Text("Artist"));
  struct Row {
    std::string name;
    Bytes song;
    int reads;
    std::int64_t mostBytes;
  };
  const Row rows[] = {
      {"a small tag", Tag(3, 0, text + Bytes(512, 0)) + audio, 2, 4 * 1024 + 3 + 128},
      {"a tag with a 40 KB picture", Tag(3, 0, text + Frame23("APIC", Bytes(40000, 7))) + audio, 3,
       2 * (4 * 1024 + 3) + 128},
  };
  for (const Row& row : rows) {
    TempFile f(row.song);
    CountedReads reads;
    mdlID3::TagFile file(f.path(), mdlID3::TagFile::Access::Read, reads.fs);
    ASSERT_TRUE(file.IsOpen()) << row.name;
    mdlID3::FileWindow window(file, mdlID3::kFileReadBlock);
    const mdlID3::FileHead head(window);
    mdlID3::ID3Tag v2, v1;
    mdlID3::MP3Info info;
    EXPECT_TRUE(mdlID3::ReadID3v2Tag(file, window, v2)) << row.name;
    EXPECT_TRUE(mdlID3::GetMP3Info(file, window, head, info)) << row.name;
    EXPECT_TRUE(mdlID3::ReadID3v1Tag(file, window, v1)) << row.name;
    EXPECT_EQ(v2.Title, "Title") << row.name;
    EXPECT_EQ(info.Version, "version 1 layer 3") << row.name;
    EXPECT_EQ(reads.calls, row.reads) << row.name;
    EXPECT_LE(reads.bytes, row.mostBytes) << row.name;
  }
}

}  // namespace
