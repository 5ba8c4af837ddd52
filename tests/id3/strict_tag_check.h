#pragma once
// A strict check of an ID3v2.3 or 2.4 tag as this writer lays it out (no extended header,
// no unsynchronisation, no footer), written apart from the library: identifiers, sizes,
// flags, the text encodings the version has, and each text's terminator. Gives what is
// wrong, one line each; nothing for a valid tag.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "id3/temp_file.h"

namespace stricttag {

using testutil::Bytes;

// The fields behind a frame's encoding byte: a fixed run of bytes (the digit its length),
// 'L' a single-byte text with its zero byte, 'E' a text in the frame's encoding with its
// terminator, 'R' the rest as texts in the frame's encoding (the last terminator optional),
// 'S' the rest as pairs of 'E' and a four-byte time stamp, 'B' the rest as it is.
inline std::string_view FieldsOf(const std::string& id) {
  static constexpr std::pair<std::string_view, std::string_view> kFrames[] = {
      {"TXXX", "ER"}, {"IPLS", "R"}, {"TIPL", "R"}, {"TMCL", "R"}, {"COMM", "3ER"}, {"USLT", "3ER"},
      {"USER", "3R"}, {"APIC", "L1EB"}, {"WXXX", "EB"}, {"GEOB", "LEEB"}, {"SYLT", "311ES"},
      {"OWNE", "L8R"}, {"COMR", "L8L1EELB"},
  };
  for (const auto& [frame, fields] : kFrames)
    if (id == frame) return fields;
  return id[0] == 'T' ? "R" : "";
}

class Checker {
 public:
  explicit Checker(const Bytes& file) : f_(file) {}

  std::vector<std::string> Run(int expectedVersion) {
    if (f_.size() < 10 || std::string(f_.begin(), f_.begin() + 3) != "ID3") return {"no tag"};
    const int version = f_[3];
    if (version != expectedVersion) Problem("major version " + std::to_string(version));
    if (f_[4] != 0 || f_[5] != 0) Problem("revision or flags set");
    if ((f_[6] | f_[7] | f_[8] | f_[9]) & 0x80) Problem("tag size not syncsafe");
    const std::size_t end = 10 + ((std::size_t{f_[6]} << 21) | (f_[7] << 14) | (f_[8] << 7) | f_[9]);
    if (end > f_.size()) return Problem("tag runs past the file"), problems_;
    std::size_t pos = 10;
    while (pos + 10 <= end && f_[pos] != 0) {
      const std::string id(f_.begin() + static_cast<long>(pos), f_.begin() + static_cast<long>(pos) + 4);
      const std::uint8_t* s = f_.data() + pos + 4;
      if (version == 4 && ((s[0] | s[1] | s[2] | s[3]) & 0x80)) Problem(id + ": size not syncsafe");
      const std::size_t size = version == 4 ? (std::size_t{s[0]} << 21) | (s[1] << 14) | (s[2] << 7) | s[3]
                                            : (std::size_t{s[0]} << 24) | (s[1] << 16) | (s[2] << 8) | s[3];
      if (!std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
        Problem("identifier \"" + id + "\"");
      if (pos + 10 + size > end) return Problem(id + ": runs past the tag"), problems_;
      CheckName(id, version);
      const std::uint8_t format = f_[pos + 9];
      const bool opaque = version == 3 ? (format & 0xC0) != 0 : (format & 0x0C) != 0;
      if ((f_[pos + 8] & (version == 3 ? 0x1F : 0x8F)) || (format & (version == 3 ? 0x1F : 0xB0)))
        Problem(id + ": undefined flag");
      if (!opaque && format == 0) CheckBody(id, version, f_.data() + pos + 10, size);
      pos += 10 + size;
    }
    for (; pos < end; ++pos)
      if (f_[pos] != 0) return Problem("bytes in the padding"), problems_;
    return problems_;
  }

 private:
  void Problem(const std::string& what) { problems_.push_back(what); }

  // Frames with a twin in the other version go out under the version's own name.
  void CheckName(const std::string& id, int version) {
    static constexpr std::string_view kOnly23[] = {"TORY", "IPLS", "TYER"};
    static constexpr std::string_view kOnly24[] = {"TDOR", "TIPL", "TDRC"};
    const auto& names = version == 4 ? kOnly23 : kOnly24;
    if (std::find(std::begin(names), std::end(names), id) != std::end(names))
      Problem(id + ": a name of the other version");
  }

  void CheckBody(const std::string& id, int version, const std::uint8_t* body, std::size_t size) {
    const std::string_view fields = FieldsOf(id);
    if (fields.empty()) return;
    if (size == 0) return Problem(id + ": no encoding byte");
    const std::uint8_t encoding = body[0];
    if (encoding > (version == 3 ? 1 : 3)) return Problem(id + ": encoding " + std::to_string(encoding));
    std::size_t pos = 1;
    for (const char field : fields) {
      if (field >= '1' && field <= '9') {
        pos += static_cast<std::size_t>(field - '0');
      } else if (field == 'L') {
        const auto zero = std::find(body + std::min(pos, size), body + size, 0);
        if (zero == body + size) return Problem(id + ": single-byte text without its zero byte");
        pos = static_cast<std::size_t>(zero - body) + 1;
      } else if (field == 'E') {
        if (!Text(id, encoding, body, size, pos, true)) return;
      } else if (field == 'R') {
        while (pos < size)
          if (!Text(id, encoding, body, size, pos, false)) return;
      } else if (field == 'S') {
        while (pos < size) {
          if (!Text(id, encoding, body, size, pos, true)) return;
          pos += 4;
        }
      } else {
        pos = size;
      }
      if (pos > size) return Problem(id + ": shorter than its fields");
    }
  }

  // One text at `pos`: a mark in UTF-16 with one, whole code units, its terminator.
  bool Text(const std::string& id, std::uint8_t encoding, const std::uint8_t* body, std::size_t size,
            std::size_t& pos, bool terminated) {
    const bool wide = encoding == 1 || encoding == 2;
    std::size_t end = pos;
    if (wide) {
      while (end + 1 < size && !(body[end] == 0 && body[end + 1] == 0)) end += 2;
      if (end + 1 == size) return Problem(id + ": half a UTF-16 unit"), false;
    } else {
      while (end < size && body[end] != 0) ++end;
    }
    if (encoding == 1 && end > pos &&
        !((body[pos] == 0xFF && body[pos + 1] == 0xFE) || (body[pos] == 0xFE && body[pos + 1] == 0xFF)))
      return Problem(id + ": UTF-16 without its mark"), false;
    if (end >= size) {
      if (terminated) return Problem(id + ": text without its terminator"), false;
      pos = size;
      return true;
    }
    pos = end + (wide ? 2 : 1);
    return true;
  }

  const Bytes& f_;
  std::vector<std::string> problems_;
};

inline std::vector<std::string> Check(const Bytes& file, int version) { return Checker(file).Run(version); }

}  // namespace stricttag
