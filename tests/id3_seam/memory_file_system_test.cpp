// The in-memory file system the write harnesses fuzz through (support/memory_file_system.h)
// behaves as the disk does for every write operation: the same library code leaves the same
// bytes and the same answer, with the new file named from the start or unnamed until it is
// whole, the song alone in its folder with its mode, and every descriptor closed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3_seam/seam_cases.h"
#include "support/memory_file_system.h"

namespace {

using namespace id3v2test;
using memfs::MemoryFileSystem;
using testutil::TempFile;

TEST(MemoryFileSystem, EveryWriteLeavesWhatItLeavesOnDisk) {
  for (const bool unnamedFiles : {true, false}) {
    for (const seamtest::SeamCase& c : seamtest::Cases()) {
      SCOPED_TRACE(c.name + (unnamedFiles ? "" : " (named new file)"));
      TempFile disk(c.original);
      std::filesystem::permissions(disk.path(), std::filesystem::perms(0640));
      const bool onDisk = c.write(mdlID3::SystemFileSystem(), disk.path());

      MemoryFileSystem memory(unnamedFiles);
      memory.Put("song.mp3", c.original.data(), c.original.size(), 0640);
      EXPECT_EQ(c.write(memory.Get(), MemoryFileSystem::PathOf("song.mp3")), onDisk);
      // Room cannot be inserted in memory: the same tag then comes through a copy, its
      // padding that of a copy.
      if (c.change == seamtest::Change::Room)
        EXPECT_EQ(RawFramesOf(memory.Bytes("song.mp3")), RawFramesOf(disk.Read()));
      else
        EXPECT_EQ(memory.Bytes("song.mp3"), disk.Read());
      EXPECT_EQ(memory.Names(), std::vector<std::string>{"song.mp3"});
      EXPECT_EQ(memory.ModeOf("song.mp3"), 0640u);
      EXPECT_EQ(memory.OpenDescriptors(), 0u);
    }
  }
}

// What the library relies on beyond the writes' own paths: a file unlinked or renamed over
// stays readable through its descriptor, an exclusive create refuses a name taken, and a
// file without the owner's write bit does not open for writing.
TEST(MemoryFileSystem, KeepsTheSemanticsTheLibraryReliesOn) {
  MemoryFileSystem memory;
  const mdlID3::FileSystem& fs = memory.Get();
  const std::uint8_t old[] = {1, 2, 3}, fresh[] = {9};
  memory.Put("song.mp3", old, sizeof old);
  memory.Put("new", fresh, sizeof fresh);
  std::error_code error;
  const int song = fs.open(AT_FDCWD, MemoryFileSystem::PathOf("song.mp3").c_str(), O_RDONLY, 0, error);
  ASSERT_GE(song, 0);
  const int folder = fs.open(AT_FDCWD, MemoryFileSystem::kFolder, O_RDONLY | O_DIRECTORY, 0, error);
  ASSERT_GE(folder, 0);
  ASSERT_FALSE(fs.rename(folder, "new", folder, "song.mp3"));
  std::uint8_t read[4] = {};
  EXPECT_EQ(fs.read(song, read, sizeof read, 0, error), 3);
  EXPECT_EQ(read[2], 3);
  EXPECT_EQ(memory.Bytes("song.mp3"), std::vector<std::uint8_t>{9});

  EXPECT_LT(fs.open(folder, "song.mp3", O_RDWR | O_CREAT | O_EXCL, 0600, error), 0);
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(fs.write(song, fresh, 1, 0, error), -1);
  EXPECT_EQ(error, std::errc::bad_file_descriptor);

  memory.Put("locked", old, sizeof old, 0444);
  EXPECT_LT(fs.open(folder, "locked", O_RDWR, 0, error), 0);
  EXPECT_EQ(error, std::errc::permission_denied);
  EXPECT_FALSE(fs.close(song));
  EXPECT_FALSE(fs.close(folder));
  EXPECT_EQ(fs.close(song), std::errc::bad_file_descriptor);
  EXPECT_EQ(memory.OpenDescriptors(), 0u);
}

}  // namespace
