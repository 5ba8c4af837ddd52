// MPEG audio properties: the first frame header, VBR headers, tag probes and the errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <tuple>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/mpeg_fixture.h"
#include "id3/mpeg_header.h"
#include "id3/io/tag_file.h"
#include "id3/temp_file.h"

namespace {

using mpegfixture::Header;
using mpegfixture::HeaderBytes;
using testutil::B;
using testutil::operator+;
using testutil::Bytes;
using testutil::TempFile;

// Builds a zero-filled file of fileSize bytes with the header's four bytes at offset 0, then
// copies inside at offset. Because inside is copied second, placing it at offset 0 would overwrite
// the header. std::copy does not grow the vector, so callers must keep fileSize at least 4 and
// offset + inside.size() within fileSize.
Bytes HeaderAt0(const Header& h, std::size_t fileSize, const Bytes& inside = {}, std::size_t offset = 0) {
  Bytes file(fileSize, 0);
  const auto hb = HeaderBytes(h);
  std::copy(hb.begin(), hb.end(), file.begin());
  std::copy(inside.begin(), inside.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  return file;
}

// A record whose every field differs from what a call would store, to see what it touches.
mdlID3::MP3Info Sentinel() {
  mdlID3::MP3Info info;
  info.Version = "old";
  info.UsesChecksums = true;
  info.Bitrate = -7;
  info.Frequency = -7;
  info.VBR = true;
  info.ChannelMode = "old";
  info.Copyrighted = info.Original = info.Emphasis = true;
  info.Length = info.ID3v1Version = info.ID3v2Version = info.FileSize = -7;
  return info;
}

// Ties references to all thirteen record fields into one tuple, so a single EXPECT_EQ compares
// every field and prints both sides on failure. The tuple refers into i and must not outlive it.
auto Fields(const mdlID3::MP3Info& i) {
  return std::tie(i.Version, i.UsesChecksums, i.Bitrate, i.Frequency, i.VBR, i.ChannelMode,
                  i.Copyrighted, i.Original, i.Emphasis, i.Length, i.ID3v1Version,
                  i.ID3v2Version, i.FileSize);
}

// Counts the entries of /proc/self/fd, so it works only where that Linux directory exists. Callers
// only compare two counts, so any descriptor held by the iteration itself shows up in both and
// cancels out.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator()));
}

// One expected record per header. Length is in whole seconds, derived from fileSize and bitrate
// because these files hold no VBR header.
struct HeaderCase {
  const char* name;
  Header header;
  std::size_t fileSize;
  const char* version;
  bool checksums;
  std::int32_t bitrate, frequency;
  const char* channelMode;
  bool copyrighted, original, emphasis;
  std::int32_t length;
};

// Codes follow mpegfixture::Header, not the printed names: version 3 is MPEG-1 and 0 is MPEG-2.5;
// layer 1 is layer 3 and 3 is layer 1. Every other field keeps its default, among them no CRC and
// the original flag set.
Header Make(int version, int layer, int bitrateIndex, int frequency, int mode) {
  Header h;
  h.version = version, h.layer = layer, h.bitrateIndex = bitrateIndex;
  h.frequency = frequency, h.mode = mode;
  return h;
}

// crc true clears the protection bit, which the call reports as UsesChecksums. emphasis is the
// two-bit code, and each nonzero code in the table below reads back as true.
Header With(Header h, bool crc, bool copyright, bool original, int emphasis) {
  h.crc = crc, h.copyright = copyright, h.original = original, h.emphasis = emphasis;
  return h;
}

const HeaderCase kHeaderCases[] = {
    {"FF FB 90 64", Header{}, 1000000, "version 1 layer 3", false, 128, 44100, "Joint stereo",
     false, true, false, 62},  // 62.5 goes to the even neighbour
    {"half rounds up to even", Header{}, 1016000, "version 1 layer 3", false, 128, 44100,
     "Joint stereo", false, true, false, 64},  // 63.5
    {"v1 layer 1", With(Make(3, 3, 14, 1, 0), true, false, false, 0), 1000000,
     "version 1 layer 1", true, 448, 48000, "Stereo", false, false, false, 18},
    {"v1 layer 2", With(Make(3, 2, 9, 2, 2), false, true, false, 1), 1000000, "version 1 layer 2",
     false, 160, 32000, "Dual channel", true, false, true, 50},
    {"v1 layer 3 index 14", Make(3, 1, 14, 0, 0), 1000000, "version 1 layer 3", false, 320,
     44100, "Stereo", false, true, false, 25},
    {"v2 layer 3 mono", Make(2, 1, 14, 0, 3), 1000000, "version 2 layer 3", false, 160, 22050,
     "Mono", false, true, false, 50},
    {"v2 layer 1", With(Make(2, 3, 9, 1, 1), false, false, true, 2), 1000000,
     "version 2 layer 1", false, 144, 24000, "Joint stereo", false, true, true, 56},
    {"v2 layer 2 index 14", Make(2, 2, 14, 2, 1), 1000000, "version 2 layer 2", false, 160,
     16000, "Joint stereo", false, true, false, 50},
    {"v2.5 layer 3", Make(0, 1, 9, 2, 1), 1000000, "version 2.5 layer 3", false, 80, 8000,
     "Joint stereo", false, true, false, 100},
    {"v2.5 layer 2", Make(0, 2, 1, 1, 0), 1000000, "version 2.5 layer 2", false, 8, 12000,
     "Stereo", false, true, false, 1000},
    {"v2.5 layer 1 44.1 kHz", Make(0, 3, 14, 0, 0), 1000000, "version 2.5 layer 1", false, 256,
     11025, "Stereo", false, true, false, 31},
    {"reserved frequency, CBR", Make(3, 1, 9, 3, 1), 1000000, "version 1 layer 3", false, 128, 0,
     "Joint stereo", false, true, false, 62},
};

// gtest calls this to print a parameter in failure messages, so a case shows up by its name rather
// than as raw struct bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

// Starting from the sentinel makes any field the call fails to write show its old value. No tag is
// in the file, so both tag probes must report -1.
TEST_P(HeaderTable, DecodesEveryField) {
  const HeaderCase& c = GetParam();
  TempFile f(HeaderAt0(c.header, c.fileSize));
  mdlID3::MP3Info info = Sentinel();
  ASSERT_TRUE(mdlID3::GetMP3Info(f.path(), info));
  mdlID3::MP3Info want;
  want.Version = c.version;
  want.UsesChecksums = c.checksums;
  want.Bitrate = c.bitrate;
  want.Frequency = c.frequency;
  want.VBR = false;
  want.ChannelMode = c.channelMode;
  want.Copyrighted = c.copyrighted;
  want.Original = c.original;
  want.Emphasis = c.emphasis;
  want.Length = c.length;
  want.ID3v1Version = -1;
  want.ID3v2Version = -1;
  want.FileSize = static_cast<std::int32_t>(c.fileSize);
  EXPECT_EQ(Fields(info), Fields(want));
}

// Parameterised test names may hold only letters, digits and underscores, so every other character
// becomes '_': "FF FB 90 64" turns into FF_FB_90_64. The names must stay distinct after this
// change.
INSTANTIATE_TEST_SUITE_P(MP3Info, HeaderTable, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           // The cast keeps chars above 127 from reaching isalnum as negative
                           // values, which it does not accept.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(MP3Info, VbrHeaders) {
  using mpegfixture::VbriHeader;
  using mpegfixture::XingHeader;
  const Header v1 = Header{};              // Xing at 36, VBRI at 36
  const Header v1mono = Make(3, 1, 9, 0, 3);  // Xing at 21
  const Header v2mono = Make(2, 1, 9, 0, 3);  // Xing at 13
  // first goes at firstAt and second at secondAt. second is written afterwards, so it wins where
  // the two overlap; an empty second copies nothing.
  struct Case {
    const char* name;
    Header header;
    Bytes first, second;
    std::size_t firstAt, secondAt;
    bool vbr;
    std::int32_t bitrate, length;
  };
  // Flags 0x03 set both the frame count and the byte count. 1000 frames of 1152 samples at 44100
  // Hz last 26.1 s, and 522,450 * 8 bits over that time is 160,000 bit/s, so the VBR cases expect
  // 160 and 26.
  const Bytes xing = XingHeader("Xing", 0x03, 1000, 522450);
  const Case cases[] = {
      {"Xing", v1, xing, {}, 36, 0, true, 160, 26},
      // A constant-rate file's header: the header's rate, the length from the frame count
      // (1000 * 1152 / 44100 = 26.1) and never from the byte count.
      {"Info is constant", v1, XingHeader("Info", 0x03, 1000, 522450), {}, 36, 0, false, 128, 26},
      {"Info without a frame count", v1, XingHeader("Info", 0x02, 1000, 522450), {}, 36, 0, false, 128, 1},
      {"Info frame count only", v1, XingHeader("Info", 0x01, 5000, 0), {}, 36, 0, false, 128, 131},
      {"only the frame count", v1, XingHeader("Xing", 0x01, 1000, 522450), {}, 36, 0, false, 128, 1},
      {"only the byte count flag", v1, XingHeader("Xing", 0x02, 1000, 522450), {}, 36, 0, false, 128, 1},
      {"signature case matters", v1, XingHeader("xing", 0x03, 1000, 522450), {}, 36, 0, false, 128, 1},
      {"mono MPEG-1 at 21", v1mono, xing, {}, 21, 0, true, 160, 26},
      {"mono MPEG-1 not at 36", v1mono, xing, {}, 36, 0, false, 128, 1},
      {"VBRI", v1, VbriHeader(522450, 1000), {}, 36, 0, true, 160, 26},
      // MPEG-2 mono: Xing at 13 and VBRI at 36 both present; the VBRI counts win.
      // 1,152,000 / 2000 / 576 / 125 * 22050 = 176.4; 2000 / 22050 * 576 = 52.2.
      {"VBRI replaces Xing", v2mono, xing, VbriHeader(1152000, 2000), 13, 36, true, 176, 52},
  };
  for (const Case& c : cases) {
    // Every case file is 20,000 bytes. When a count is missing, the header's 128 kbit/s stands and
    // the length falls back to the file size: 160,000 / 128,000 = 1.25 gives 1.
    Bytes file = HeaderAt0(c.header, 20000, c.first, c.firstAt);
    std::copy(c.second.begin(), c.second.end(), file.begin() + static_cast<std::ptrdiff_t>(c.secondAt));
    TempFile f(file);
    mdlID3::MP3Info info;
    ASSERT_TRUE(mdlID3::GetMP3Info(f.path(), info)) << c.name;
    EXPECT_EQ(std::tie(info.VBR, info.Bitrate, info.Length), std::tie(c.vbr, c.bitrate, c.length))
        << c.name;
  }
}

TEST(MP3Info, SearchOutcomes) {
  const auto ff = HeaderBytes(Header{});
  const Bytes header(ff.begin(), ff.end());
  // By the fixture's encoding, the second byte is 0xE0 | version << 3 | layer << 1 | the no-CRC
  // bit. 0xEB carries the reserved version code 1, while 0xF9 carries version code 3 with the
  // reserved layer code 0; that is why its case leaves "version 1" in the record.
  const Bytes reservedVersion = {0xFF, 0xEB, 0x90, 0x64};
  const Bytes reservedLayer = {0xFF, 0xF9, 0x90, 0x64};
  const Bytes v2 = {0xFF, 0xF3, 0x90, 0xC4};  // MPEG-2 layer 3, 80 kbit/s, mono
  struct Case {
    const char* name;
    Bytes file;
    bool found;
    const char* version;  // after the call
    std::int32_t bitrate, id3v1, id3v2;
  };
  // The size bytes are sync-safe, seven bits each: 2 * 128 + 1 = 257, the length of tagBody. So v2
  // starts exactly where the tag ends, and the sync inside tagBody must be skipped.
  const Bytes id3v23 = mpegfixture::Id3v2Header(3, 0, {0x00, 0x00, 0x02, 0x01});
  const Bytes tagBody = Bytes(100, 0) + header + Bytes(153, 0);  // 257 bytes with a sync inside
  // Both are 128-byte ID3v1 blocks that begin with "TAG". v11 has a zero at byte 125 and a nonzero
  // byte 126, the ID3v1.1 track form, which the probe reports as 1. v10's nonzero byte 125 makes
  // it 1.0, reported as 0.
  Bytes v11(128, 0), v10(128, 0);
  std::memcpy(v11.data(), "TAG", 3);
  std::memcpy(v10.data(), "TAG", 3);
  v11[126] = 4;
  v10[125] = 'x', v10[126] = 4;
  // The header-as-last-candidate case puts the sync at size - 4 = 10. A tag claiming more than the
  // file makes the search fail, yet ID3v2Version is still 3. An ID3v1 block is probed even when no
  // frame is found.
  const Case cases[] = {
      {"4 zero bytes", Bytes(4, 0), false, "old", -7, -1, -1},
      {"header is the last candidate", Bytes(10, 0) + header, true, "version 1 layer 3", 128, -1, -1},
      {"sync in the last three bytes", Bytes(10, 0) + Bytes{0xFF, 0xFB, 0x90}, false, "old", -7, -1, -1},
      {"search starts after the ID3v2 tag", id3v23 + tagBody + v2 + Bytes(1000, 0), true,
       "version 2 layer 3", 80, -1, 3},
      {"ID3v2 tag longer than the file", id3v23 + Bytes(100, 0) + header, false, "old", -7, -1, 3},
      {"reserved version stops the search", reservedVersion + header + Bytes(500, 0), false,
       "old", -7, -1, -1},
      {"reserved layer stops the search", reservedLayer + header + Bytes(500, 0), false,
       "version 1", -7, -1, -1},
      {"near misses are skipped", Bytes{0xFF, 0xDF, 0xFF, 0x00, 0x00, 0xFE} + header + Bytes(500, 0),
       true, "version 1 layer 3", 128, -1, -1},
      {"ID3v1.1 and ID3v2.4", mpegfixture::Id3v2Header(4, 0, {0, 0, 0, 10}) + Bytes(10, 0) + header +
       Bytes(500, 0) + v11, true, "version 1 layer 3", 128, 1, 4},
      {"ID3v1.0 without audio", Bytes(100, 0) + v10, false, "old", -7, 0, -1},
  };
  for (const Case& c : cases) {
    TempFile f(c.file);
    // Fields the call leaves alone keep "old" and -7. FileSize, however, must equal the file size
    // in every case, whether a frame is found or not.
    mdlID3::MP3Info info = Sentinel();
    EXPECT_EQ(mdlID3::GetMP3Info(f.path(), info), c.found) << c.name;
    EXPECT_EQ(std::tie(info.Version, info.Bitrate, info.ID3v1Version, info.ID3v2Version, info.FileSize),
              std::make_tuple(std::string(c.version), c.bitrate, c.id3v1, c.id3v2,
                              static_cast<std::int32_t>(c.file.size())))
        << c.name;
  }
}

// Tags stacked one behind the other in front of the audio, each holding a false frame
// header (32000 Hz) where a search would meet it first.
TEST(MP3Info, StackedID3v2TagsAreSkipped) {
  using mpegfixture::Id3v2Header;
  // The third byte 0x98 differs from the real header's 0x90 only in frequency code 2. A Frequency
  // of 32000 therefore shows that the search stopped inside a tag rather than at the audio.
  const Bytes falseHeader = {0xFF, 0xFB, 0x98, 0x64};
  // Each body is n bytes: three zeros, the false header, then zeros; n must be at least 7.
  auto body = [&](std::size_t n) { return Bytes(3, 0) + falseHeader + Bytes(n - 7, 0); };
  const Bytes v3 = Id3v2Header(3, 0, {0, 0, 0, 100}) + body(100);
  // Flag 0x10 marks an ID3v2.4 footer: ten bytes holding "3DI", version, flags and the same size.
  // The footer is not counted in the size field, so skipping this tag takes 10 + 50 + 10 bytes.
  const Bytes v4Footer = Id3v2Header(4, 0x10, {0, 0, 0, 50}) + body(50) + B("3DI") + Bytes{4, 0, 0x10, 0, 0, 0, 50};
  const Bytes v2 = Id3v2Header(2, 0, {0, 0, 0, 30}) + body(30);
  // The sync-safe 0x7F in the second size byte means 127 * 16,384 = 2,080,768 bytes, past the end
  // of the file. This tag is not skipped, so the false header in its body is met.
  const Bytes claimsTooMuch = Id3v2Header(3, 0, {0, 0x7F, 0, 0}) + body(40);
  const auto real = HeaderBytes(Header{});
  // 4 + 159,996 = 160,000 bytes, and 160,000 * 8 / 128,000 = 10 s, the length every case expects.
  const Bytes audio = Bytes(real.begin(), real.end()) + Bytes(159996, 0);  // 10 s at 128 kbit/s
  Bytes emptyTags;
  // Each empty tag is a bare ten-byte header with size 0, so the next one starts right behind it.
  for (int i = 0; i < 1000; ++i) emptyTags = emptyTags + Id3v2Header(3, 0, {0, 0, 0, 0});
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t frequency, length, id3v2;
  };
  const Case cases[] = {
      {"two tags", v3 + v4Footer + audio, 44100, 10, 3},
      {"three tags", v3 + v4Footer + v2 + audio, 44100, 10, 3},
      {"the first tag decides the version", v4Footer + v3 + v2 + audio, 44100, 10, 4},
      {"a thousand empty tags", v3 + emptyTags + audio, 44100, 10, 3},
      // Only a tag that starts where the previous one ends and fits in the file is skipped.
      {"a byte between the tags", v3 + Bytes{0} + v2 + audio, 32000, 10, 3},
      {"a second tag larger than the file", v3 + claimsTooMuch + audio, 32000, 10, 3},
  };
  for (const Case& c : cases) {
    TempFile f(c.file);
    mdlID3::MP3Info info;
    ASSERT_TRUE(mdlID3::GetMP3Info(f.path(), info)) << c.name;
    EXPECT_EQ(std::tie(info.Version, info.Frequency, info.Length, info.ID3v2Version),
              std::make_tuple(std::string("version 1 layer 3"), c.frequency, c.length, c.id3v2))
        << c.name;
  }
}

// A three-byte file is too short for any header, the missing path cannot be opened, and the
// directory is not a regular file. Each call must return false before writing a single field,
// FileSize included.
TEST(MP3Info, UnreadableOrTinyFileLeavesRecordAlone) {
  TempFile f(Bytes{0xFF, 0xFB, 0x90});
  const std::string missing = (f.dir() / "none.mp3").string();
  for (const std::string& path : {f.path(), missing, f.dir().string()}) {
    mdlID3::MP3Info info = Sentinel();
    EXPECT_FALSE(mdlID3::GetMP3Info(path, info)) << path;
    EXPECT_EQ(Fields(info), Fields(Sentinel())) << path;
  }
}

TEST(MP3Info, ZeroDivisorsAndOverflowsThrowAndCloseTheFile) {
  using mpegfixture::VbriHeader;
  using mpegfixture::XingHeader;
  // Bitrate index 0 gives a rate of 0, which the length calculation would divide by; frequency
  // code 3 gives a sample rate of 0, which the VBR arithmetic divides by.
  Header freeFormat;
  freeFormat.bitrateIndex = 0;
  Header reservedFrequency;
  reservedFrequency.frequency = 3;
  struct Case {
    const char* name;
    Bytes file;
    std::vector<const char*> phrases;
    bool vbr;  // as left in the record
  };
  // The frame counts 0x80000000 and 0xFFFFFFFF, and the VBRI byte count 0x90000000, exceed the
  // largest signed 32-bit value. Each case must throw an ID3Error whose message starts with the
  // first phrase and contains the others.
  const Case cases[] = {
      {"free format", HeaderAt0(freeFormat, 5000), {"Division by zero: ", "bit rate"}, false},
      {"VBR at a reserved frequency", HeaderAt0(reservedFrequency, 5000, XingHeader("Xing", 3, 1000, 522450), 36),
       {"Division by zero: ", "sampling frequency"}, true},
      {"Xing frame count", HeaderAt0(Header{}, 5000, XingHeader("Xing", 3, 0x80000000u, 522450), 36),
       {"Overflow: ", "frame count", "Xing"}, true},
      {"Info frame count", HeaderAt0(Header{}, 5000, XingHeader("Info", 3, 0xFFFFFFFFu, 1000), 36),
       {"Overflow: ", "frame count", "Info"}, false},
      {"VBRI byte count", HeaderAt0(Header{}, 5000, VbriHeader(0x90000000u, 1000), 36),
       {"Overflow: ", "byte count", "VBRI"}, true},
  };
  // Counted once before the loop, so a descriptor left open by any throwing call shows up in the
  // comparison at the end of its iteration.
  const std::size_t descriptors = OpenDescriptors();
  for (const Case& c : cases) {
    TempFile f(c.file);
    mdlID3::MP3Info info = Sentinel();
    // Bitrate starts at 0 instead of the sentinel's -7, and the check below expects 0 again, so a
    // case may store only a zero rate before it throws.
    info.Bitrate = 0;
    info.VBR = c.vbr;
    try {
      mdlID3::GetMP3Info(f.path(), info);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const mdlID3::ID3Error& e) {
      const std::string message = e.what();
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the first phrase.
      EXPECT_EQ(message.rfind(c.phrases[0], 0), 0u) << message;
      for (const char* phrase : c.phrases) EXPECT_NE(message.find(phrase), std::string::npos) << message;
    }
    // Fields before the failure are set; the length and the probes are not reached.
    EXPECT_EQ(info.Version, "version 1 layer 3") << c.name;
    EXPECT_EQ(info.ChannelMode, "Joint stereo") << c.name;
    EXPECT_EQ(info.Bitrate, 0) << c.name;
    // Length, the ID3v1 probe and FileSize keep the sentinel's -7, showing that the call stops
    // before any of them.
    EXPECT_EQ(std::tie(info.Length, info.ID3v1Version, info.FileSize), std::make_tuple(-7, -7, -7))
        << c.name;
    EXPECT_TRUE(info.Original) << c.name;  // the sentinel: header flags come last
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.name;
  }
}

// Index 15 is invalid, so the call keeps the record's Bitrate of 256 and computes the length from
// it: 256 kbit/s is 32,000 bytes per second.
TEST(MP3Info, InvalidBitrateIndexKeepsTheRecordsBitrate) {
  Header h;
  h.bitrateIndex = 15;
  TempFile f(HeaderAt0(h, 64000));
  mdlID3::MP3Info info;
  info.Bitrate = 256;
  ASSERT_TRUE(mdlID3::GetMP3Info(f.path(), info));
  EXPECT_EQ(info.Bitrate, 256);
  EXPECT_EQ(info.Length, 2);  // 64,000 / 32,000
}

// Megabytes of non-audio before the first frame, with near misses and a sync split
// across every read boundary one could pick: same record as the frame alone gives.
TEST(MP3Info, LargeJunkBeforeFirstFrameGivesSameResult) {
  // The Info header gives 1000 frames, so Length is 1000 * 1152 / 44100 = 26. It does not depend
  // on the file size and comes out the same with the junk in front.
  const Bytes audio = HeaderAt0(Header{}, 1000000, mpegfixture::XingHeader("Info", 3, 1000, 522450), 36);
  std::mt19937 rng(7);
  // Three MiB plus 17 bytes, so the end of the junk falls on no power-of-two boundary.
  Bytes junk(3 * 1024 * 1024 + 17);
  for (auto& b : junk) b = static_cast<std::uint8_t>(rng() % 255);  // no 0xFF ...
  // Every 4093 bytes, an 0xFF followed by 0xDF, which is below 0xE0, forms a near miss the search
  // must step over. Since 4093 is not a power of two, these pairs land at shifting offsets within
  // power-of-two read blocks.
  for (std::size_t i = 0; i + 1 < junk.size(); i += 4093) junk[i] = 0xFF, junk[i + 1] = 0xDF;
  // The last junk bytes, FF 7F, are a near miss sitting right before the audio's own FF FB.
  junk[junk.size() - 2] = 0xFF, junk.back() = 0x7F;  // ... and no sync at all
  TempFile alone(audio), after(junk + audio);
  mdlID3::MP3Info a, b;
  ASSERT_TRUE(mdlID3::GetMP3Info(alone.path(), a));
  ASSERT_TRUE(mdlID3::GetMP3Info(after.path(), b));
  EXPECT_EQ(b.FileSize, static_cast<std::int32_t>(junk.size() + audio.size()));
  // Only FileSize may differ; copying it across lets one comparison cover every other field.
  b.FileSize = a.FileSize;
  EXPECT_EQ(Fields(b), Fields(a));
  EXPECT_FALSE(a.VBR);  // an Info header marks a constant rate
}

// The block search against the plain rule: the first p in [start, size - 4] with
// byte p = 0xFF and byte p + 1 >= 0xE0, for many block sizes and starts.
TEST(MP3Info, BlockSearchMatchesPerPositionRule) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    // Sizes run from 0 to 299, so some files are shorter than four bytes and hold no candidate at
    // all.
    Bytes data(rng() % 300);
    for (auto& b : data) {
      const auto r = rng() % 100;
      // About 8% of bytes are 0xFF and 4% lie in 0xE0..0xFF, so sync pairs and near misses are
      // frequent.
      b = r < 8 ? 0xFF : r < 12 ? 0xE0 + rng() % 32 : rng() % 256;
    }
    TempFile f(data);
    mdlID3::TagFile file(f.path(), mdlID3::TagFile::Access::Read, mdlID3::SystemFileSystem());
    ASSERT_TRUE(file.IsOpen());
    // One window for the whole round, so that searches also start from what an earlier
    // one left in it.
    mdlID3::FileWindow window(file, 1 + rng() % 64);
    const auto size = static_cast<std::int64_t>(data.size());
    // size - 5 and size - 4 are negative for files under five or four bytes, and size + 3 lies
    // past the end. The reference clamps a negative start to 0, and the search must agree with it.
    for (std::int64_t start : {std::int64_t{0}, std::int64_t{1}, size / 2, size - 5, size - 4, size - 3, size + 3}) {
      std::int64_t expected = -1;
      for (std::int64_t p = std::max<std::int64_t>(start, 0); p <= size - 4; ++p)
        if (data[static_cast<std::size_t>(p)] == 0xFF && data[static_cast<std::size_t>(p) + 1] >= 0xE0) {
          expected = p;
          break;
        }
      // Several block sizes are smaller than a four-byte header, so a sync split across blocks
      // gets tried.
      for (std::size_t block : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 1024u}) {
        std::int64_t position = -1;
        std::uint8_t h[4] = {};
        const bool found = mdlID3::FindFrameSync(window, start, size, position, h, block);
        // A miss is mapped to -1, so found and position are checked in one assertion.
        ASSERT_EQ(found ? position : -1, expected) << "round " << round << " start " << start << " block " << block;
        if (found) {
          // The four header bytes handed back must be the file's own bytes at the found position.
          EXPECT_EQ(Bytes(h, h + 4), Bytes(data.begin() + position, data.begin() + position + 4));
        }
      }
    }
  }
}

TEST(MP3Info, FileOf2GiBAndMore) {
  TempFile f(HeaderAt0(Header{}, 1000));
  // truncate extends the file with a hole, so the 3 GiB + 128 bytes take almost no disk.
  const std::int64_t size = (std::int64_t{3} << 30) + 128;  // sparse: costs no disk
  ASSERT_EQ(::truncate(f.path().c_str(), size), 0);
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  // Byte 125 stays zero and byte 126 is nonzero, the ID3v1.1 form, which is reported as
  // ID3v1Version 1.
  tag[126] = 9;
  {
    const int fd = ::open(f.path().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // written is checked only after close, so the descriptor is closed even when the write fails.
    const auto written = ::pwrite(fd, tag.data(), tag.size(), size - 128);
    ::close(fd);
    ASSERT_EQ(written, 128);
  }
  mdlID3::MP3Info info;
  ASSERT_TRUE(mdlID3::GetMP3Info(f.path(), info));
  EXPECT_EQ(info.FileSize, std::numeric_limits<std::int32_t>::max());  // saturated, not wrapped
  // The length uses the full 64-bit size; the saturated 2,147,483,647 bytes would give only
  // 134,218 s.
  EXPECT_EQ(info.Length, 201327);  // 3,221,225,600 / 16,000 = 201,326.6
  EXPECT_EQ(info.ID3v1Version, 1);
  EXPECT_EQ(info.Bitrate, 128);
}

}  // namespace
