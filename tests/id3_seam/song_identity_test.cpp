// The song a write renames over is the song it read, and the read-only mark it cleared for
// a write that then fails is put back: faults placed between two calls through the seam.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3_seam/fault_file_system.h"

namespace {

using namespace id3v2test;
using seamtest::FaultyFileSystem;
using seamtest::Plan;
using testutil::TempFile;

Bytes Song() { return Tag(3, 0, Frame23("TIT2", Text("Old")) + Zeros(100)) + Audio(700 * 1024, 51); }

mdlID3::ID3Tag Grown() {
  mdlID3::ID3Tag tag;
  tag.Comment = std::string(3000, 'c');
  return tag;
}

std::size_t FilesIn(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Another file takes the song's name while the audio is copied (a program saving over
// it, a user's move): the write must not put the copy of the old song over it.
TEST(SongIdentity, ASongReplacedDuringTheCopyIsNotOverwritten) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named new file" : "unnamed new file");
    long reads = 0;
    {
      TempFile probe(Song());
      Plan plan;
      plan.noUnnamedFiles = named;
      plan.beforeRead = [&](long before) { reads = before + 1; };
      FaultyFileSystem fs(plan);
      ASSERT_TRUE(mdlID3::WriteID3v2Tag(fs.Get(), probe.path(), Grown(), 0, false, false));
    }
    ASSERT_GE(reads, 3) << "the copy took fewer reads than the test needs";

    for (const long swapAt : {reads - 2, reads - 1}) {
      SCOPED_TRACE(swapAt);
      TempFile f(Song());
      const Bytes other = Audio(5000, 52);
      const std::string otherPath = (f.dir() / "other.mp3").string();
      Plan plan;
      plan.noUnnamedFiles = named;
      plan.beforeRead = [&](long before) {
        if (before != swapAt) return;
        std::ofstream(otherPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
        ASSERT_EQ(std::rename(otherPath.c_str(), f.path().c_str()), 0);
      };
      FaultyFileSystem fs(plan);
      EXPECT_FALSE(mdlID3::WriteID3v2Tag(fs.Get(), f.path(), Grown(), 0, false, false));
      EXPECT_EQ(f.Read(), other);
      EXPECT_EQ(FilesIn(f.dir()), 1u) << "the new file was left beside the song";
    }
  }
}

// A read-only song written on request: the mark is cleared for the write, stays cleared
// when the write goes through, and is put back when it fails, in place or through a copy.
TEST(SongIdentity, TheReadOnlyMarkIsPutBackWhenTheWriteFails) {
  namespace fs = std::filesystem;
  for (const bool fails : {false, true}) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(fails ? "failing" : "going through") + (inPlace ? ", in place" : ", by a copy"));
      TempFile f(Song());
      fs::permissions(f.path(), fs::perms::owner_read | fs::perms::group_read);
      Plan plan;
      if (fails) {
        plan.fault = seamtest::Fault::Fail;
        plan.at = 1;
        plan.only = "write";
      }
      FaultyFileSystem faulty(plan);
      mdlID3::ID3Tag tag = Grown();
      if (inPlace) {
        tag = mdlID3::ID3Tag();
        tag.Title = "New";
      }
      EXPECT_EQ(mdlID3::WriteID3v2Tag(faulty.Get(), f.path(), tag, 0, false, true), !fails);
      EXPECT_EQ(fs::status(f.path()).permissions(),
                fails ? fs::perms::owner_read | fs::perms::group_read
                      : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      if (fails) { EXPECT_EQ(f.Read(), Song()); }
    }
  }
}

}  // namespace
