// The ID3v2 reader: frame helpers, the walk over the three versions, chains and appended
// tags, keep mode, and files whose sizes lie.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3/id3v2_parse.h"

namespace {

using namespace id3v2test;
using mdlID3::ID3Tag;
using testutil::TempFile;

ID3Tag ReadTag(const Bytes& file, bool* found = nullptr) {
  TempFile f(file);
  ID3Tag tag;
  const bool ok = mdlID3::ReadID3v2Tag(f.path(), tag);
  if (found) *found = ok;
  return tag;
}

// Collects the frames of the tag at offset 0 as the writer does.
mdlID3::KeptFrames Collect(const Bytes& file) {
  TempFile f(file);
  mdlID3::TagFile handle(f.path(), mdlID3::TagFile::Access::Read, mdlID3::SystemFileSystem());
  EXPECT_TRUE(handle.IsOpen());
  mdlID3::KeptFrames kept;
  ID3Tag scratch;
  mdlID3::ParseID3v2Tag(handle, 0, scratch, &kept);
  return kept;
}

Bytes ContentOf(const mdlID3::ID3Frame& f) { return Bytes(f.Data.begin(), f.Data.begin() + f.Size); }

// ---- frame helpers --------------------------------------------------------------------

TEST(RemoveUnsync, DropsTheZeroBehindEach0xFF) {
  struct Case {
    Bytes in;
    Bytes compacted;
    std::int32_t removed;
  };
  const Case cases[] = {
      {{0xFF, 0x00, 0x00}, {0xFF, 0x00}, 1},
      {{0xFF, 0x00, 0xFF, 0x00}, {0xFF, 0xFF}, 2},
      {{0xFF, 0xFF, 0x00}, {0xFF, 0xFF}, 1},
      {{0x41, 0xFF, 0x00, 0xE0, 0x42}, {0x41, 0xFF, 0xE0, 0x42}, 1},
      {{0xFF, 0x01, 0x00}, {0xFF, 0x01, 0x00}, 0},
      {{0xFF}, {0xFF}, 0},
  };
  for (const auto& c : cases) {
    Bytes data = c.in;
    EXPECT_EQ(mdlID3::RemoveUnsync(data.data(), static_cast<std::int32_t>(data.size())), c.removed);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<long>(c.compacted.size())), c.compacted);
    // Bytes behind the compacted data keep their old values.
    EXPECT_EQ(Bytes(data.begin() + static_cast<long>(c.compacted.size()), data.end()),
              Bytes(c.in.end() - c.removed, c.in.end()));
  }
}

TEST(IsValidFrameID, AcceptsCapitalsDigitsAndPadding) {
  const std::pair<Bytes, bool> cases[] = {
      {B("TIT2"), true}, {Bytes{0, 0, 0, 0}, true}, {B("COM "), false},
      {B("tit2"), false}, {B("AB9Z"), true},        {Bytes{'T', 0xC9, 'T', '2'}, false}};
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(mdlID3::IsValidFrameID(bytes.data()), valid);
}

TEST(MapFrameID, MapsOldAndNewNamesToVersion23) {
  const std::pair<std::string, std::string> cases[] = {
      {"TT2", "TIT2"}, {"PIC", "APIC"}, {"ULT", "USLT"}, {"TDOR", "TORY"}, {"TIPL", "IPLS"},
      {"LNK", "LINK"}, {"CRA", "AENC"}, {"UFI", "UFID"}, {"CRM", "CRM"},  {"COM ", "COM "},
      {"TXXX", "TXXX"}, {"tt2", "tt2"}, {"TSC", "TSOC"}, {"GP1", "GRP1"}, {"MVN", "MVNM"},
      {"MVI", "MVIN"}};
  for (const auto& [from, to] : cases) EXPECT_EQ(mdlID3::MapFrameID(from), to) << from;
}

std::string Decode(const std::string& id, const Bytes& content) {
  // Exactly sized heap copy, so that a read past the frame is caught by the sanitizers.
  auto copy = std::make_unique<std::uint8_t[]>(content.size() + 1);
  std::copy(content.begin(), content.end(), copy.get());
  return mdlID3::DecodeFrameText(content.empty() ? nullptr : copy.get(), id,
                                 static_cast<std::int32_t>(content.size()));
}

// A row of the frame-text tables: the frame's identifier and content, the text it gives.
struct FrameTextCase {
  const char* name;
  std::string id;
  Bytes content;
  std::string expected;
};

TEST(DecodeFrameText, ReadsTextCommentAddressAndSeek) {
  const FrameTextCase cases[] = {
      {"latin text", "TPE1", Text("Abc") + Bytes{0} + B("second"), "Abc"},
      {"utf16 with bom", "TIT2", Bytes{1, 0xFF, 0xFE, 'H', 0, 'i', 0, 0, 0}, "Hi"},
      {"utf16 big endian", "TIT2", Bytes{2, 0, 'H', 0, 'i'}, "Hi"},
      {"comment", "COMM", Bytes{0} + B("eng") + B("desc") + Bytes{0} + B("the text"), "the text"},
      {"comment v2.2", "COM", Bytes{0} + B("eng") + Bytes{0} + B("old"), "old"},
      {"comment blank-ended", "COM ", Bytes{0} + B("eng") + Bytes{0} + B("x"), "x"},
      {"comment utf16", "COMM",
       Bytes{1} + B("eng") + Bytes{0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'o', 0, 'k', 0},
       "ok"},
      {"comment utf16 wide description", "COMM",
       Bytes{1} + B("eng") + Bytes{0xFF, 0xFE, 0x00, 0x01, 'd', 0, 0, 0, 0xFF, 0xFE, 'o', 0}, "o"},
      // The description's line feed and carriage return must not shift the comment.
      {"description with line ends", "COMM",
       Bytes{0} + B("eng") + B("a\nb\rc") + Bytes{0} + B("body"), "body"},
      {"comment without terminator", "COMM", Bytes{0} + B("eng") + B("desc"), ""},
      {"comment shorter than its fields", "COMM", Bytes{0, 'e'}, ""},
      {"comment unknown encoding", "COMM", Bytes{7} + B("eng") + Bytes{0} + B("x"), ""},
      {"address", "WXXX", Bytes{0} + B("home") + Bytes{0} + B("http://x"), "http://x"},
      {"address v2.2", "WXX", Bytes{0, 0} + B("http://y"), "http://y"},
      {"address without terminator", "WXXX", Bytes{0} + B("no end"), ""},
      {"seek", "SEEK", Bytes{0, 0, 1, 0}, "256"},
      {"seek too short", "SEEK", Bytes{0, 1, 0}, ""},
      {"seek past 2^31", "SEEK", Bytes{0x80, 0, 0, 0}, ""},
      {"other frame", "APIC", Text("x"), ""},
      {"empty", "TIT2", Bytes{}, ""},
      {"encoding byte only", "TIT2", Bytes{0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.id, c.content), c.expected) << c.name;
}

TEST(UpgradeFrame, ConvertsVersion22PicturesLinksAndNewDates) {
  struct Case {
    std::string id;
    Bytes data;
    std::string upgradedId;
    Bytes upgraded;
  };
  const Case cases[] = {
      {"PIC", Bytes{0} + B("JPG") + Bytes{3} + B("d") + Bytes{0, 0xFF, 0xD8},
       "APIC", Bytes{0} + B("image/jpeg") + Bytes{0, 3} + B("d") + Bytes{0, 0xFF, 0xD8}},
      {"PIC", Bytes{1} + B("png") + Bytes{0, 0, 0}, "APIC", Bytes{1} + B("image/png") + Bytes{0, 0, 0, 0}},
      {"PIC", Bytes{0} + B("-->") + Bytes{8} + B("u"), "APIC", Bytes{0} + B("-->") + Bytes{0, 8} + B("u")},
      {"PIC", Bytes{0} + B("Gif") + Bytes{1}, "APIC", Bytes{0} + B("image/gif") + Bytes{0, 1}},
      {"LNK", B("COM") + B("http://l"), "LINK", B("COMM") + B("http://l")},
      {"LNK", B("XYZ") + B("u"), "LINK", B("XYZ") + Bytes{0} + B("u")},
      {"TDOR", Text("2001-02-03"), "TORY", Text("2001")},
      {"TDOR", Text("19"), "TORY", Text("19")},
      // The year is four characters, not four bytes, in UTF-16.
      {"TDOR", Bytes{1, 0xFF, 0xFE, '1', 0, '9', 0, '8', 0, '7', 0, '-', 0, '0', 0}, "TORY",
       Bytes{1, 0xFF, 0xFE, '1', 0, '9', 0, '8', 0, '7', 0}},
      {"TDOR", Bytes{2, 0, '2', 0, '0', 0, '1', 0, '5', 0, '-'}, "TORY", Bytes{2, 0, '2', 0, '0', 0, '1', 0, '5'}},
      {"TIPL", Text("x"), "IPLS", Text("x")},
      {"ULT", Text("l"), "USLT", Text("l")},
      // Too short to hold a format or a linked identifier: left as they are.
      {"PIC", Bytes{0, 'J', 'P'}, "PIC", Bytes{0, 'J', 'P'}},
      {"LNK", B("CO"), "LNK", B("CO")},
  };
  for (const auto& c : cases) {
    mdlID3::ID3Frame frame{c.id, static_cast<std::int32_t>(c.data.size()), c.data};
    mdlID3::UpgradeFrame(frame);
    EXPECT_EQ(frame.FrameID, c.upgradedId) << c.id;
    EXPECT_EQ(ContentOf(frame), c.upgraded) << c.id;
  }
}

// ---- the walk -------------------------------------------------------------------------

TEST(ReadID3v2Tag, FillsAllTwelveFieldsInEachVersion) {
  const Bytes v22 = Frame22("TP1", Text("Artist")) + Frame22("TAL", Text("Album")) +
                    Frame22("TT2", Text("Title")) + Frame22("TYE", Text("1999")) +
                    Frame22("TCO", Text("(17)")) + Frame22("COM", Bytes{0} + B("eng") + Bytes{0} + B("Note")) +
                    Frame22("TRK", Text("3/9")) + Frame22("TEN", Text("Enc")) +
                    Frame22("WXX", Bytes{0, 0} + B("http://u")) + Frame22("TCR", Text("Copy")) +
                    Frame22("TCM", Text("Comp")) + Frame22("TOA", Text("Orig"));
  auto frames = [](auto frame, const std::string& year) {
    return frame("TPE1", Text("Artist"), 0) + frame("TALB", Text("Album"), 0) +
           frame("TIT2", Text("Title"), 0) + frame(year, Text("1999-12-31"), 0) +
           frame("TCON", Text("(17)"), 0) + frame("COMM", Bytes{0} + B("eng") + Bytes{0} + B("Note"), 0) +
           frame("TRCK", Text("3/9"), 0) + frame("TENC", Text("Enc"), 0) +
           frame("WXXX", Bytes{0, 0} + B("http://u"), 0) + frame("TCOP", Text("Copy"), 0) +
           frame("TCOM", Text("Comp"), 0) + frame("TOPE", Text("Orig"), 0);
  };
  const ID3Tag expected{"Artist", "Album", "Title", "1999", "Rock", "Note",
                        "3/9",    "Enc",   "http://u", "Copy", "Comp", "Orig"};
  const Bytes files[] = {
      Tag(2, 0, v22 + Zeros(20)),
      Tag(3, 0, frames(Frame23, "TDRC") + Zeros(20)),  // TDRC counts in any version
      Tag(4, 0, frames(Frame24, "TDRC") + Zeros(20)),
  };
  for (const auto& file : files) {
    SCOPED_TRACE("version " + std::to_string(file[3]));
    bool found = false;
    const ID3Tag tag = ReadTag(file + Audio(100, 1), &found);
    EXPECT_TRUE(found);
    ExpectSameTag(tag, expected);
  }
  // TYER keeps the whole text; TDRC only the year.
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("TYER", Text("1999-12")))).Year, "1999-12");
  EXPECT_EQ(ReadTag(Tag(4, 0, Frame24("TDRC", Text("2004-05-06T07:08")))).Year, "2004");
}

// Text as written in each of the four encodings. The characters: "é" U+00E9, "€" U+20AC
// (outside Latin-1, in Windows-1252 at 0x80), "Ā" U+0100 (whose little-endian unit starts
// with a zero byte), "ഊ" U+0D0A (whose unit holds the bytes of CR and LF), "中文", and the
// clef U+1D11E beyond the 16-bit plane.
TEST(ReadID3v2Tag, DecodesTextInEachEncoding) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string clef = "\xF0\x9D\x84\x9E";
  const FrameTextCase cases[] = {
      {"1252", "TIT2", Bytes{0} + B("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"1252 line ends", "TIT2", Bytes{0} + B("a\r\nb\nc\rd"), "a\r\nb\r\ncd"},

      {"utf16 FF FE", "TIT2", Bytes{1, 0xFF, 0xFE, 'C', 0, 0xE9, 0, 0xAC, 0x20}, "C\xC3\xA9\xE2\x82\xAC"},
      {"utf16 FE FF", "TIT2", Bytes{1, 0xFE, 0xFF, 0, 'M', 0, 'y', 0, 0}, "My"},
      {"utf16 without a mark", "TIT2", Bytes{1, 'x', 0, 'O', 0, 'k', 0}, "Ok"},
      {"utf16 zero byte in a character", "TIT2", Bytes{1, 0xFF, 0xFE, 0x00, 0x01, 'A', 0}, "\xC4\x80" "A"},
      {"utf16 line-end bytes in a character", "TIT2", Bytes{1, 0xFF, 0xFE, 0x0A, 0x0D}, "\xE0\xB4\x8A"},
      {"utf16 CJK", "TIT2", Bytes{1, 0xFE, 0xFF, 0x4E, 0x2D, 0x65, 0x87}, "\xE4\xB8\xAD\xE6\x96\x87"},
      {"utf16 surrogate pair", "TIT2", Bytes{1, 0xFF, 0xFE, 0x34, 0xD8, 0x1E, 0xDD, '!', 0}, clef + "!"},
      {"utf16 high surrogate alone", "TIT2", Bytes{1, 0xFF, 0xFE, 0x34, 0xD8, 'A', 0}, fffd + "A"},
      {"utf16 low surrogate alone", "TIT2", Bytes{1, 0xFF, 0xFE, 0x1E, 0xDD, 'A', 0}, fffd + "A"},
      {"utf16 high surrogate last", "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0, 0x34, 0xD8}, "A" + fffd},
      {"utf16 lone last byte", "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0, 'B'}, "A"},
      {"utf16 NUL inside", "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}, "A"},
      {"utf16 CR LF", "TIT2", Bytes{1, 0xFF, 0xFE, 'a', 0, 13, 0, 10, 0, 'b', 0, 10, 0, 'c', 0, 13, 0, 'd', 0},
       "a\r\nb\r\ncd"},

      {"utf16be", "TIT2", Bytes{2, 0, 'C', 0, 0xE9, 0x20, 0xAC}, "C\xC3\xA9\xE2\x82\xAC"},
      {"utf16be surrogate pair", "TIT2", Bytes{2, 0xD8, 0x34, 0xDD, 0x1E}, clef},
      {"utf16be swapped pair", "TIT2", Bytes{2, 0xDD, 0x1E, 0xD8, 0x34}, fffd + fffd},
      {"utf16be NUL inside", "TIT2", Bytes{2, 0, 'A', 0, 0, 0, 'B'}, "A"},
      {"utf16be lone last byte", "TIT2", Bytes{2, 0, 'A', 0}, "A"},
      {"utf16be LF", "TIT2", Bytes{2, 0, 'a', 0, 10, 0, 'b'}, "a\r\nb"},

      {"utf8", "TIT2", Bytes{3} + B("Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"), "Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"},
      {"utf8 four bytes", "TIT2", Bytes{3} + B(clef), clef},
      {"utf8 stray continuation", "TIT2", Bytes{3} + B("A\x80" "B"), "A" + fffd + "B"},
      {"utf8 cut sequence", "TIT2", Bytes{3} + B("\xE2\x82" "A"), fffd + "A"},
      {"utf8 cut at the end", "TIT2", Bytes{3} + B("A\xF0\x9D\x84"), "A" + fffd},
      {"utf8 overlong", "TIT2", Bytes{3} + B("\xC0\xAF" "\xE0\x80\xAF"), fffd + fffd + fffd + fffd + fffd},
      {"utf8 surrogate", "TIT2", Bytes{3} + B("\xED\xA0\x80"), fffd + fffd + fffd},
      {"utf8 above U+10FFFF", "TIT2", Bytes{3} + B("\xF4\x90\x80\x80" "\xF5"), fffd + fffd + fffd + fffd + fffd},
      {"utf8 NUL inside", "TIT2", Bytes{3} + B("A") + Bytes{0} + B("B"), "A"},
      {"utf8 CR LF", "TIT2", Bytes{3} + B("a\r\nb\nc"), "a\r\nb\r\nc"},

      // Comments: the description is measured in bytes up to its terminator in the
      // frame's encoding; the comment carries its own mark.
      {"comment utf16", "COMM",
       Bytes{1} + B("eng") + Bytes{0xFF, 0xFE, 0x00, 0x01, 'd', 0, 0, 0, 0xFE, 0xFF, 0, 'C', 0, 0xE9}, "C\xC3\xA9"},
      {"comment utf16be", "COMM", Bytes{2} + B("eng") + Bytes{0, 'd', 0, 0, 0x20, 0xAC}, "\xE2\x82\xAC"},
      {"comment utf8", "COMM", Bytes{3} + B("eng") + B("d\xC3\xA9sc") + Bytes{0} + B("Caf\xC3\xA9"), "Caf\xC3\xA9"},
      // User addresses: the address is single-byte text whatever the description's encoding.
      {"address behind utf16", "WXXX", Bytes{1, 0xFF, 0xFE, 'h', 0, 0, 0} + B("http://x"), "http://x"},
      {"address behind utf16be", "WXXX", Bytes{2, 0, 'h', 0, 0} + B("http://x/\xE9"), "http://x/\xC3\xA9"},
      {"address behind utf8", "WXXX", Bytes{3} + B("\xC3\x84") + Bytes{0} + B("http://y"), "http://y"},
  };
  for (const auto& c : cases) {
    const ID3Tag tag = ReadTag(Tag(4, 0, Frame24(c.id, c.content) + Zeros(10)));
    const std::string& field = c.id == "TIT2" ? tag.Title : c.id == "COMM" ? tag.Comment : tag.URL;
    EXPECT_EQ(field, c.expected) << c.name;
  }
  // Version 2.2 and 2.3 frames read their encodings the same way.
  EXPECT_EQ(ReadTag(Tag(2, 0, Frame22("TT2", Bytes{1, 0xFE, 0xFF, 0x20, 0xAC}))).Title, "\xE2\x82\xAC");
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("TIT2", Bytes{1, 0xFE, 0xFF, 0, 'M', 0, 'y'}))).Title, "My");
}

// Frames around large frames that no field takes (a picture, private data), with every
// alignment of the frames that follow them against the blocks the reader fetches, in both
// versions that name sizes in four bytes, and with a version-2.4 frame to unsynchronise.
TEST(ReadID3v2Tag, ReadsTheFramesAroundLargeUnusedOnes) {
  for (std::uint8_t version : {3, 4}) {
    const auto frame = [&](const std::string& id, const Bytes& body, std::uint8_t flags = 0) {
      return version == 3 ? Frame23(id, body, flags) : Frame24(id, body, flags);
    };
    for (std::size_t picture : {std::size_t{1}, std::size_t{4000}, std::size_t{60000}}) {
      for (std::size_t shift = 0; shift < 80; ++shift) {
        SCOPED_TRACE("version " + std::to_string(version) + ", picture " + std::to_string(picture) +
                     ", shift " + std::to_string(shift));
        const std::string artist = "artist" + std::string(shift, '.');
        Bytes frames = frame("TPE1", Text(artist)) +
                       frame("APIC", Bytes{0} + B("image/png") + Bytes{0, 3, 0} + Audio(picture, 9)) +
                       frame("TIT2", Text("title")) + frame("PRIV", Audio(4000 + shift, 8)) +
                       frame("COMM", Bytes{0} + B("eng") + Bytes{0} + B("note"));
        if (version == 4) frames = frames + frame("TALB", Text("x\xFF") + Bytes{0} + B("y"), 0x02);
        const ID3Tag tag = ReadTag(Tag(version, 0, frames + Zeros(100)) + Audio(200, 3));
        EXPECT_EQ(tag.Artist, artist);
        EXPECT_EQ(tag.Title, "title");
        EXPECT_EQ(tag.Comment, "note");
        if (version == 4) {
          EXPECT_EQ(tag.Album, "x\xC3\xBFy");
        }
      }
    }
  }
  // A file that ends inside the picture: the frames in front of it stay read.
  const Bytes full = Tag(3, 0, Frame23("TPE1", Text("kept")) + Frame23("APIC", Bytes{0} + Audio(9000, 4)) +
                                   Frame23("TIT2", Text("lost")));
  const ID3Tag tag = ReadTag(Bytes(full.begin(), full.end() - 5000));
  EXPECT_EQ(tag.Artist, "kept");
  EXPECT_EQ(tag.Title, "");
}

// A version-2.3 tag with the unsynchronisation flag is read whole, the same tag without it
// frame by frame, passing over what the record does not use: over random tags (frames the
// record takes and others, of every size up to a few read blocks, in every encoding, some
// with sizes that run past the body) both readings give the same record.
TEST(ReadID3v2Tag, ReadingWholeOrByFramesGivesTheSameRecord) {
  std::mt19937 rng(5);
  const char* const ids[] = {"TPE1", "TIT2", "TALB", "COMM", "WXXX", "TCON", "TRCK", "TDRC",
                             "APIC", "PRIV", "TXXX", "GEOB", "tit2", "T\xFFT2"};
  for (int round = 0; round < 200; ++round) {
    Bytes body;
    const int frames = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < frames; ++i) {
      const std::size_t size = rng() % 4 == 0 ? rng() % 10000 : rng() % 40;
      Bytes content(size);
      for (auto& b : content) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF * (rng() % 2) : rng());
      if (!content.empty()) content[0] = static_cast<std::uint8_t>(rng() % 5);
      Bytes frame = Frame23(ids[rng() % std::size(ids)], content);
      if (rng() % 20 == 0) frame[4] = 0x01;  // a size that runs past the body
      body = body + frame;
    }
    body = body + Zeros(rng() % 3 == 0 ? 0 : rng() % 100);
    Bytes unsynced;
    for (std::uint8_t b : body) {
      unsynced.push_back(b);
      if (b == 0xFF) unsynced.push_back(0);
    }
    const Bytes audio = Audio(300, static_cast<std::uint32_t>(round));
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameTag(ReadTag(Tag(3, 0, body) + audio), ReadTag(Tag(3, 0x80, unsynced) + audio));
  }
}

TEST(ReadID3v2Tag, LaterFramesWinAndSkippedFramesStoreEmptyText) {
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("TPE1", Text("one")) + Frame23("TPE1", Text("two")))).Artist, "two");
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("COMM", Bytes{0} + B("eng") + B("a") + Bytes{0} + B("first")) +
                                  Frame23("COMM", Bytes{0} + B("deu") + B("b") + Bytes{0} + B("last"))))
                .Comment,
            "last");
  // Compressed (0x80) and encrypted (0x40) version-2.3 frames, and version-2.4 ones
  // (0x08, 0x04), are skipped; they still overwrite the field with empty text.
  for (const Bytes& file : {Tag(3, 0, Frame23("TPE1", Text("kept")) + Frame23("TPE1", Text("zip"), 0x80)),
                            Tag(3, 0, Frame23("TPE1", Text("kept")) + Frame23("TPE1", Text("enc"), 0x40)),
                            Tag(4, 0, Frame24("TPE1", Text("kept")) + Frame24("TPE1", Text("zip"), 0x08)),
                            Tag(4, 0, Frame24("TPE1", Text("kept")) + Frame24("TPE1", Text("enc"), 0x04))}) {
    ID3Tag tag;
    tag.Album = "stale";
    TempFile f(file);
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), tag));
    EXPECT_EQ(tag.Artist, "");
    EXPECT_EQ(tag.Album, "");  // a tag that is no update empties the record first
  }
}

TEST(ReadID3v2Tag, HonoursFrameFormatFlagsAndUnsynchronisation) {
  // Version 2.3 grouping byte; version 2.4 grouping byte, data length indicator and
  // per-frame unsynchronisation.
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("TPE1", Bytes{7} + Text("grouped"), 0x20))).Artist, "grouped");
  EXPECT_EQ(ReadTag(Tag(4, 0, Frame24("TPE1", Bytes{7} + Bytes{0, 0, 0, 4} + Text("dli"), 0x41))).Artist,
            "dli");
  EXPECT_EQ(ReadTag(Tag(4, 0, Frame24("TIT2", Text("a\xFF") + Bytes{0x00} + B("b"), 0x02))).Title,
            "a\xC3\xBF" "b");
  // The tag's own flag in version 2.4 acts per frame too.
  EXPECT_EQ(ReadTag(Tag(4, 0x80, Frame24("TIT2", Text("c\xFF") + Bytes{0x00} + B("d")))).Title,
            "c\xC3\xBF" "d");
  // Version 2.3: the whole body, frame headers included, is compacted first. The size in
  // the frame header counts the bytes after compaction.
  const Bytes v23 = Frame23("TIT2", Text("x\xFF") + B("y")) + Frame23("TPE1", Text("z"));
  Bytes unsynced;
  for (std::uint8_t b : v23) {
    unsynced.push_back(b);
    if (b == 0xFF) unsynced.push_back(0);
  }
  const ID3Tag tag = ReadTag(Tag(3, 0x80, unsynced));
  EXPECT_EQ(tag.Title, "x\xC3\xBFy");
  EXPECT_EQ(tag.Artist, "z");
}

TEST(ReadID3v2Tag, SkipsExtendedHeaders) {
  const Bytes ext3 = Plain32(6) + Bytes{0, 0} + Plain32(0);
  EXPECT_EQ(ReadTag(Tag(3, 0x40, ext3 + Frame23("TPE1", Text("v3")))).Artist, "v3");
  const Bytes ext4 = Syncsafe32(6) + Bytes{1, 0};
  EXPECT_EQ(ReadTag(Tag(4, 0x40, ext4 + Frame24("TPE1", Text("v4")))).Artist, "v4");
  // Version 2.2 has no extended header: the flag is ignored.
  EXPECT_EQ(ReadTag(Tag(2, 0x40, Frame22("TP1", Text("v2")))).Artist, "v2");
  // An extended header size past 2^31 leaves no frames; the record is still emptied.
  ID3Tag tag;
  tag.Title = "stale";
  TempFile f(Tag(3, 0x40, Bytes{0x80, 0, 0, 0} + Frame23("TPE1", Text("no"))));
  EXPECT_TRUE(mdlID3::ReadID3v2Tag(f.path(), tag));
  EXPECT_EQ(tag.Artist, "");
  EXPECT_EQ(tag.Title, "");
}

TEST(ReadID3v2Tag, Version24SizeCheckReadsPlainSizesOfBrokenWriters) {
  const std::string longText(300, 'a');
  // Plain size 301 = 00 00 01 2D; read syncsafe it would be 173.
  const Bytes plain = B("TPE1") + Plain32(301) + Bytes{0, 0} + Text(longText) +
                      Frame24("TIT2", Text("after"));
  ID3Tag tag = ReadTag(Tag(4, 0, plain));
  EXPECT_EQ(tag.Artist, longText);
  EXPECT_EQ(tag.Title, "after");
  // A syncsafe size of 128 or more followed by padding stands.
  const std::string text200(199, 'b');
  tag = ReadTag(Tag(4, 0, Frame24("TPE1", Text(text200)) + Zeros(30)));
  EXPECT_EQ(tag.Artist, text200);
}

TEST(ReadID3v2Tag, FollowsSeekChainsAndUpdateTags) {
  // First tag: its SEEK frame points 5 bytes behind its end.
  const Bytes second = Tag(3, 0, Frame23("TPE1", Text("second")));
  Bytes first = Tag(4, 0, Frame24("TPE1", Text("first")) + Frame24("TIT2", Text("title")) +
                              Frame24("SEEK", Plain32(5)));
  ID3Tag tag = ReadTag(first + Audio(5, 2) + second);
  EXPECT_EQ(tag.Artist, "second");
  EXPECT_EQ(tag.Title, "");  // the second tag is no update: it empties the record

  const Bytes update = Tag(4, 0x40, Syncsafe32(6) + Bytes{1, 0x40} + Frame24("TPE1", Text("updated")));
  tag = ReadTag(first + Audio(5, 2) + update);
  EXPECT_EQ(tag.Artist, "updated");
  EXPECT_EQ(tag.Title, "title");

  // No signature where SEEK points: the chain ends quietly.
  tag = ReadTag(first + Audio(40, 3));
  EXPECT_EQ(tag.Artist, "first");
}

TEST(ReadID3v2Tag, SeekChainsAlwaysEnd) {
  // A SEEK of 0 in every tag of a long run of tags, one pointing past the file, one past
  // 2^31, one too short: each read finishes and reads what it can.
  const Bytes link = Tag(3, 0, Frame23("TPE1", Text("x")) + Frame23("SEEK", Plain32(0)));
  Bytes many;
  for (int i = 0; i < 200; ++i) many = many + link;
  EXPECT_EQ(ReadTag(many).Artist, "x");
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("TPE1", Text("far")) + Frame23("SEEK", Plain32(1u << 30)))).Artist,
            "far");
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("TPE1", Text("huge")) + Frame23("SEEK", Bytes{0x80, 0, 0, 0}))).Artist,
            "huge");
  EXPECT_EQ(ReadTag(Tag(3, 0, Frame23("SEEK", Bytes{0, 0})) + Frame23("TPE1", Text("short"))).Artist, "");
}

TEST(ReadID3v2Tag, FindsAnAppendedTagThroughItsFooter) {
  const Bytes appended = TagWithFooter(Frame24("TPE1", Text("appended")));
  const Bytes v1 = B("TAG") + Zeros(125);
  bool found = false;
  EXPECT_EQ(ReadTag(Audio(500, 4) + appended, &found).Artist, "appended");
  EXPECT_TRUE(found);
  EXPECT_EQ(ReadTag(Audio(500, 4) + appended + v1, &found).Artist, "appended");
  EXPECT_TRUE(found);
  // A tag at the start wins; the appended one is not read.
  const Bytes start = Tag(3, 0, Frame23("TIT2", Text("start")));
  const ID3Tag tag = ReadTag(start + Audio(500, 4) + appended + v1);
  EXPECT_EQ(tag.Title, "start");
  EXPECT_EQ(tag.Artist, "");
  // A footer whose size reaches before the file's start is no tag.
  ID3Tag untouched;
  untouched.Artist = "keep";
  TempFile f(Audio(20, 5) + B("3DI") + Bytes{4, 0, 0x10} + Syncsafe32(1000));
  EXPECT_FALSE(mdlID3::ReadID3v2Tag(f.path(), untouched));
  EXPECT_EQ(untouched.Artist, "keep");
}

TEST(ReadID3v2Tag, ReportsMissingFilesUnknownVersionsAndEmptyTags) {
  ID3Tag tag;
  tag.Artist = "keep";
  EXPECT_FALSE(mdlID3::ReadID3v2Tag("/nonexistent/zorlarip/none.mp3", tag));
  EXPECT_EQ(tag.Artist, "keep");
  {
    TempFile f(Audio(300, 6));
    EXPECT_FALSE(mdlID3::ReadID3v2Tag(f.path(), tag));
    EXPECT_EQ(tag.Artist, "keep");
  }
  {
    TempFile f(Tag(5, 0, Frame23("TPE1", Text("future"))));
    EXPECT_TRUE(mdlID3::ReadID3v2Tag(f.path(), tag));
    EXPECT_EQ(tag.Artist, "keep");
  }
  {
    TempFile f(Tag(3, 0, {}) + Frame23("TPE1", Text("outside")));
    EXPECT_TRUE(mdlID3::ReadID3v2Tag(f.path(), tag));
    EXPECT_EQ(tag.Artist, "");
  }
}

// ---- hostile sizes --------------------------------------------------------------------

TEST(ReadID3v2Tag, EndsTheWalkAtFramesThatRunPastTheBodyOrOverflow) {
  struct Case {
    const char* name;
    Bytes file;
    std::string artist, title;
  };
  const Bytes first = Frame23("TPE1", Text("before"));
  const Case cases[] = {
      {"v3 size past body", Tag(3, 0, first + B("TIT2") + Plain32(1000) + Bytes{0, 0} + Text("x")), "before", ""},
      {"v3 size past 2^31", Tag(3, 0, first + B("TIT2") + Bytes{0x80, 0, 0, 5, 0, 0} + Text("x") + Frame23("TCOM", Text("c"))),
       "before", ""},
      {"v4 size past 2^31", Tag(4, 0, Frame24("TPE1", Text("before")) + B("TIT2") + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0} + Text("x")),
       "before", ""},
      {"v2 size past body", Tag(2, 0, Frame22("TP1", Text("before")) + B("TT2") + Bytes{0x7F, 0, 0} + Text("x")), "before", ""},
      {"frame header cut by the body", Tag(3, 0, first + B("TIT2") + Bytes{0, 0}), "before", ""},
      {"grouped frame shorter than its group byte", Tag(3, 0, first + B("TIT2") + Plain32(0) + Bytes{0, 0x20}), "before", ""},
      {"dli frame shorter than its indicator", Tag(4, 0, first + Frame24("TIT2", Bytes{0, 0}, 0x01)), "before", ""},
  };
  for (const auto& c : cases) {
    const ID3Tag tag = ReadTag(c.file + Audio(64, 7));
    EXPECT_EQ(tag.Artist, c.artist) << c.name;
    EXPECT_EQ(tag.Title, c.title) << c.name;
  }
}

TEST(ReadID3v2Tag, TagSizeFieldsThatCannotBeTrue) {
  // A tag size past 2^31 rejects the tag: found, but nothing read.
  ID3Tag tag;
  tag.Artist = "keep";
  {
    TempFile f(B("ID3") + Bytes{3, 0, 0, 0x80, 0, 0, 0} + Frame23("TPE1", Text("x")));
    EXPECT_TRUE(mdlID3::ReadID3v2Tag(f.path(), tag));
    EXPECT_EQ(tag.Artist, "keep");
  }
  // A tag cut short by the end of the file: the frames that are there are read, a frame
  // cut in its middle gives the bytes it has.
  const Bytes full = Frame23("TIT2", Text("whole")) + Frame23("TPE1", Text("cut in the middle"));
  const Bytes cut(full.begin(), full.end() - 7);
  tag = ReadTag(B("ID3") + Bytes{3, 0, 0} + Syncsafe32(5000) + cut);
  EXPECT_EQ(tag.Title, "whole");
  EXPECT_EQ(tag.Artist, "cut in the");
}

#if defined(__SANITIZE_ADDRESS__)
#define ZR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_ASAN 1
#endif
#endif

#ifndef ZR_ASAN
// Runs `body` in a child process whose address space may grow by only `extraMb`; true
// when it exited 0. Large allocations fail there, so a reader that sized its buffers by
// what a tag claims instead of what the file holds is caught.
bool RunsWithinMemory(std::size_t extraMb, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extraMb * 1024 * 1024;
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

TEST(ReadID3v2Tag, AHugeSizeClaimCostsOnlyWhatTheFileHolds) {
#ifdef ZR_ASAN
  GTEST_SKIP() << "address-space limits do not work beside the address sanitizer's shadow";
#else
  // A tag claiming 256 MB (the largest syncsafe size), holding a frame that claims 200 MB.
  const Bytes body = Frame23("TPE1", Text("small")) + B("APIC") + Plain32(200u << 20) + Bytes{0, 0} + Zeros(600);
  TempFile f(B("ID3") + Bytes{3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F} + body);
  const std::string path = f.path();
  // Control: the same limit stops a real 256 MB allocation.
  EXPECT_FALSE(RunsWithinMemory(64, [] {
    std::vector<std::uint8_t> big(256u << 20, 1);
    asm volatile("" : : "r"(big.data()) : "memory");  // the allocation must really happen
    return true;
  }));
  EXPECT_TRUE(RunsWithinMemory(64, [&] {
    ID3Tag tag;
    return mdlID3::ReadID3v2Tag(path, tag) && tag.Artist == "small";
  }));
  EXPECT_TRUE(RunsWithinMemory(64, [&] {
    mdlID3::TagFile file(path, mdlID3::TagFile::Access::Read, mdlID3::SystemFileSystem());
    mdlID3::KeptFrames kept;
    ID3Tag scratch;
    mdlID3::ParseID3v2Tag(file, 0, scratch, &kept);
    return kept.size() == 1 && kept[0].FrameID == "TPE1";
  }));
#endif
}

// ---- keep mode ------------------------------------------------------------------------

TEST(ParseID3v2Tag, KeepModeCollectsFramesInVersion23Form) {
  const Bytes pic = Bytes{0} + B("JPG") + Bytes{3} + B("cover") + Bytes{0, 0xFF, 0xD8, 0xFF, 0xE0};
  mdlID3::KeptFrames kept = Collect(Tag(2, 0, Frame22("TT2", Text("t")) + Frame22("PIC", pic) + Frame22("CRM", Text("c")) +
                        Frame22("LNK", B("TT2") + B("http://x")) + Frame22("ULT", Text("lyrics")) +
                        Frame22("TXX", Text("")) + Frame22("PIC", Bytes{0, 'J', 'P'}) +
                        Frame22("LNK", B("AB")) + Frame22("TEN", {})));
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[0].FrameID, "TIT2");
  EXPECT_EQ(kept[1].FrameID, "APIC");
  EXPECT_EQ(kept[1].Size, static_cast<std::int32_t>(pic.size()) + 8);
  const Bytes apic = Bytes{0} + B("image/jpeg") + Bytes{0, 3} + B("cover") + Bytes{0, 0xFF, 0xD8, 0xFF, 0xE0};
  EXPECT_EQ(ContentOf(kept[1]), apic);
  EXPECT_EQ(kept[2].FrameID, "LINK");
  EXPECT_EQ(ContentOf(kept[2]), B("TIT2") + B("http://x"));
  EXPECT_EQ(kept[3].FrameID, "USLT");
  EXPECT_EQ(kept[4].FrameID, "TXXX");

  kept = Collect(Tag(4, 0, Frame24("TIPL", Text("role")) + Frame24("TDOR", Text("1970-01-01")) +
                        Frame24("SEEK", Plain32(0)) + Frame24("TXXX", Text("z"), 0x08) +
                        Frame24("TXXX", Text("z"), 0x04) + Frame24("PRIV", {}) +
                        Frame24("PRIV", Bytes{9} + Bytes{0, 0, 0, 2} + B("\xFF") + Bytes{0} + B("p"), 0x43)));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].FrameID, "IPLS");
  EXPECT_EQ(kept[1].FrameID, "TORY");
  EXPECT_EQ(ContentOf(kept[1]), Text("1970"));
  // Grouping byte and length indicator removed, unsynchronisation undone.
  EXPECT_EQ(kept[2].FrameID, "PRIV");
  EXPECT_EQ(ContentOf(kept[2]), B("\xFFp"));
}

TEST(ParseID3v2Tag, KeepModeNeverCollectsBytesTheFileDoesNotHold) {
  const Bytes full = Frame23("TXXX", Text("whole")) + Frame23("PRIV", B("cut off here"));
  const mdlID3::KeptFrames kept = Collect(B("ID3") + Bytes{3, 0, 0} + Syncsafe32(4000) + Bytes(full.begin(), full.end() - 4));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].FrameID, "TXXX");
}

}  // namespace
