// The ID3v1 block at the end of a file: reading, writing in place or appended, removing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "id3/id3.h"
#include "id3/temp_file.h"
#include "support/unprivileged.h"

namespace {

using testutil::B;
using testutil::operator+;
using testutil::Bytes;
using testutil::TempFile;

// A 128-byte block with the given signature and fields (widths as the format has them).
Bytes Block(const std::string& signature = "TAG", const std::string& title = "",
            const std::string& comment = "", std::uint8_t b125 = 0, std::uint8_t b126 = 0,
            std::uint8_t genre = 255) {
  // The block starts zeroed, so unset fields and terminators are 0. The signature fills bytes
  // 0..2, the title 30 bytes from 3, and the comment 30 bytes from 97. Byte 125 is the marker and
  // 126 the track when 125 is 0, and 127 is the genre, where 255 means none.
  Bytes block(128, 0);
  std::memcpy(block.data(), signature.data(), std::min<std::size_t>(3, signature.size()));
  std::memcpy(block.data() + 3, title.data(), std::min<std::size_t>(30, title.size()));
  std::memcpy(block.data() + 97, comment.data(), std::min<std::size_t>(30, comment.size()));
  block[125] = b125;
  block[126] = b126;
  block[127] = genre;
  return block;
}

// A file shorter than a block yields an empty result, so the comparison fails instead of reading
// before the start.
Bytes LastBlock(const TempFile& f) {
  const Bytes all = f.Read();
  return all.size() < 128 ? Bytes{} : Bytes(all.end() - 128, all.end());
}

// Every case starts from a fresh file. A file under 128 bytes cannot hold a block, so read and
// remove fail there but write appends (127 + 128 = 255). Only an upper-case "TAG" marks a block,
// so a "tag" block counts as audio: write appends (1000 + 128 = 1128) and remove succeeds without
// change.
TEST(ID3v1, FileSizesAfterEachOperation) {
  enum Op { Read, Write, Remove };
  struct Case {
    const char* name;
    Bytes content;
    Op op;
    bool result;
    std::uintmax_t size;
  };
  // 872 + 128 = 1000, so files that carry a block end at 1000 bytes.
  const Bytes audio872(872, 0x55);
  const Case cases[] = {
      {"127 bytes, read", Bytes(127, 0), Read, false, 127},
      {"127 bytes, remove", Bytes(127, 0), Remove, false, 127},
      {"127 bytes, write appends", Bytes(127, 0), Write, true, 255},
      {"empty file, write appends", Bytes{}, Write, true, 128},
      {"block present, write in place", audio872 + Block(), Write, true, 1000},
      {"block present, remove", audio872 + Block(), Remove, true, 872},
      {"block alone, remove", Block(), Remove, true, 0},
      {"no block, write appends", Bytes(1000, 0x55), Write, true, 1128},
      {"no block, remove", Bytes(1000, 0x55), Remove, true, 1000},
      {"no block, read", Bytes(1000, 0x55), Read, false, 1000},
      {"lower-case signature, write appends", audio872 + Block("tag"), Write, true, 1128},
      {"lower-case signature, remove", audio872 + Block("tag"), Remove, true, 1000},
  };
  for (const Case& c : cases) {
    TempFile f(c.content);
    mdlID3::ID3Tag tag;
    tag.Title = "T";
    bool result = false;
    switch (c.op) {
      case Read: result = mdlID3::ReadID3v1Tag(f.path(), tag); break;
      case Write: result = mdlID3::WriteID3v1Tag(f.path(), tag, false); break;
      case Remove: result = mdlID3::RemoveID3v1Tag(f.path(), false); break;
    }
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(f.Size(), c.size) << c.name;
    // Whether appended or rewritten in place, the last block must hold title "T" and nothing else,
    // with genre 255.
    if (c.op == Write) {
      EXPECT_EQ(LastBlock(f), Block("TAG", "T")) << c.name;
    }
  }
}

// The folder exists but the file does not. Every call must fail without touching the record or
// creating the file, even with the read-only flag set.
TEST(ID3v1, MissingFileFailsAndLeavesRecordAlone) {
  TempFile f;
  const std::string missing = (f.dir() / "none.mp3").string();
  mdlID3::ID3Tag tag;
  tag.Title = "keep";
  EXPECT_FALSE(mdlID3::ReadID3v1Tag(missing, tag));
  EXPECT_FALSE(mdlID3::WriteID3v1Tag(missing, tag, true));
  EXPECT_FALSE(mdlID3::RemoveID3v1Tag(missing, true));
  EXPECT_EQ(tag.Title, "keep");
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(mdlID3::ReadID3v1Tag(f.dir().string(), tag));  // a folder is no file
}

TEST(ID3v1, CompletionReportRecordGivesExactBlock) {
  TempFile f(Bytes(500, 0x11));
  mdlID3::ID3Tag tag;
  tag.Title = "Song";
  tag.Artist = "Singer";
  tag.Comment = "Saved by the program";
  ASSERT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, true));
  // The artist field starts right after the 30-byte title, at 3 + 30 = 33.
  Bytes want = Block("TAG", "Song", "Saved by the program");
  std::memcpy(want.data() + 33, "Singer", 6);
  EXPECT_EQ(LastBlock(f), want);  // empty album and year, track 0, genre 255
}

TEST(ID3v1, FullRecordRoundTrips) {
  TempFile f(Bytes(300, 0));
  mdlID3::ID3Tag tag;
  tag.Title = "Title  ";                          // written with the spaces, read without
  tag.Artist = std::string(30, 'A');              // full width: no terminator
  tag.Album = "Caf\xC3\xA9 \xE2\x82\xAC";         // bytes E9 and 80 in the code page
  tag.Year = "19995";                             // cut to four characters
  tag.Comment = std::string(40, 'c');             // cut to 28 characters
  tag.Track = "7";
  tag.Genre = "rOcK";
  tag.Encoder = "not in ID3v1";
  ASSERT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, false));
  const Bytes block = LastBlock(f);
  EXPECT_EQ(Bytes(block.begin() + 3, block.begin() + 10), B("Title  "));
  // The album field starts at 3 + 30 + 30 = 63.
  EXPECT_EQ(Bytes(block.begin() + 63, block.begin() + 70), (Bytes{'C', 'a', 'f', 0xE9, ' ', 0x80, 0}));
  EXPECT_EQ(block[125], 0);
  EXPECT_EQ(block[126], 7);
  // "rOcK" matches case-insensitively to index 17, and the read returns the list's spelling
  // "Rock".
  EXPECT_EQ(block[127], 17);

  mdlID3::ID3Tag back;
  // Fields ID3v1 has no room for must come back empty after the read, Encoder and Composer
  // included.
  back.Composer = "stale";
  ASSERT_TRUE(mdlID3::ReadID3v1Tag(f.path(), back));
  mdlID3::ID3Tag want;
  want.Title = "Title";
  want.Artist = tag.Artist;
  want.Album = tag.Album;
  want.Year = "1999";
  want.Comment = std::string(28, 'c');
  want.Track = "7";
  want.Genre = "Rock";
  EXPECT_EQ(std::tie(back.Title, back.Artist, back.Album, back.Year, back.Comment, back.Track,
                     back.Genre, back.Encoder, back.Composer),
            std::tie(want.Title, want.Artist, want.Album, want.Year, want.Comment, want.Track,
                     want.Genre, want.Encoder, want.Composer));
}

// The cases show the parsing rules. Outer spaces are trimmed, a "+" sign is accepted and a
// fraction is cut ("2.5" gives 2). Up to three digits may lead with zeros, but "0007" gives 0.
// Anything outside 1..255, or with "/" or an exponent, also gives 0, and a 0 reads back as an
// empty track.
TEST(ID3v1, TrackByteOnlyForPlainNumbersFrom1To255) {
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"7", 7},   {" 7 ", 7}, {"255", 255}, {"007", 7},  {"2.5", 2}, {"+9", 9},
      {"0", 0},   {"256", 0}, {"1000", 0},  {"3/12", 0}, {"", 0},   {"-1", 0},
      {"9e9", 0}, {"x", 0},   {"0007", 0},
  };
  for (const auto& [track, byte] : cases) {
    TempFile f;
    mdlID3::ID3Tag tag;
    tag.Track = track;
    tag.Comment = std::string(30, 'k');
    ASSERT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, false));
    EXPECT_EQ(LastBlock(f)[126], byte) << '"' << track << '"';
    mdlID3::ID3Tag back;
    ASSERT_TRUE(mdlID3::ReadID3v1Tag(f.path(), back));
    EXPECT_EQ(back.Track, byte ? std::to_string(byte) : "") << track;
    EXPECT_EQ(back.Comment, std::string(28, 'k')) << track;  // byte 125 is always 0
  }
}

// On write a CR LF pair becomes one space, while a lone LF or CR is stored as its own control
// byte. So this comment does not come back as given.
TEST(ID3v1, CommentLineEndsAndStoredControlBytes) {
  TempFile f;
  mdlID3::ID3Tag tag;
  tag.Comment = "a\r\nb\nc\rd";
  ASSERT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, false));
  const Bytes block = LastBlock(f);
  EXPECT_EQ(Bytes(block.begin() + 97, block.begin() + 105), (Bytes{'a', ' ', 'b', 10, 'c', 13, 'd', 0}));
  mdlID3::ID3Tag back;
  ASSERT_TRUE(mdlID3::ReadID3v1Tag(f.path(), back));
  EXPECT_EQ(back.Comment, "a b\r\ncd");  // LF reads as CR LF, a lone CR vanishes
}

TEST(ID3v1, ReadsVersion10BlockAndGenreBytes) {
  struct Case {
    Bytes block;
    std::string comment, track, genre;
  };
  const std::string full(30, 'x');
  const Case cases[] = {
      {Block("TAG", "", full, 'x', 'x', 0), full, "", "Blues"},      // ID3v1.0: 30-byte comment
      {Block("TAG", "", "hi", 0, 0, 147), "hi", "", "SynthPop"},    // track byte 0: ID3v1.0
      {Block("TAG", "", "hi", 1, 5, 148), "hi", "", ""},            // byte 125 set: no track
      {Block("TAG", "", "hi", 0, 12, 255), "hi", "12", ""},
  };
  for (const Case& c : cases) {
    // Ten leading bytes put the block at the end of a longer file instead of making it the whole
    // file.
    TempFile f(Bytes(10, 0) + c.block);
    mdlID3::ID3Tag tag;
    ASSERT_TRUE(mdlID3::ReadID3v1Tag(f.path(), tag));
    EXPECT_EQ(tag.Comment, c.comment);
    EXPECT_EQ(tag.Track, c.track);
    EXPECT_EQ(tag.Genre, c.genre);
  }
}

// A genre name maps to its index as GenreIndex matches it. Unknown or empty names write 255.
TEST(ID3v1, GenreNameOrNoGenreWritten) {
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"Rock", 17}, {" ROCK ", 17}, {"Blues", 0}, {"Chiptune", 255}, {"", 255}};
  for (const auto& [genre, byte] : cases) {
    TempFile f;
    mdlID3::ID3Tag tag;
    tag.Genre = genre;
    ASSERT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, false));
    EXPECT_EQ(LastBlock(f)[127], byte) << genre;
  }
}

TEST(ID3v1, ClearReadOnlyOnRequest) {
  if (TestSupport::RerunUnprivileged()) return;  // root may write a read-only file anyway
  TempFile f(Bytes(200, 0));
  ASSERT_EQ(::chmod(f.path().c_str(), 0444), 0);
  mdlID3::ID3Tag tag;
  tag.Title = "x";
  // Without the flag, both calls fail on the read-only file and leave its 200 bytes untouched.
  EXPECT_FALSE(mdlID3::WriteID3v1Tag(f.path(), tag, false));
  EXPECT_FALSE(mdlID3::RemoveID3v1Tag(f.path(), false));
  EXPECT_EQ(f.Read(), Bytes(200, 0));
  EXPECT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, true));
  // With the flag the write appends: 200 + 128 = 328.
  EXPECT_EQ(f.Size(), 328u);
  struct stat st {};
  ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the attribute is not restored
  // The file is made read-only again so that remove must also clear the attribute before cutting
  // back to 200 bytes.
  ASSERT_EQ(::chmod(f.path().c_str(), 0444), 0);
  EXPECT_TRUE(mdlID3::RemoveID3v1Tag(f.path(), true));
  EXPECT_EQ(f.Size(), 200u);
}

// Caps the size a file may grow to, for the duration of a scope.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered, and the previous limits are saved first so the destructor can
  // put them back. ok() reports whether setrlimit accepted the cap.
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit capped = old_;
    capped.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  // These hold the limits and the SIGXFSZ disposition in force before construction.
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

// The file may not grow at all, or only by part of a block: either way no success is
// reported and the file keeps its old length and bytes.
TEST(ID3v1, FailedAppendReportsFalseAndLeavesFileAsItWas) {
  // With 1000 no byte may be appended. With 1050 only 50 of the 128 bytes fit, so a partial append
  // must be undone.
  for (rlim_t limit : {1000u, 1050u}) {
    const Bytes audio(1000, 0x55);
    TempFile f(audio);
    mdlID3::ID3Tag tag;
    tag.Title = "x";
    bool result = true;
    {
      // The cap lives in an inner scope, so the checks below run with the old limit and handler
      // restored.
      FileSizeLimit cap(limit);
      ASSERT_TRUE(cap.ok());
      result = mdlID3::WriteID3v1Tag(f.path(), tag, false);
    }
    EXPECT_FALSE(result) << limit;
    EXPECT_EQ(f.Size(), 1000u) << limit;
    EXPECT_EQ(f.Read(), audio) << limit;
  }
}

TEST(ID3v1, FilesOf2GiBAndMore) {
  TempFile f;
  // 3 << 30 is 3221225472, so big is 3221226472, past what a signed 32-bit offset can hold.
  const std::int64_t big = (std::int64_t{3} << 30) + 1000;  // sparse: costs no disk
  ASSERT_EQ(::truncate(f.path().c_str(), big), 0);
  mdlID3::ID3Tag tag;
  tag.Title = "Far";
  tag.Track = "3";
  ASSERT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, false));
  EXPECT_EQ(f.Size(), static_cast<std::uintmax_t>(big + 128));
  ASSERT_TRUE(mdlID3::WriteID3v1Tag(f.path(), tag, false));  // found and rewritten in place
  EXPECT_EQ(f.Size(), static_cast<std::uintmax_t>(big + 128));
  mdlID3::ID3Tag back;
  ASSERT_TRUE(mdlID3::ReadID3v1Tag(f.path(), back));
  EXPECT_EQ(back.Title, "Far");
  EXPECT_EQ(back.Track, "3");
  // Removal must locate the block past 3 GiB and shrink the file back to exactly big.
  EXPECT_TRUE(mdlID3::RemoveID3v1Tag(f.path(), false));
  EXPECT_EQ(f.Size(), static_cast<std::uintmax_t>(big));
}

}  // namespace
