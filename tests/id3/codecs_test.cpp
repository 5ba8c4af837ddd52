// Byte and size codecs, the code page, the ID3v2 size probe and the read-only helper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>

#include "id3/id3.h"
#include "id3/io/file_system.h"
#include "id3/id3v2_parse.h"
#include "id3/mpeg_fixture.h"
#include "id3/temp_file.h"

namespace {

using testutil::B;
using testutil::operator+;
using testutil::Bytes;
using testutil::TempFile;

// Passes the vector's own length, so each case states only its bytes, its encoding and whether a
// NUL ends the text.
std::string Decoded(const Bytes& bytes, std::int32_t encoding, bool stopAtNul) {
  return mdlID3::BytesToString(bytes.data(), static_cast<std::int32_t>(bytes.size()), encoding,
                               stopAtNul);
}

// The cases set the encodings apart: 0 is Windows-1252 with CR dropped and LF made CR LF, 1 is
// UTF-16 led by a byte-order mark, 2 is big-endian UTF-16 without one, 3 is UTF-8, and any other
// number, such as 5 or -1, yields empty text.
TEST(BytesToString, SelectsBytesByEncodingAndTranslatesLineEnds) {
  struct Case {
    Bytes bytes;
    std::int32_t encoding;
    bool stopAtNul;
    std::string expected;
  };
  // Without a mark, encoding 1 passes over the first two bytes, so 41 00 42 00 gives "B". With
  // stopAtNul false, a NUL stays in the text: for encoding 2, 00 41 00 00 00 42 gives "A\0B".
  const Case cases[] = {
      {{0x41, 0x0D, 0x0A, 0x42}, 0, true, "A\r\nB"},
      {{0x41, 0x0D, 0x42}, 0, true, "AB"},
      {{0x41, 0x0A, 0x42}, 0, true, "A\r\nB"},
      {{0x61, 0x62, 0x00, 0x63, 0x64}, 0, true, "ab"},
      {{0x61, 0x62, 0x00, 0x63, 0x64}, 0, false, std::string("ab\0cd", 5)},
      {{0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, 1, true, "AB"},
      {{0x00, 0x41, 0x00, 0x42}, 2, true, "AB"},
      {{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, 1, true, "AB"},  // a big-endian mark
      {{0x41, 0x00, 0x42, 0x00}, 1, true, "B"},  // no mark: little-endian, two bytes passed over
      {{0xFF, 0xFE}, 1, true, ""},
      {{0xFF}, 1, true, ""},
      {{0x00, 0x41, 0x00}, 2, true, "A"},  // a lone last byte is dropped
      {{0x00, 0x41, 0x00, 0x00, 0x00, 0x42}, 2, false, std::string("A\0B", 3)},
      {{0x41, 0x42}, 5, true, ""},
      {{0x41, 0x42}, -1, true, ""},
      {{}, 0, true, ""},
      {{0x41, 0xE9, 0x80}, 0, true, "A\xC3\xA9\xE2\x82\xAC"},  // Windows-1252
      {{0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, 3, true, "A\xC3\xA9\xE2\x82\xAC"},
      {{0x41, 0x00, 0x42}, 3, false, std::string("A\0B", 3)},
  };
  // The message names the encoding and the length so that a failing row can be told from the
  // others.
  for (const Case& c : cases)
    EXPECT_EQ(Decoded(c.bytes, c.encoding, c.stopAtNul), c.expected)
        << "encoding " << c.encoding << ", " << c.bytes.size() << " bytes";
}

TEST(StringToBytes, CutsAtMaximumAndWritesNothingBeyond) {
  struct Case {
    std::int32_t maxLength;
    bool addNul;
    std::int32_t expectedCount;
    std::string expectedBytes;
  };
  // A maximum of 0 or -1 writes the whole text, and a maximum of 10 stops at its 5 bytes. With
  // addNul, the count of 6 includes the NUL.
  const Case cases[] = {
      {3, false, 3, "abc"},
      {0, true, 6, std::string("abcde\0", 6)},
      {10, false, 5, "abcde"},
      {-1, false, 5, "abcde"},
  };
  for (const Case& c : cases) {
    // The 0xAA fill shows any byte written past the returned count; `want` is the expected bytes
    // followed by the untouched fill.
    Bytes out(16, 0xAA);
    EXPECT_EQ(mdlID3::StringToBytes("abcde", c.maxLength, out.data(), c.addNul), c.expectedCount);
    const Bytes want = B(c.expectedBytes) + Bytes(16 - c.expectedBytes.size(), 0xAA);
    EXPECT_EQ(out, want) << "maximum " << c.maxLength;
  }
}

TEST(AnsiCodec, EveryByteRoundTripsAndMissingCharactersBecomeQuestionMarks) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Every byte maps to one character and back unchanged, so Utf8Length, which counts characters,
  // is 256.
  const std::string utf8 = mdlID3::AnsiToUtf8(all);
  EXPECT_EQ(mdlID3::Utf8ToAnsi(utf8), all);
  EXPECT_EQ(mdlID3::Utf8Length(utf8), 256u);

  // 0x80 becomes the euro sign and 0x9F becomes U+0178, while 0x81 and 0x9D become U+0081 and
  // U+009D.
  EXPECT_EQ(mdlID3::AnsiToUtf8("\x80\x81\x9D\xE9\x9F"), "\xE2\x82\xAC\xC2\x81\xC2\x9D\xC3\xA9\xC5\xB8");
  // U+0100, U+2713, U+1F600, a lone lead byte and a stray continuation byte.
  EXPECT_EQ(mdlID3::Utf8ToAnsi("\xC4\x80|\xE2\x9C\x93|\xF0\x9F\x98\x80|\xC3|\x80"), "?|?|?|?|?");

  // Through the tag codecs: what StringToBytes writes, BytesToString reads back.
  std::string text;
  // NUL, LF and CR are left out because the reader changes them (NUL ends the text, CR is dropped,
  // LF becomes CR LF), which leaves 253 bytes that can round-trip.
  for (int b = 1; b < 256; ++b)
    if (b != 10 && b != 13) text += static_cast<char>(b);
  const std::string original = mdlID3::AnsiToUtf8(text);
  Bytes bytes(text.size());
  // A maximum of 0 writes everything, one byte per character, so the count equals the byte length
  // of `text`.
  ASSERT_EQ(mdlID3::StringToBytes(original, 0, bytes.data(), false), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(Decoded(bytes, 0, true), original);
}

TEST(DecodeSize, SyncsafeAndBigEndianForms) {
  struct Case {
    Bytes bytes;
    bool syncsafe;
    std::int32_t expected;
  };
  // A syncsafe size holds seven bits per byte: 00 00 02 01 is 2*128+1 = 257, while big-endian
  // gives 2*256+1 = 513. A syncsafe field with a top bit set is read big-endian instead, so 00 00
  // 00 80 gives 128.
  const Case cases[] = {
      {{0x00, 0x00, 0x02, 0x01}, true, 257},
      {{0x00, 0x00, 0x02, 0x01}, false, 513},
      {{0x00, 0x00, 0x00, 0x80}, true, 128},  // a byte with its top bit: read big-endian
      {{0x7F, 0x7F, 0x7F, 0x7F}, true, 0x0FFFFFFF},
      {{0x7F, 0xFF, 0xFF, 0xFF}, false, std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mdlID3::DecodeSize(c.bytes.data(), c.syncsafe), c.expected);
}

TEST(DecodeSize, ValueBeyondInt32ThrowsOverflow) {
  // Because of that top-bit rule, 80 00 00 00 is 0x80000000 in both forms, one past the int32
  // range, so the call throws instead of returning.
  for (bool syncsafe : {false, true}) {
    const Bytes bytes = {0x80, 0x00, 0x00, 0x00};
    try {
      mdlID3::DecodeSize(bytes.data(), syncsafe);
      ADD_FAILURE() << "no exception, syncsafe " << syncsafe;
    } catch (const mdlID3::ID3Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Overflow: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("signed 32-bit"), std::string::npos) << e.what();
    }
  }
}

TEST(EncodeSize, WritesBothFormsAndDropsHighBitsWhenSyncsafe) {
  struct Case {
    std::int32_t value;
    bool syncsafe;
    Bytes expected;
  };
  // The syncsafe form keeps 28 bits, so 0x10000001 writes 00 00 00 01. Big-endian 257 is 00 00 01
  // 01.
  const Case cases[] = {
      {257, true, {0x00, 0x00, 0x02, 0x01}},
      {257, false, {0x00, 0x00, 0x01, 0x01}},
      {0x0FFFFFFF, true, {0x7F, 0x7F, 0x7F, 0x7F}},
      {0x10000001, true, {0x00, 0x00, 0x00, 0x01}},  // bit 28 is dropped
      {0x12345678, false, {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    Bytes out(4, 0xAA);
    mdlID3::EncodeSize(c.value, c.syncsafe, out.data());
    EXPECT_EQ(out, c.expected) << c.value;
  }
}

TEST(GetID3v2TagSize, MeasuresHeaderBodyAndFooter) {
  using mpegfixture::Id3v2Header;
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t offset;
    std::int32_t expected;
  };
  const Bytes size257 = {0x00, 0x00, 0x02, 0x01};
  // The size is 10 header bytes plus the body, plus a 10-byte footer only in version 4 with flag
  // 0x10: 257 gives 267 or 277. A failed probe returns 0, including a total beyond int32, such as
  // 0x7FFFFFFF plus 20.
  const Case cases[] = {
      {"v3", Id3v2Header(3, 0, size257), 0, 267},
      {"v4 with footer", Id3v2Header(4, 0x10, size257), 0, 277},
      {"v3 ignores footer flag", Id3v2Header(3, 0x10, size257), 0, 267},
      {"v2", Id3v2Header(2, 0, size257), 0, 267},
      {"at an offset", Bytes(100, 0xFF) + Id3v2Header(3, 0, size257), 100, 267},
      {"no signature", B("ID4") + Bytes(7, 0), 0, 0},
      {"lower case", B("id3") + Bytes{3, 0, 0, 0, 0, 2, 1}, 0, 0},
      {"header cut short", B("ID3") + Bytes{3, 0}, 0, 0},
      {"offset past the end", Id3v2Header(3, 0, size257), 50, 0},
      {"negative offset", Id3v2Header(3, 0, size257), -1, 0},
      {"size byte with top bit", Id3v2Header(3, 0, {0x00, 0x00, 0x80, 0x00}), 0, 32768 + 10},
      {"size does not fit", Id3v2Header(4, 0x10, {0x7F, 0xFF, 0xFF, 0xFF}), 0, 0},
      {"first size byte with top bit", Id3v2Header(3, 0, {0x80, 0, 0, 0}), 0, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh temporary file, opened for reading through the real file system.
    TempFile f(c.file);
    mdlID3::TagFile file(f.path(), mdlID3::TagFile::Access::Read, mdlID3::SystemFileSystem());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(mdlID3::GetID3v2TagSize(file, c.offset), c.expected) << c.name;
  }
}

TEST(ClearReadOnly, GivesOwnerWriteAndKeepsNameAndOtherModeBits) {
  TempFile f({1, 2, 3}, ".hidden.mp3");
  // Mode 0454 leaves the owner without write; ClearReadOnly adds only that bit, giving 0654, and
  // keeps the dotted name and the contents.
  ASSERT_EQ(::chmod(f.path().c_str(), 0454), 0);
  mdlID3::ClearReadOnly(f.path());
  struct stat st {};
  ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0654u);
  EXPECT_EQ(f.Read(), (Bytes{1, 2, 3}));

  ASSERT_EQ(::chmod(f.path().c_str(), 0640), 0);  // already writable: untouched
  mdlID3::ClearReadOnly(f.path());
  ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const std::string missing = (f.dir() / "missing.mp3").string();
  // For a missing path the call creates nothing.
  mdlID3::ClearReadOnly(missing);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
