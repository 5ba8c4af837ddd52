// The texts of a kept frame re-encoded for a version-2.3 tag. Each frame with an encoding
// byte is a row of fields; only the fields in the frame's encoding change.
#include "id3/frame_reencode.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "id3/ansi_codec.h"

namespace mdlID3 {

namespace {

enum class Field : std::uint8_t {
  Fixed1,     // one byte as it is
  Fixed3,     // three bytes (a language)
  Fixed4,     // four bytes (a time stamp)
  Fixed8,     // eight bytes (a date)
  Latin1,     // a single-byte text ending in one zero byte (a media type, a price)
  Text,       // a text in the frame's encoding, with its terminator
  TextsRest,  // the rest of the body: texts in the frame's encoding, the last one's terminator optional
  SyncedRest, // the rest: pairs of a text in the frame's encoding and a four-byte time stamp
  BinaryRest, // the rest as it is
};

struct Layout {
  std::string_view id;
  std::array<Field, 8> fields;
  std::size_t count;
};

using F = Field;
// The frames of version 2.3 (and the 2.4 frames a 2.3 tag carries under their own names)
// whose bodies hold a text encoding, field by field behind the encoding byte. Text frames
// other than TXXX share one row, below.
constexpr std::array<Layout, 10> kLayouts = {{
    {"TXXX", {F::Text, F::TextsRest}, 2},
    {"IPLS", {F::TextsRest}, 1},
    {"COMM", {F::Fixed3, F::Text, F::TextsRest}, 3},
    {"USLT", {F::Fixed3, F::Text, F::TextsRest}, 3},
    {"USER", {F::Fixed3, F::TextsRest}, 2},
    {"APIC", {F::Latin1, F::Fixed1, F::Text, F::BinaryRest}, 4},
    {"WXXX", {F::Text, F::BinaryRest}, 2},
    {"GEOB", {F::Latin1, F::Text, F::Text, F::BinaryRest}, 4},
    {"SYLT", {F::Fixed3, F::Fixed1, F::Fixed1, F::Text, F::SyncedRest}, 5},
    {"OWNE", {F::Latin1, F::Fixed8, F::TextsRest}, 3},
}};
constexpr Layout kComr = {
    "COMR", {F::Latin1, F::Fixed8, F::Latin1, F::Fixed1, F::Text, F::Text, F::Latin1, F::BinaryRest}, 8};
constexpr Layout kTextFrame = {"T***", {F::TextsRest}, 1};

const Layout* LayoutOf(const std::string& id) {
  if (id == kComr.id) return &kComr;
  for (const Layout& layout : kLayouts)
    if (id == layout.id) return &layout;
  if (id.size() == 4 && id[0] == 'T') return &kTextFrame;
  return nullptr;
}

// Where the text at `pos` in `encoding` ends: the position of its terminator, or `end`.
std::size_t TextEnd(const std::uint8_t* body, std::size_t pos, std::size_t end, std::uint8_t encoding) {
  if (encoding == 0 || encoding == 3) return std::find(body + pos, body + end, 0) - body;
  for (; pos + 1 < end; pos += 2)
    if (body[pos] == 0 && body[pos + 1] == 0) return pos;
  return end;
}

std::size_t TerminatorBytes(std::uint8_t encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

void PutUnit(std::vector<std::uint8_t>& out, char32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void PutUtf16Le(std::vector<std::uint8_t>& out, char32_t cp) {
  if (cp < 0x10000) {
    PutUnit(out, cp);
  } else {
    PutUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
    PutUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

// The text of bytes [from, to) in encoding 2 or 3, written as encoding 1 with its mark.
void PutAsUtf16(std::vector<std::uint8_t>& out, const std::uint8_t* from, const std::uint8_t* to,
                std::uint8_t encoding) {
  out.push_back(0xFF);
  out.push_back(0xFE);
  if (encoding == 3) {
    const std::string_view utf8(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
    for (std::size_t pos = 0; pos < utf8.size();) PutUtf16Le(out, NextUtf8CodePoint(utf8, pos));
    return;
  }
  // UTF-16 big-endian: units swapped, a surrogate without its partner replaced.
  for (const std::uint8_t* p = from; p + 1 < to; p += 2) {
    const char32_t unit = (char32_t{p[0]} << 8) | p[1];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const char32_t next = p + 3 < to ? (char32_t{p[2]} << 8) | p[3] : 0;
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      PutUnit(out, unit);
      PutUnit(out, next);
      p += 2;
    } else {
      PutUnit(out, high || low ? 0xFFFD : unit);
    }
  }
}

}  // namespace

bool HasTextEncoding(const std::string& id) { return LayoutOf(id) != nullptr; }

void ReencodeForVersion23(ID3Frame& frame) {
  const Layout* layout = LayoutOf(frame.FrameID);
  const std::size_t size = std::min(static_cast<std::size_t>(std::max<std::int32_t>(frame.Size, 0)), frame.Data.size());
  if (layout == nullptr || size == 0) return;
  const std::uint8_t encoding = frame.Data[0];
  if (encoding != 2 && encoding != 3) return;
  const std::uint8_t* body = frame.Data.data();
  const std::size_t stop = TerminatorBytes(encoding);

  std::vector<std::uint8_t> out{1};
  std::size_t pos = 1;
  // Copies one text and its terminator (added when the body ended first).
  auto text = [&](bool terminated) {
    const std::size_t end = TextEnd(body, pos, size, encoding);
    PutAsUtf16(out, body + pos, body + end, encoding);
    const bool had = end < size;
    if (terminated || had) out.insert(out.end(), {0, 0});
    pos = had ? end + stop : size;
  };
  auto fixed = [&](std::size_t n) {
    const std::size_t end = std::min(size, pos + n);
    out.insert(out.end(), body + pos, body + end);
    pos = end;
  };
  for (std::size_t i = 0; i < layout->count; ++i) {
    switch (layout->fields[i]) {
      case F::Fixed1: fixed(1); break;
      case F::Fixed3: fixed(3); break;
      case F::Fixed4: fixed(4); break;
      case F::Fixed8: fixed(8); break;
      case F::Latin1: {
        const std::size_t end = std::find(body + pos, body + size, 0) - body;
        fixed(end < size ? end - pos + 1 : size - pos);
        break;
      }
      case F::Text: text(true); break;
      case F::TextsRest:
        while (pos < size) text(false);
        break;
      case F::SyncedRest:
        while (pos < size) {
          text(true);
          fixed(4);
        }
        break;
      case F::BinaryRest: fixed(size - pos); break;
    }
  }
  frame.Data = std::move(out);
  frame.Size = static_cast<std::int32_t>(frame.Data.size());
}

}  // namespace mdlID3
