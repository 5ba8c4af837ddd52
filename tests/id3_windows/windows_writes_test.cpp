// The tag library's writes on Windows, through its public calls and its Windows file layer:
// a song name beyond ASCII, the read-only attribute, a song a player holds open.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3_windows/test_folder.h"

namespace {

namespace fs = std::filesystem;
using windowstest::Utf8;
using id3v2test::Audio;
using testutil::Bytes;

Bytes Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << Utf8(path);
}

bool ReadOnly(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

mdlID3::ID3Tag TagOf(const std::string& title, std::size_t commentLength = 0) {
  mdlID3::ID3Tag tag;
  mdlID3::ClearTag(tag);
  tag.Title = title;
  tag.Artist = "Bj\xC3\xB6rk";
  tag.Comment = std::string(commentLength, 'c');
  return tag;
}

// The names in the folder besides `keep`: what a write left behind.
std::vector<std::string> Others(const fs::path& dir, const fs::path& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != keep.filename()) names.push_back(Utf8(entry.path().filename()));
  return names;
}

using WindowsWrites = windowstest::TestFolder;

// A song whose name has letters beyond ASCII, given to the library in UTF-8: a tag written in
// place, one that outgrows its space (a new file renamed over the song), the song read back
// and its tag removed, the audio the same bytes throughout and nothing left beside it.
TEST_F(WindowsWrites, ASongNamedBeyondAsciiIsWrittenAndReadBack) {
  const fs::path song = dir_ / L"Bj\u00F6rk \u2013 J\u00F3ga \u6771\u4EAC.mp3";
  const std::string path = Utf8(song);
  const Bytes audio = Audio(64 * 1024, 7);
  Put(song, audio);

  struct Step {
    const char* what;
    std::size_t commentLength;
  } steps[] = {{"a first tag", 0}, {"a tag that fits the old one's space", 10}, {"a tag that outgrows it", 40000}};
  for (const Step& step : steps) {
    const mdlID3::ID3Tag written = TagOf("J\xC3\xB3ga \xE6\x9D\xB1\xE4\xBA\xAC", step.commentLength);
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(path, written, 1, false, false)) << step.what;
    mdlID3::ID3Tag read;
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(path, read)) << step.what;
    id3v2test::ExpectSameTag(read, written);
    const Bytes now = Contents(song);
    ASSERT_GE(now.size(), audio.size()) << step.what;
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), now.end() - static_cast<long>(audio.size()))) << step.what;
    EXPECT_EQ(Others(dir_, song), std::vector<std::string>{}) << step.what;
  }
  ASSERT_TRUE(mdlID3::RemoveID3v2Tag(path, false));
  EXPECT_EQ(Contents(song), audio);
  mdlID3::MP3File file;
  EXPECT_TRUE(mdlID3::ReadMP3File(path, file));
  EXPECT_FALSE(file.HasID3v2);
}

// A song with a tag that has room to spare, its audio, and the read-only attribute when asked.
Bytes MakeSong(const fs::path& song, bool readOnly) {
  const Bytes audio = Audio(32 * 1024, 3);
  Put(song, audio);
  EXPECT_TRUE(mdlID3::WriteID3v2Tag(Utf8(song), TagOf("Old", 200), 1, false, false));
  if (readOnly) {
    EXPECT_TRUE(SetFileAttributesW(song.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  return Contents(song);
}

std::error_code Failed() { return std::make_error_code(std::errc::io_error); }

// The read-only attribute: a write not asked to clear it is refused; one asked to clears it
// through the open song, and puts it back when the write then fails, in place or through a
// new file, with the song as it was.
TEST_F(WindowsWrites, TheReadOnlyAttributeIsClearedOnlyWhenAskedAndPutBackWhenTheWriteFails) {
  enum class Fault { None, Write, Rename };
  struct Case {
    const char* what;
    bool clear;
    Fault fault;
    std::size_t commentLength;  // 0 fits in place; 5000 needs a new file
    bool written;
  } cases[] = {
      {"not asked to clear it", false, Fault::None, 0, false},
      {"asked, in place", true, Fault::None, 0, true},
      {"asked, through a new file", true, Fault::None, 5000, true},
      {"asked, the write in place fails", true, Fault::Write, 0, false},
      {"asked, the rename of the new file fails", true, Fault::Rename, 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path song = dir_ / "song.mp3";
    SetFileAttributesW(song.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove(song);
    const Bytes before = MakeSong(song, true);
    mdlID3::FileSystem files = mdlID3::WindowsFileCalls();
    if (c.fault == Fault::Write)
      files.write = [](int, const void*, std::size_t, std::int64_t, std::error_code& error) -> std::int64_t {
        error = Failed();
        return -1;
      };
    if (c.fault == Fault::Rename) files.rename = [](int, const char*, int, const char*) { return Failed(); };
    const mdlID3::ID3Tag tag = TagOf("New", c.commentLength);
    EXPECT_EQ(mdlID3::WriteID3v2Tag(files, Utf8(song), tag, 1, false, c.clear), c.written);
    if (c.written) {
      mdlID3::ID3Tag read;
      EXPECT_TRUE(mdlID3::ReadID3v2Tag(Utf8(song), read));
      EXPECT_EQ(read.Title, "New");
      EXPECT_FALSE(ReadOnly(song));
    } else {
      EXPECT_EQ(Contents(song), before);
      EXPECT_TRUE(ReadOnly(song));
    }
    EXPECT_EQ(Others(dir_, song), std::vector<std::string>{});
  }
}

// A player holds the song open for reading while it is tagged. A change in place goes through
// when the player shares writing, as the C library's fopen does; a replacement never does
// while the song is open: Windows replaces no open file, whatever its sharing. What is refused
// leaves the song as it was, readable through the player's handle, and goes through once the
// player lets go.
TEST_F(WindowsWrites, ASongAPlayerHoldsOpenIsChangedInPlaceOrRefusedUnchanged) {
  struct Case {
    const char* what;
    DWORD share;
    std::size_t commentLength;
    bool written;
  } cases[] = {
      {"in place, the player shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, 0, true},
      {"in place, the player shares reading alone", FILE_SHARE_READ, 0, false},
      {"a new file, the player shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, 5000, false},
      {"a new file, the player shares all", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path song = dir_ / "song.mp3";
    fs::remove(song);
    const Bytes before = MakeSong(song, false);
    const HANDLE player =
        CreateFileW(song.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(player, INVALID_HANDLE_VALUE);
    const mdlID3::ID3Tag tag = TagOf("New", c.commentLength);
    EXPECT_EQ(mdlID3::WriteID3v2Tag(Utf8(song), tag, 1, false, false), c.written);
    EXPECT_EQ(Others(dir_, song), std::vector<std::string>{});
    char head[3] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(player, head, sizeof head, &got, nullptr));
    EXPECT_EQ(std::string(head, got), "ID3");
    CloseHandle(player);
    if (!c.written) {
      EXPECT_EQ(Contents(song), before);
      EXPECT_TRUE(mdlID3::WriteID3v2Tag(Utf8(song), tag, 1, false, false));
    }
    mdlID3::ID3Tag read;
    EXPECT_TRUE(mdlID3::ReadID3v2Tag(Utf8(song), read));
    EXPECT_EQ(read.Title, "New");
  }
}

// Threads on different songs share the layer's one table of handles: each gets what a lone
// call gets, through writes in place and replacements that set handles aside.
TEST_F(WindowsWrites, ThreadsOnDifferentSongsEachGetTheirOwnResults) {
  constexpr int kThreads = 4;
  constexpr int kSongs = 3;
  std::vector<Bytes> audio;
  for (int i = 0; i < kThreads * kSongs; ++i) {
    audio.push_back(Audio(16 * 1024, static_cast<std::uint32_t>(i)));
    Put(dir_ / ("song" + std::to_string(i) + ".mp3"), audio.back());
  }
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < kSongs; ++k) {
          const int i = t * kSongs + k;
          const fs::path song = dir_ / ("song" + std::to_string(i) + ".mp3");
          const std::string title = "Song " + std::to_string(i) + " round " + std::to_string(round);
          mdlID3::ID3Tag read;
          // Round 1 outgrows the first tag's space: a new file; the others fit in place.
          if (!mdlID3::WriteID3v2Tag(Utf8(song), TagOf(title, round == 1 ? 3000 : 0), 1, false, false) ||
              !mdlID3::ReadID3v2Tag(Utf8(song), read) || read.Title != title) {
            failures[static_cast<std::size_t>(t)] += title + "; ";
            continue;
          }
          const Bytes now = Contents(song);
          const Bytes& expected = audio[static_cast<std::size_t>(i)];
          if (now.size() < expected.size() || !std::equal(expected.begin(), expected.end(),
                                                          now.end() - static_cast<long>(expected.size())))
            failures[static_cast<std::size_t>(t)] += title + " (audio); ";
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
