// A failed write says why: the system's error as it came, or a cause of the library's own,
// each with a message a user can read; a failure the write recovered from is never given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3/write_cause.h"
#include "id3_seam/fault_file_system.h"

namespace {

using namespace id3v2test;
using seamtest::Fault;
using seamtest::FaultyFileSystem;
using seamtest::Plan;
using testutil::TempFile;

// A song whose tag the record below outgrows, so that the write goes through a new file.
const Bytes kSong = Tag(3, 0, Frame23("TIT2", Text("Old")) + Zeros(100)) + Audio(300 * 1024, 61);
const mdlID3::ID3Tag kGrown = [] {
  mdlID3::ID3Tag tag;
  tag.Comment = std::string(3000, 'c');
  return tag;
}();

TEST(WriteCause, EachFailureGivesItsCauseAndMessage) {
  struct Row {
    const char* name;
    Bytes song;
    Plan plan;
    std::function<void(const std::string& path)> meanwhile;  // done before the 3rd read
    std::error_code cause;
    const char* message;
  };
  Plan fullDisk;
  fullDisk.fault = Fault::Fail;
  fullDisk.only = "write";
  fullDisk.at = 1;
  fullDisk.error = std::errc::no_space_on_device;
  Plan fullDiskNamed = fullDisk;  // the unnamed file refused first, and passed over
  fullDiskNamed.noUnnamedFiles = true;
  Plan named;
  named.noUnnamedFiles = true;
  const Bytes other = Audio(4000, 62);
  const auto swap = [&other](const std::string& path) {
    const std::string otherPath = path + ".other";
    std::ofstream(otherPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
    ASSERT_EQ(std::rename(otherPath.c_str(), path.c_str()), 0);
  };
  const Bytes version5 = Tag(5, 0, Frame24("TIT2", Text("x"))) + Audio(2000, 63);
  const Bytes pastEnd = Tag(3, 0, Frame23("TIT2", Text("x")) + B("TXXX") + Plain32(900) + Bytes{0, 0, 0}) +
                        Audio(2000, 64);
  const Row rows[] = {
      {"disk full", kSong, fullDisk, nullptr, std::make_error_code(std::errc::no_space_on_device), "No space left on device"},
      {"disk full, named new file", kSong, fullDiskNamed, nullptr, std::make_error_code(std::errc::no_space_on_device),
       "No space left on device"},
      {"song swapped", kSong, named, swap, mdlID3::WriteError::SongReplaced,
       "the song was replaced or moved meanwhile"},
      {"unknown version", version5, {}, nullptr, mdlID3::WriteError::FrameNotCarried,
       "a frame of the old tag cannot be carried into the new one"},
      {"frame past the end", pastEnd, {}, nullptr, mdlID3::WriteError::FrameNotCarried,
       "a frame of the old tag cannot be carried into the new one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFile f(row.song);
    Plan plan = row.plan;
    if (row.meanwhile)
      plan.beforeRead = [&](long before) {
        if (before == 2) row.meanwhile(f.path());
      };
    FaultyFileSystem fs(plan);
    std::error_code error = std::make_error_code(std::errc::interrupted);
    EXPECT_FALSE(mdlID3::WithCause(fs.Get(), error, [&](const mdlID3::FileSystem& calls) {
      return mdlID3::WriteID3v2Tag(calls, f.path(), kGrown, 0, false, false);
    }));
    EXPECT_EQ(error, row.cause);
    EXPECT_EQ(error.message(), row.message);
  }
}

// The forms of id3.h: a write that goes through clears the error; one refused says why.
TEST(WriteCause, ThePublicFormsClearOrFillTheError) {
  TempFile f(kSong);
  std::error_code error = std::make_error_code(std::errc::io_error);
  EXPECT_TRUE(mdlID3::WriteID3v2Tag(f.path(), kGrown, 1, false, false, error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(mdlID3::RemoveID3v1Tag(f.path(), false, error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(mdlID3::WriteID3v1Tag(f.dir().string(), kGrown, false, error));
  EXPECT_EQ(error, std::errc::is_a_directory);
  const std::string pipe = (f.dir() / "pipe.mp3").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(mdlID3::WriteID3v2Tag(pipe, kGrown, 0, false, false, error));
  EXPECT_EQ(error, mdlID3::WriteError::NotARegularFile);
  EXPECT_EQ(error.message(), "not a regular file");
  EXPECT_FALSE(mdlID3::UpdateID3v2Tag((f.dir() / "missing.mp3").string(), {{"TIT2", "x"}}, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_STREQ(error.category().name(), "generic");
  EXPECT_FALSE(mdlID3::RemoveID3v2Tag((f.dir() / "missing.mp3").string(), false, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
