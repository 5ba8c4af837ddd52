// The conversions that turn a collected frame
// into its version-2.3 form: identifier mapping, the "PIC" and "LNK" layouts, "TDOR".
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "id3/id3.h"
#include "id3/numeric.h"

namespace mdlID3 {

namespace {

// Version-2.2 identifiers and the two version-2.4 ones that have a version-2.3 twin. The
// last nine are no standard's: a popular player writes them into version-2.2 tags (the
// sort orders, the compilation mark, its own grouping and the movement), and the
// four-letter forms are what other libraries and players read. Without them such a tag
// could not be updated at all, since a frame without a four-letter form cannot be carried.
constexpr std::array<std::pair<std::string_view, std::string_view>, 73> kFrameMap = {{
    {"UFI", "UFID"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"},
    {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TCM", "TCOM"}, {"TXT", "TEXT"},
    {"TLA", "TLAN"}, {"TCO", "TCON"}, {"TAL", "TALB"}, {"TPA", "TPOS"}, {"TRK", "TRCK"},
    {"TRC", "TSRC"}, {"TYE", "TYER"}, {"TDA", "TDAT"}, {"TIM", "TIME"}, {"TRD", "TRDA"},
    {"TMT", "TMED"}, {"TFT", "TFLT"}, {"TBP", "TBPM"}, {"TCR", "TCOP"}, {"TPB", "TPUB"},
    {"TEN", "TENC"}, {"TSS", "TSSE"}, {"TOF", "TOFN"}, {"TLE", "TLEN"}, {"TSI", "TSIZ"},
    {"TDY", "TDLY"}, {"TKE", "TKEY"}, {"TOT", "TOAL"}, {"TOL", "TOLY"}, {"TOA", "TOPE"},
    {"TOR", "TORY"}, {"TDOR", "TORY"}, {"TXX", "TXXX"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
    {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
    {"IPL", "IPLS"}, {"TIPL", "IPLS"}, {"MCI", "MCDI"}, {"ETC", "ETCO"}, {"MLL", "MLLT"},
    {"STC", "SYTC"}, {"ULT", "USLT"}, {"SLT", "SYLT"}, {"COM", "COMM"}, {"RVA", "RVAD"},
    {"EQU", "EQUA"}, {"REV", "RVRB"}, {"PIC", "APIC"}, {"GEO", "GEOB"}, {"CNT", "PCNT"},
    {"POP", "POPM"}, {"BUF", "RBUF"}, {"CRA", "AENC"}, {"LNK", "LINK"},
    {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSA", "TSOA"}, {"TSP", "TSOP"}, {"TS2", "TSO2"},
    {"TSC", "TSOC"}, {"GP1", "GRP1"}, {"MVN", "MVNM"}, {"MVI", "MVIN"},
}};

// The bytes of an entry that really hold content: Size, but never more than Data has.
std::size_t ContentBytes(const ID3Frame& frame) {
  if (frame.Size <= 0) return 0;
  return std::min(static_cast<std::size_t>(frame.Size), frame.Data.size());
}

// Version-2.2 picture: the three-letter image format becomes a NUL-terminated media type.
void UpgradePicture(ID3Frame& frame) {
  const std::size_t old = ContentBytes(frame);
  // The format's case does not matter: "jpg" and "JPG" are the same image type.
  const std::string format = LowerAscii(BytesToString(frame.Data.data() + 1, 3, 0, true));
  std::string media;
  if (format == "png")
    media = "image/png";
  else if (format == "jpg")
    media = "image/jpeg";
  else if (format == "-->")
    media = "-->";
  else
    media = "image/" + format;
  const std::string mediaBytes = Utf8ToAnsi(media);
  const std::size_t l = mediaBytes.size();
  const std::size_t grown = old + l - 2;
  if (frame.Data.size() < grown) frame.Data.resize(grown);
  std::memmove(frame.Data.data() + l + 2, frame.Data.data() + 4, old - 4);
  std::memcpy(frame.Data.data() + 1, mediaBytes.data(), l);
  frame.Data[1 + l] = 0;
  frame.Size = static_cast<std::int32_t>(grown);
}

// Version-2.2 linked information: the linked three-letter identifier becomes four letters.
void UpgradeLink(ID3Frame& frame) {
  const std::size_t old = ContentBytes(frame);
  const std::string linked = MapFrameID(BytesToString(frame.Data.data(), 3, 0, true));
  if (frame.Data.size() < old + 1) frame.Data.resize(old + 1);
  std::memmove(frame.Data.data() + 4, frame.Data.data() + 3, old - 3);
  // An identifier the map leaves at three letters (or shorter) ends in zero bytes.
  std::memset(frame.Data.data(), 0, 4);
  StringToBytes(linked, 4, frame.Data.data(), false);
  frame.Size = static_cast<std::int32_t>(old + 1);
}

// The bytes of a "TDOR" body that hold its encoding byte and the year, its first four
// characters: "1987-01-02" becomes the "1987" of a "TORY". Never more than the frame has.
std::size_t YearBytes(const ID3Frame& frame) {
  const std::size_t size = ContentBytes(frame);
  if (size == 0) return 0;
  const std::uint8_t encoding = frame.Data[0];
  if (encoding != 1 && encoding != 2) return std::min<std::size_t>(5, size);  // four bytes of digits
  // UTF-16: four units behind the mark, if any.
  const std::uint8_t* d = frame.Data.data();
  const bool mark = encoding == 1 && size >= 3 && ((d[1] == 0xFF && d[2] == 0xFE) || (d[1] == 0xFE && d[2] == 0xFF));
  return std::min<std::size_t>(1 + (mark ? 2 : 0) + 8, size);
}

}  // namespace

std::string MapFrameID(const std::string& identifier) {
  for (const auto& [from, to] : kFrameMap)
    if (identifier == from) return std::string(to);
  return identifier;
}

bool IsValidFrameID(const std::uint8_t* fourBytes) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = fourBytes[i];
    if (!(b == 0 || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))) return false;
  }
  return true;
}

void UpgradeFrame(ID3Frame& frame) {
  // A picture or link too short to hold its format or identifier cannot be converted;
  // it keeps its version-2.2 form (the reader never collects such frames).
  if (frame.FrameID == "PIC") {
    if (ContentBytes(frame) < 4) return;
    UpgradePicture(frame);
  } else if (frame.FrameID == "LNK") {
    if (ContentBytes(frame) < 3) return;
    UpgradeLink(frame);
  } else if (frame.FrameID == "TDOR") {
    frame.Size = static_cast<std::int32_t>(YearBytes(frame));
  }
  frame.FrameID = MapFrameID(frame.FrameID);
}

std::int32_t RemoveUnsync(std::uint8_t* bytes, std::int32_t length) {
  if (bytes == nullptr || length < 2) return 0;
  std::int32_t read = 0, write = 0, removed = 0;
  for (;;) {
    bytes[write++] = bytes[read];
    if (read > length - 2) break;
    if (bytes[read] == 0xFF && bytes[read + 1] == 0x00) {
      ++removed;
      read += 2;
      if (read >= length) break;
    } else {
      ++read;
    }
  }
  return removed;
}

}  // namespace mdlID3
