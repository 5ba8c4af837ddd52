#pragma once
// Small builders for ID3v2 test files: frames of the three versions and whole tags.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "id3/id3.h"
#include "id3/temp_file.h"

namespace id3v2test {

using testutil::B;
using testutil::Bytes;
using testutil::operator+;

inline Bytes Plain32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes Syncsafe32(std::uint32_t v) {
  return {static_cast<std::uint8_t>((v >> 21) & 0x7F), static_cast<std::uint8_t>((v >> 14) & 0x7F),
          static_cast<std::uint8_t>((v >> 7) & 0x7F), static_cast<std::uint8_t>(v & 0x7F)};
}

// Version-2.2 frame: 3-letter identifier, 24-bit size.
inline Bytes Frame22(const std::string& id, const Bytes& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return B(id) + Bytes{static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                       static_cast<std::uint8_t>(n)} +
         body;
}

// Version-2.3 frame: plain 32-bit size.
inline Bytes Frame23(const std::string& id, const Bytes& body, std::uint8_t formatFlags = 0) {
  return B(id) + Plain32(static_cast<std::uint32_t>(body.size())) + Bytes{0, formatFlags} + body;
}

// Version-2.4 frame: syncsafe size (or a size given explicitly, for broken writers).
inline Bytes Frame24(const std::string& id, const Bytes& body, std::uint8_t formatFlags = 0) {
  return B(id) + Syncsafe32(static_cast<std::uint32_t>(body.size())) + Bytes{0, formatFlags} + body;
}

// Tag header and body; the size field counts the body (not a footer).
inline Bytes Tag(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
  return B("ID3") + Bytes{version, 0, flags} + Syncsafe32(static_cast<std::uint32_t>(body.size())) +
         body;
}

// A version-2.4 tag with footer flag and footer.
inline Bytes TagWithFooter(const Bytes& body) {
  const Bytes size = Syncsafe32(static_cast<std::uint32_t>(body.size()));
  return B("ID3") + Bytes{4, 0, 0x10} + size + body + B("3DI") + Bytes{4, 0, 0x10} + size;
}

// A text frame body in encoding 0.
inline Bytes Text(const std::string& s) { return Bytes{0} + B(s); }

// The first four characters of a UTF-8 text: what the reader keeps of a "TDRC" date.
inline std::string FirstFourCharacters(const std::string& text) {
  std::size_t pos = 0;
  for (int count = 0; pos < text.size(); ++pos)
    if ((static_cast<std::uint8_t>(text[pos]) & 0xC0) != 0x80 && count++ == 4) break;
  return text.substr(0, pos);
}

// Audio stand-in: random bytes that never begin with a tag signature.
inline Bytes Audio(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  if (!out.empty()) out[0] = 0xFF;
  return out;
}

inline Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

// A frame as written: identifier and body.
struct Frame {
  std::string id;
  Bytes body;
  bool operator==(const Frame&) const = default;
};

inline std::uint32_t TagSizeField(const Bytes& file) {
  return (std::uint32_t{file[6]} << 21) | (file[7] << 14) | (file[8] << 7) | file[9];
}

// The frames of the tag at the start of `file` as a writer laid them out (version 3 with
// plain sizes, 4 with syncsafe ones), read independently of the library.
inline std::vector<Frame> FramesOf(const Bytes& file) {
  std::vector<Frame> frames;
  const std::size_t end = 10 + TagSizeField(file);
  const bool syncsafe = file[3] == 4;
  for (std::size_t pos = 10; pos + 10 <= end && file[pos] != 0;) {
    const Bytes s(file.begin() + static_cast<long>(pos) + 4, file.begin() + static_cast<long>(pos) + 8);
    const std::size_t size = syncsafe ? (std::size_t{s[0]} << 21) | (s[1] << 14) | (s[2] << 7) | s[3]
                                      : (std::size_t{s[0]} << 24) | (s[1] << 16) | (s[2] << 8) | s[3];
    EXPECT_EQ(file[pos + 8], 0);
    EXPECT_EQ(file[pos + 9], 0);
    frames.push_back({std::string(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos) + 4),
                      Bytes(file.begin() + static_cast<long>(pos) + 10,
                            file.begin() + static_cast<long>(pos + 10 + size))});
    pos += 10 + size;
  }
  return frames;
}

// Compares all twelve fields of two records, naming each one that differs.
inline void ExpectSameTag(const mdlID3::ID3Tag& actual, const mdlID3::ID3Tag& expected) {
  using mdlID3::ID3Tag;
  const std::pair<const char*, std::string ID3Tag::*> fields[] = {
      {"Artist", &ID3Tag::Artist},   {"Album", &ID3Tag::Album},         {"Title", &ID3Tag::Title},
      {"Year", &ID3Tag::Year},       {"Genre", &ID3Tag::Genre},         {"Comment", &ID3Tag::Comment},
      {"Track", &ID3Tag::Track},     {"Encoder", &ID3Tag::Encoder},     {"URL", &ID3Tag::URL},
      {"Copyright", &ID3Tag::Copyright}, {"Composer", &ID3Tag::Composer}, {"OrigArtist", &ID3Tag::OrigArtist},
  };
  for (const auto& [name, field] : fields) EXPECT_EQ(actual.*field, expected.*field) << name;
}

// One frame of a version-2.3 or 2.4 tag exactly as it stands in the file.
struct RawFrame {
  std::string id;
  std::uint8_t flags = 0;  // the format flags (second flag byte)
  Bytes body;
  bool operator==(const RawFrame&) const = default;
};

// The size of the tag at the start of `file` with its header (0 without one).
inline std::size_t TagLength(const Bytes& file) {
  if (file.size() < 10 || Bytes(file.begin(), file.begin() + 3) != B("ID3")) return 0;
  return 10 + ((std::size_t{file[6]} << 21) | (std::size_t{file[7]} << 14) | (std::size_t{file[8]} << 7) | file[9]);
}

// The frames of the version-2.3 or 2.4 tag at the start of `file`, read independently of
// the library (no extended header, no tag-wide unsynchronisation).
inline std::vector<RawFrame> RawFramesOf(const Bytes& file) {
  std::vector<RawFrame> frames;
  const std::size_t end = std::min(TagLength(file), file.size());
  const bool syncsafe = file[3] == 4;
  for (std::size_t pos = 10; pos + 10 <= end && file[pos] != 0;) {
    const std::uint8_t* s = file.data() + pos + 4;
    const std::size_t size = syncsafe ? (std::size_t{s[0]} << 21) | (s[1] << 14) | (s[2] << 7) | s[3]
                                      : (std::size_t{s[0]} << 24) | (s[1] << 16) | (s[2] << 8) | s[3];
    if (pos + 10 + size > end) {
      ADD_FAILURE() << "a frame runs past the tag at " << pos;
      break;
    }
    frames.push_back({std::string(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos) + 4),
                      file[pos + 9],
                      Bytes(file.begin() + static_cast<long>(pos) + 10, file.begin() + static_cast<long>(pos + 10 + size))});
    pos += 10 + size;
  }
  return frames;
}

inline Bytes Comment(const std::string& language, const std::string& text) {
  return Bytes{0} + B(language) + Bytes{0} + B(text);
}

// The tag another tagger left on a song, in version 3 or 4: the record's own frames and
// frames the record has no field for (a second comment, a user text, a picture, a frame no
// one knows).
inline Bytes SongsOwnTag(std::uint8_t version) {
  const auto frame = [version](const std::string& id, const Bytes& body) {
    return version == 3 ? Frame23(id, body) : Frame24(id, body);
  };
  Bytes picture = Bytes{0} + B("image/png") + Bytes{0, 3, 0};
  for (int i = 0; i < 3000; ++i) picture.push_back(static_cast<std::uint8_t>(i * 7));
  return Tag(version, 0,
             frame("TIT2", Text("Old Title")) + frame("TPE1", Text("Old Artist")) +
                 frame("TALB", Text("Lost Album")) + frame(version == 3 ? "TYER" : "TDRC", Text("1999")) +
                 frame("TRCK", Text("7")) + frame("TCON", Text("Jazz")) + frame("TCOM", Text("A Composer")) +
                 frame("COMM", Comment("eng", "the old comment")) +
                 frame("COMM", Comment("deu", "ein zweiter Kommentar")) +
                 frame("TXXX", Bytes{0} + B("MOOD") + Bytes{0} + B("calm")) + frame("APIC", picture) +
                 frame("XZRQ", Bytes{1, 2, 3, 0xFF, 0, 9}) + Zeros(64));
}

}  // namespace id3v2test
