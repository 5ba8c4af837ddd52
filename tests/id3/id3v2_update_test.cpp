// Updating the song's own ID3v2 tag: the given frames replace what they stand for, every
// other frame and the audio stay byte for byte, and the new file beside the song never
// outlives a failure.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "id3/io/file_descriptor.h"
#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/file_size_limit.h"
#include "id3/id3v2_fixture.h"
#include "id3/io/replacement_file.h"
#include "support/peak_memory.h"

namespace {

using namespace id3v2test;
using mdlID3::FrameText;
using testutil::TempFile;

const std::vector<FrameText> kProgramFrames = {
    {"TIT2", "New Title"}, {"TPE1", "New Artist"}, {"COMM", "Visit http://rip.example/"}};

// The frame WriteTextFrame lays out for `given`, as it stands in a tag of `version`.
RawFrame Built(const FrameText& given, std::uint8_t version) {
  Bytes bytes(static_cast<std::size_t>(mdlID3::TextFrameSize(given.FrameID, given.Text, version == 4 ? 1 : 0, true)));
  mdlID3::WriteTextFrame(bytes.data(), given.FrameID, given.Text, version == 4 ? 1 : 0);
  return {given.FrameID, bytes[9], Bytes(bytes.begin() + 10, bytes.end())};
}

std::size_t FilesIn(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST(UpdateID3v2Tag, ReplacesTheGivenFramesAndCopiesEveryOtherByteForByte) {
  struct Case {
    const char* name;
    std::uint8_t version;
    std::vector<FrameText> given;
  };
  const Case cases[] = {
      {"2.3, title, artist and comment", 3, kProgramFrames},
      {"2.4, title, artist and comment", 4, kProgramFrames},
      {"2.3, the comment alone", 3, {kProgramFrames[2]}},
      {"2.4, the comment alone", 4, {kProgramFrames[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes own = SongsOwnTag(c.version);
    const Bytes audio = Audio(50000, 7) + B("TAG") + Bytes(125, 'v');
    TempFile f(own + audio);

    ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), c.given));

    // Each given frame stands where the one it replaces stood; the rest are the old ones.
    std::vector<RawFrame> expected = RawFramesOf(own);
    for (const FrameText& given : c.given) {
      const auto old = std::find_if(expected.begin(), expected.end(), [&](const RawFrame& frame) {
        return frame.id == given.FrameID && (given.FrameID != "COMM" || frame.body[1] == 'e');
      });
      ASSERT_NE(old, expected.end());
      *old = Built(given, c.version);
    }
    const Bytes now = f.Read();
    EXPECT_EQ(now[3], c.version);
    EXPECT_EQ(RawFramesOf(now), expected);
    ASSERT_GE(now.size(), audio.size());
    EXPECT_EQ(Bytes(now.end() - static_cast<long>(audio.size()), now.end()), audio);
    EXPECT_EQ(now.size(), TagLength(now) + audio.size());
    EXPECT_EQ(FilesIn(f.dir()), 1u);
  }
}

// The comment this program writes (language "eng", no description) replaces the old one
// whatever encoding that was written in; one in another language or with a description is
// another comment.
TEST(UpdateID3v2Tag, ACommentIsTheSameCommentByLanguageAndDescription) {
  const Bytes utf16Empty = Bytes{1} + B("eng") + Bytes{0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'o', 0, 'l', 0, 'd', 0};
  const Bytes described = Bytes{0} + B("eng") + B("lyrics") + Bytes{0} + B("la la");
  const Bytes french = Comment("fra", "bonjour");
  TempFile f(Tag(3, 0, Frame23("COMM", french) + Frame23("COMM", utf16Empty) + Frame23("COMM", described) +
                           Frame23("COMM", Comment("eng", "a duplicate"))) +
             Audio(100, 3));

  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {kProgramFrames[2]}));

  EXPECT_EQ(RawFramesOf(f.Read()), (std::vector<RawFrame>{{"COMM", 0, french},
                                                          Built(kProgramFrames[2], 3),
                                                          {"COMM", 0, described}}));
}

TEST(UpdateID3v2Tag, ASongWithoutATagGetsAVersion23Tag) {
  const Bytes audio = Audio(70000, 11);
  TempFile f(audio);
  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), kProgramFrames));
  const Bytes now = f.Read();
  EXPECT_EQ(Bytes(now.begin(), now.begin() + 5), (B("ID3") + Bytes{3, 0}));
  EXPECT_EQ(RawFramesOf(now), (std::vector<RawFrame>{Built(kProgramFrames[0], 3), Built(kProgramFrames[1], 3),
                                                     Built(kProgramFrames[2], 3)}));
  EXPECT_EQ(Bytes(now.begin() + static_cast<long>(TagLength(now)), now.end()), audio);
  // A blank text gives no frame: the tag keeps what it has.
  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", "  "}}));
  EXPECT_EQ(f.Read(), now);
}

// Whether the folder's file system shifts a file's blocks to make room at its start, tried
// on a scratch file of its own.
bool CanInsertRoomIn(const std::string& dir) {
#ifdef ID3_PORTABLE_POSIX_LAYER
  (void)dir;
  return false;  // the portable file layer has no call that inserts room: it copies
#else
  const std::string scratch = dir + "/probe";
  const auto probe = mdlID3::FileDescriptor::Open(mdlID3::SystemFileSystem(), scratch, O_RDWR | O_CREAT | O_EXCL, 0600);
  const Bytes bytes(3 * 65536, 1);
  const bool can = probe.Write(bytes.data(), bytes.size()) &&
                   ::fallocate(probe.Get(), FALLOC_FL_INSERT_RANGE, 0, 65536) == 0;
  ::unlink(scratch.c_str());
  return can;
#endif
}

// Where the file system can insert room at a file's start, a song without a tag gets its tag
// there: the same file (no copy beside it renamed over it), a tag of whole blocks, the audio
// untouched. Elsewhere the copy stands in, with the same tag and audio.
TEST(UpdateID3v2Tag, ASongWithoutATagGetsItsTagInRoomInsertedWhereTheFileSystemAllows) {
  const Bytes audio = Audio(300000, 23);
  TempFile f(audio);
  const bool canInsert = CanInsertRoomIn(f.dir());
  struct stat before {}, after {};
  ASSERT_EQ(::stat(f.path().c_str(), &before), 0);
  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), kProgramFrames));
  ASSERT_EQ(::stat(f.path().c_str(), &after), 0);
  const Bytes now = f.Read();
  EXPECT_EQ(RawFramesOf(now), (std::vector<RawFrame>{Built(kProgramFrames[0], 3), Built(kProgramFrames[1], 3),
                                                     Built(kProgramFrames[2], 3)}));
  EXPECT_EQ(Bytes(now.begin() + static_cast<long>(TagLength(now)), now.end()), audio);
  EXPECT_EQ(FilesIn(f.dir()), 1u);
  if (canInsert) {
    EXPECT_EQ(after.st_ino, before.st_ino) << "the song was copied, though room could be inserted";
    EXPECT_EQ(TagLength(now) % static_cast<std::size_t>(after.st_blksize), 0u);
  } else {
    EXPECT_NE(after.st_ino, before.st_ino);
  }
}

// The given frames are built by the writer's own rule, so a title beyond Latin-1 reads back
// whole from a 2.3 tag and from a 2.4 tag.
TEST(UpdateID3v2Tag, TextBeyondLatin1ReadsBackWhole) {
  const std::string title = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xE2\x82\xAC";
  for (const std::uint8_t version : {3, 4}) {
    SCOPED_TRACE(int{version});
    TempFile f(Tag(version, 0, Frame23("TALB", Text("Lost Album"))) + Audio(500, 29));
    ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", title}}));
    mdlID3::ID3Tag tag;
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), tag));
    EXPECT_EQ(tag.Title, title);
    EXPECT_EQ(tag.Album, "Lost Album");
  }
}

// A version-2.2 tag becomes 2.3 through the library's frame upgrade; what has no 2.3 form
// (the encrypted meta frame, a three-letter identifier the upgrade does not know) is gone.
TEST(UpdateID3v2Tag, AVersion22TagIsUpgradedTo23) {
  const Bytes picture = Bytes{0} + B("PNG") + Bytes{3} + B("cover") + Bytes{0} + Bytes(500, 0x5A);
  const Bytes audio = Audio(4000, 5);
  const Bytes frames = Frame22("TT2", Text("Old")) + Frame22("TAL", Text("Lost Album")) +
                       Frame22("COM", Comment("eng", "old")) + Frame22("PIC", picture) +
                       Frame22("TCP", Text("1")) + Frame22("TYE", Text("1999"));
  TempFile f(Tag(2, 0, frames) + audio);

  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), kProgramFrames));

  const Bytes now = f.Read();
  EXPECT_EQ(now[3], 3);
  std::vector<std::string> ids;
  for (const RawFrame& frame : RawFramesOf(now)) ids.push_back(frame.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"TIT2", "TALB", "COMM", "APIC", "TCMP", "TYER", "TPE1"}));
  EXPECT_EQ(RawFramesOf(now)[1].body, Text("Lost Album"));
  EXPECT_EQ(RawFramesOf(now)[3].body, (Bytes{0} + B("image/png") + Bytes{0, 3} + B("cover") + Bytes{0} + Bytes(500, 0x5A)));
  EXPECT_EQ(Bytes(now.end() - static_cast<long>(audio.size()), now.end()), audio);

  // A frame without a version-2.3 form would be lost: the song stays as it is.
  for (const Bytes& lost : {Frame22("CRM", B("owner") + Bytes{0} + B("x")), Frame22("XYZ", B("??"))}) {
    const Bytes song = Tag(2, 0, frames + lost) + audio;
    f.Write(song);
    EXPECT_FALSE(mdlID3::UpdateID3v2Tag(f.path(), kProgramFrames));
    EXPECT_EQ(f.Read(), song);
  }
}

// Header forms the new tag does not write again: the frames behind them are still found,
// still read back, and the new tag is plain.
TEST(UpdateID3v2Tag, ExtendedHeadersFootersAndUnsynchronisedTags) {
  struct Case {
    const char* name;
    Bytes tag;
  };
  // "Lost \xFF\xE0 Album": fourteen bytes, stored with a zero behind the 0xFF.
  const Bytes stored = Text("Lost ") + Bytes{0xFF, 0x00, 0xE0} + B(" Album");
  const Bytes unsynced23 = B("TALB") + Plain32(14) + Bytes{0, 0} + stored;
  const Case cases[] = {
      {"2.3 extended header", Tag(3, 0x40, Plain32(6) + Bytes{0, 0} + Plain32(0) + Frame23("TALB", Text("Lost Album")))},
      {"2.4 extended header", Tag(4, 0x40, Syncsafe32(6) + Bytes{1, 0} + Frame24("TALB", Text("Lost Album")))},
      {"2.4 footer", TagWithFooter(Frame24("TALB", Text("Lost Album")))},
      {"2.3 unsynchronised", Tag(3, 0x80, unsynced23 + Zeros(10))},
      {"2.4 unsynchronised", Tag(4, 0x80, Frame24("TALB", stored) + Zeros(10))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes audio = Audio(3000, 9);
    TempFile f(c.tag + audio);

    ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {kProgramFrames[0]}));

    const Bytes now = f.Read();
    EXPECT_EQ(now[5] & 0xD0, 0);  // no unsynchronisation, extended header or footer
    mdlID3::ID3Tag tag;
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), tag));
    EXPECT_EQ(tag.Album.substr(0, 5), "Lost ");
    EXPECT_EQ(tag.Album.substr(tag.Album.size() - 6), " Album");
    EXPECT_EQ(tag.Title, "New Title");
    EXPECT_EQ(Bytes(now.begin() + static_cast<long>(TagLength(now)), now.end()), audio);
  }
}

TEST(UpdateID3v2Tag, TheTagKeepsItsSizeWhenTheFramesFitAndGrowsWithPaddingOtherwise) {
  const Bytes audio = Audio(5000, 13);
  TempFile roomy(Tag(3, 0, Frame23("TIT2", Text("Old")) + Zeros(2000)) + audio);
  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(roomy.path(), kProgramFrames));
  EXPECT_EQ(TagLength(roomy.Read()), 2000u + 10 + 10 + 4);

  TempFile tight(Tag(3, 0, Frame23("TIT2", Text("Old"))) + audio);
  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(tight.path(), {{"TIT2", std::string(3000, 't')}}));
  const Bytes now = tight.Read();
  EXPECT_GE(TagLength(now), 10u + 10 + 3002 + 1024);
  EXPECT_EQ(Bytes(now.begin() + static_cast<long>(TagLength(now)), now.end()), audio);
}

// A write that fails part-way (the disk is full, here a file-size limit) leaves the song as
// it was and nothing beside it.
TEST(UpdateID3v2Tag, AFailedWriteLeavesTheSongAsItWasAndNothingBesideIt) {
  // With a tag, copied to a new file; without, where the room inserted at the start is
  // taken out again when the tag cannot be written into it (an inserted range does not
  // count against the limit, so only limits below the tag's size make that write fail).
  const Bytes tagged = SongsOwnTag(3) + Audio(300000, 17), bare = Audio(300000, 17);
  const std::vector<std::pair<Bytes, rlim_t>> rows = {
      {tagged, 5}, {tagged, 100000}, {tagged, tagged.size()}, {bare, 5}, {bare, 4000}};
  for (const auto& [original, limit] : rows) {
    SCOPED_TRACE(testing::Message() << limit << " of " << original.size());
    TempFile f(original);
    const std::string path = f.path();
    EXPECT_EQ(WithFileSizeLimit(limit, [&] { return mdlID3::UpdateID3v2Tag(path, {{"TIT2", std::string(9000, 'x')}}); }), 1);
    EXPECT_EQ(f.Read(), original);
    EXPECT_EQ(FilesIn(f.dir()), 1u);
  }
  EXPECT_FALSE(mdlID3::UpdateID3v2Tag("/nonexistent-folder/song.mp3", kProgramFrames));
}

// Frames that are all blank put nothing into the tag: the song is not touched at all, not
// even rewritten with the same bytes, and the call succeeds.
TEST(UpdateID3v2Tag, BlankFramesLeaveTheSongUntouched) {
  for (const Bytes& song : {Audio(9000, 5), SongsOwnTag(3) + Audio(9000, 5)}) {
    TempFile f(song);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(f.path().c_str(), &before), 0);
    EXPECT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", ""}, {"TPE1", "   "}, {"COMM", ""}}));
    EXPECT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {}));
    ASSERT_EQ(::stat(f.path().c_str(), &after), 0);
    EXPECT_EQ(f.Read(), song);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }
}

// The song is copied through a block, never held whole: a 64 MiB song whose tag must grow
// raises the peak memory by a few MiB at most.
TEST(UpdateID3v2Tag, A64MiBSongCostsABlockOfMemory) {
  TempFile f(Tag(3, 0, Frame23("TALB", Text("Lost Album"))));
  const std::int64_t songSize = std::int64_t{64} << 20;
  {
    const auto out = mdlID3::FileDescriptor::Open(mdlID3::SystemFileSystem(), f.path(), O_WRONLY | O_APPEND);
    const Bytes block = Audio(1 << 20, 19);
    for (std::int64_t done = 0; done < songSize; done += static_cast<std::int64_t>(block.size()))
      ASSERT_TRUE(out.Write(block.data(), block.size()));
  }
  const auto before = f.Size();
  TestSupport::PeakMemoryGrowth peak;
  if (!peak.Start()) GTEST_SKIP() << "this system cannot reset the peak of resident memory";

  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", std::string(5000, 't')}}));

  EXPECT_LT(peak.Bytes(), std::int64_t{4} << 20);
  EXPECT_GT(f.Size(), before);
}

// ---- the new file's owner -------------------------------------------------------------

TEST(ReplacementFile, AnExceptionAfterTheNewFileWasMadeLeavesTheSongAsItWas) {
  for (const mode_t mode : {mode_t{0644}, mode_t{0640}}) {
    SCOPED_TRACE(mode);
    const Bytes song = Audio(20000, 23);
    TempFile f(song);
    ASSERT_EQ(::chmod(f.path().c_str(), mode), 0);
    const auto songFile = mdlID3::FileDescriptor::Open(mdlID3::SystemFileSystem(), f.path(), O_RDWR);
    EXPECT_THROW(
        {
          mdlID3::ReplacementFile file(f.path(), songFile);
          ASSERT_TRUE(file.IsOpen());
          ASSERT_TRUE(file.File().Write("half a song", 11));
          throw std::runtime_error("a failed allocation, say");
        },
        std::runtime_error);
    EXPECT_EQ(f.Read(), song);
    struct stat st {};
    ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(FilesIn(f.dir()), 1u);
  }
}

TEST(ReplacementFile, CommitPutsTheNewFileInPlaceWithTheSongsMode) {
  TempFile f(B("old song"));
  ASSERT_EQ(::chmod(f.path().c_str(), 0640), 0);
  {
    const auto songFile = mdlID3::FileDescriptor::Open(mdlID3::SystemFileSystem(), f.path(), O_RDWR);
    mdlID3::ReplacementFile file(f.path(), songFile);
    ASSERT_TRUE(file.File().Write("new song", 8));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(f.Read(), B("new song"));
  struct stat st {};
  ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FilesIn(f.dir()), 1u);
  // A target that is no regular file gets no new file beside it.
  const auto folder = mdlID3::FileDescriptor::Open(mdlID3::SystemFileSystem(), f.dir().string(), O_RDONLY | O_DIRECTORY);
  EXPECT_FALSE(mdlID3::ReplacementFile(f.dir().string(), folder).IsOpen());
}

TEST(FileDescriptor, AMovedDescriptorIsClosedOnceByItsLastOwner) {
  TempFile f(B("bytes"));
  int fd = -1;
  {
    mdlID3::FileDescriptor first = mdlID3::FileDescriptor::Open(mdlID3::SystemFileSystem(), f.path(), O_RDONLY);
    fd = first.Get();
    ASSERT_GE(fd, 0);
    mdlID3::FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    mdlID3::FileDescriptor third;
    third = std::move(second);
    char out[8] = {};
    EXPECT_EQ(third.ReadAt(1, out, sizeof out), 4);  // short at the end of the file
    EXPECT_EQ(std::string(out, 4), "ytes");
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
