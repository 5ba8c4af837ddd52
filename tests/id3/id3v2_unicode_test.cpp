// Text of the record that a single byte cannot carry to every reader goes out as Unicode
// (UTF-16 in version 2.3, UTF-8 in 2.4) and reads back as written; tags of ASCII and
// Latin-1 text stay the bytes they always were.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <tuple>

#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3/unicode_samples.h"

namespace {

using namespace id3v2test;
using mdlID3::ID3Tag;
using testutil::TempFile;

// `utf8` converted by the C library, independently of the tag library's own codecs.
Bytes Iconv(const std::string& utf8, const char* to) {
  iconv_t cd = ::iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv to ") + to);
  std::string in = utf8;
  std::string out(utf8.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const std::size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error(std::string("iconv to ") + to + " failed");
  return Bytes(out.data(), outPtr);
}

// A text and its terminator as the ID3v2 encodings lay them out.
Bytes Encoded(const std::string& text, std::uint8_t encoding) {
  switch (encoding) {
    case 0: return Iconv(text, "ISO-8859-1") + Bytes{0};
    case 1: return Bytes{0xFF, 0xFE} + Iconv(text, "UTF-16LE") + Bytes{0, 0};
    default: return B(text) + Bytes{0};
  }
}

// The body a record frame must have. An address stays single-byte text, as the format has it.
Bytes ExpectedBody(const std::string& id, const std::string& text, std::uint8_t encoding) {
  if (id == "COMM") return Bytes{encoding} + B("eng") + Encoded("", encoding) + Encoded(text, encoding);
  if (id == "WXXX") return Bytes{0, 0} + B(mdlID3::Utf8ToAnsi(text)) + Bytes{0};
  return Bytes{encoding} + Encoded(text, encoding);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ID3Tag EveryField(const std::string& text) {
  return ID3Tag{text, text, text, text, text, text, text, text, text, text, text, text};
}

// ---- the encoding rule ----------------------------------------------------------------

TEST(TextEncodingFor, SingleByteOnlyForCharactersBothCodePagesEncodeAlike) {
  struct Case {
    const char* name;
    std::string text;
    std::uint8_t v23, v24;
  };
  const Case cases[] = {
      {"empty", "", 0, 0},           {"U+007F", "a\x7F", 0, 0},   {"U+0080", "a\xC2\x80", 1, 3},
      {"U+009F", "\xC2\x9F", 1, 3},  {"U+00A0", "\xC2\xA0", 0, 0}, {"U+00FF", "ÿ", 0, 0},
      {"U+0100", "Ā", 1, 3},         {"euro sign", "5 €", 1, 3},   {"malformed byte", "abc\xFF", 1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mdlID3::TextEncodingFor(c.text, 0), c.v23) << c.name;
    EXPECT_EQ(mdlID3::TextEncodingFor(c.text, 1), c.v24) << c.name;
    EXPECT_EQ(mdlID3::TextEncodingFor(c.text, 2), c.v24) << c.name << ": any selector but 0 writes 2.4";
  }
}

TEST(WriteEncodedText, WritesEachEncodingWithItsTerminator) {
  struct Case {
    std::string text;
    std::uint8_t encoding;
    Bytes expected;
  };
  const Case cases[] = {
      {"A😀", 1, {0xFF, 0xFE, 0x41, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}},  // a surrogate pair
      {"A😀", 2, {0, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0, 0}},
      {"A😀", 3, {0x41, 0xF0, 0x9F, 0x98, 0x80, 0}},
      {"é€", 0, {0xE9, 0x80, 0}},
      {"", 1, {0xFF, 0xFE, 0, 0}},
      {"", 3, {0}},
      {"a\xFF", 3, {0x61, 0xEF, 0xBF, 0xBD, 0}},  // a malformed byte of the record is U+FFFD
      {"a\xFF", 1, {0xFF, 0xFE, 0x61, 0, 0xFD, 0xFF, 0, 0}},
      {"x", 7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("encoding " + std::to_string(c.encoding) + " text " + c.text);
    Bytes out(c.expected.size() + 4, 0xEE);
    EXPECT_EQ(mdlID3::EncodedTextSize(c.text, c.encoding), static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(mdlID3::WriteEncodedText(out.data(), c.text, c.encoding), static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.expected.size())), c.expected);
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xEE)) << "wrote past the text";
  }
}

TEST(TextFrameSize, FollowsTheEncodingOfTheVersionWritten) {
  struct Case {
    std::string id, text;
    std::int32_t selector;
    std::int32_t body;
  };
  const Case cases[] = {
      {"TIT2", "€", 0, 1 + 2 + 2 + 2},      // encoding, mark, one unit, two zero bytes
      {"TIT2", "€", 1, 1 + 3 + 1},          // encoding, three UTF-8 bytes, zero byte
      {"TIT2", "é", 0, 1 + 1 + 1},          // Latin-1 stays one byte in both versions
      {"COMM", "€", 0, 1 + 3 + 4 + 6},      // the empty description is a mark and two zero bytes
      {"COMM", "😀", 1, 1 + 3 + 1 + 4 + 1},
      {"COMM", "é", 1, 1 + 3 + 1 + 1 + 1},
      {"WXXX", "€", 0, 1 + 1 + 1 + 1},      // an address stays single-byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.text + " selector " + std::to_string(c.selector));
    EXPECT_EQ(mdlID3::TextFrameSize(c.id, c.text, c.selector, false), c.body);
    EXPECT_EQ(mdlID3::TextFrameSize(c.id, c.text, c.selector, true), c.body + 10);
    Bytes out(static_cast<std::size_t>(c.body) + 14, 0xEE);
    EXPECT_EQ(mdlID3::WriteTextFrame(out.data(), c.id, c.text, c.selector), c.body + 10);
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xEE)) << "wrote past the frame";
  }
}

// ---- every text of the record, both versions ------------------------------------------

class EveryRecordText : public ::testing::TestWithParam<std::tuple<std::int32_t, TextSample>> {};

TEST_P(EveryRecordText, IsWrittenInTheEncodingItNeedsAndReadsBackAsWritten) {
  const auto& [selector, sample] = GetParam();
  // An old tag with a title the record replaces, and frames it carries over unchanged.
  const Bytes txxx = Bytes{1, 0xFF, 0xFE, 'k', 0, 0, 0, 0xFF, 0xFE, 0xFC, 0, 0, 0};
  const Bytes priv = B("zorla.example") + Bytes{0, 0x80, 0x9F, 0xFF};
  const Bytes old = Tag(3, 0, Frame23("TIT2", Text("old")) + Frame23("TXXX", txxx) + Frame23("PRIV", priv) + Zeros(20));
  const Bytes audio = Audio(900, 21);
  TempFile f(old + audio);
  const ID3Tag tag = EveryField(sample.text);
  ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, false, false));

  const Bytes file = f.Read();
  const std::uint8_t encoding = sample.singleByte ? 0 : selector == 0 ? 1 : 3;
  std::vector<Frame> expected;
  if (!sample.text.empty())
    for (const char* id : {"TPE1", "TALB", "TIT2", selector == 0 ? "TYER" : "TDRC", "TCON", "COMM", "TRCK", "TENC",
                           "WXXX", "TCOP", "TCOM", "TOPE"})
      expected.push_back({id, ExpectedBody(id, sample.text, encoding)});
  expected.push_back({"TXXX", txxx});
  expected.push_back({"PRIV", priv});
  EXPECT_EQ(FramesOf(file), expected);
  const std::size_t tagSize = 10 + TagSizeField(file);
  ASSERT_EQ(file.size(), tagSize + audio.size());
  EXPECT_EQ(Bytes(file.begin() + static_cast<long>(tagSize), file.end()), audio);

  ID3Tag back;
  ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), back));
  ID3Tag want = tag;
  want.URL = mdlID3::AnsiToUtf8(mdlID3::Utf8ToAnsi(sample.text));  // the code page's characters survive
  if (selector != 0) want.Year = FirstFourCharacters(sample.text);  // all the reader takes of a date
  ExpectSameTag(back, want);
}

INSTANTIATE_TEST_SUITE_P(
    BothVersions, EveryRecordText, ::testing::Combine(::testing::Values(0, 1), ::testing::ValuesIn(TextSamples())),
    [](const ::testing::TestParamInfo<EveryRecordText::ParamType>& info) {
      return std::string(std::get<0>(info.param) == 0 ? "V23_" : "V24_") + std::get<1>(info.param).name;
    });

// ---- tags that were right before ------------------------------------------------------

// The stored files are what the writer wrote before it learned Unicode, over an old tag with
// frames to carry: a tag of ASCII and Latin-1 text must not change by a byte.
TEST(WriteID3v2Tag, WritesAsciiAndLatin1TagsByteForByteAsBefore) {
  const std::string data = ID3_TEST_DATA;
  const ID3Tag tag{
      .Artist = "Les Éléphants",
      .Album = "Café à la crème",
      .Title = " Über die Brücke ",
      .Year = "1999",
      .Genre = "Rock",
      .Comment = "½ × ¿\u00A0ÿ",
      .Track = "3/12",
      .Encoder = "Zorla Rip",
      .URL = "http://zorlarip.example/señor",
      .Copyright = "© 1999 Fábrica",
      .Composer = "Händel",
      .OrigArtist = "Ñandú",
  };
  for (const auto& [selector, stored] : {std::pair{0, "/latin1_v23.mp3"}, std::pair{1, "/latin1_v24.mp3"}}) {
    SCOPED_TRACE(stored);
    TempFile f(ReadFileBytes(data + "/latin1_before.mp3"));
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), tag, selector, false, false));
    EXPECT_EQ(f.Read(), ReadFileBytes(data + stored));
  }
}

}  // namespace
