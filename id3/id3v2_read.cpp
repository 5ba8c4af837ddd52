// The ID3v2 reader: tags at the start of a file, their "SEEK" chains, and a tag appended
// at the end behind its footer. Every frame access stays inside the bytes read from the
// file, whatever the sizes in the tag claim.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "id3/file_reads.h"
#include "id3/io/file_system.h"
#include "id3/io/file_window.h"
#include "id3/frame_walk.h"
#include "id3/id3.h"
#include "id3/id3v2_parse.h"

namespace mdlID3 {

namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// Bytes read at once while walking a tag: the tag header and the frames of a usual tag
// in front of its picture, or the padding behind it.
constexpr std::size_t kReadBlock = 4 * 1024;

// A tag body as the walk sees it: `length` logical bytes, of which only the ones the file
// holds are ever in memory; the rest lie behind the end of the file and read as zeros.
// Holding only what the file has keeps a tag that claims 256 MB in a 1 KB file at about
// 1 KB.
//
// A whole body is read at once: keep mode copies every frame, and unsynchronisation of a
// whole version-2.2 or 2.3 tag must be undone before the first frame can be found. Other
// bodies are read on demand through the window, so that the frames the record does not
// use (a picture above all) are passed over without being read.
class TagBody {
 public:
  TagBody(TagFile& file, FileWindow& window, std::int64_t fileSize, std::int64_t start,
          std::int64_t length, bool whole)
      : window_(window), start_(start), length_(length), whole_(whole) {
    inFile_ = std::clamp<std::int64_t>(fileSize - start, 0, length);
    if (!whole) return;
    cut_ = inFile_ < length;
    // One zero byte behind a cut body lets unsynchronisation see the zero that follows a
    // last 0xFF, exactly as over the full zero-filled length.
    bytes_.assign(static_cast<std::size_t>(inFile_ + (cut_ ? 1 : 0)), 0);
    const auto n = static_cast<std::size_t>(inFile_);
    const auto held = window.Held(start, n);
    if (held.size() == n)
      std::copy(held.begin(), held.end(), bytes_.begin());
    else if (n > 0)
      file.ReadSomeAt(start, bytes_.data(), n);
  }

  std::int64_t length() const { return length_; }
  // The bytes that can be had without made-up zeros in front of them.
  std::int64_t held() const { return whole_ ? static_cast<std::int64_t>(bytes_.size()) : inFile_; }
  // Bytes up to here came from the file; beyond them the body is made-up zeros. (When
  // unsynchronisation swallowed the extra zero, the last real byte counts as made up.)
  std::int64_t real() const { return whole_ ? held() - (cut_ ? 1 : 0) : inFile_; }

  // The n bytes at pos, changeable in place, when all of them can be had; else nullptr.
  std::uint8_t* Bytes(std::int64_t pos, std::int64_t n) {
    if (pos < 0 || n < 0 || pos + n > held()) return nullptr;
    if (whole_) return bytes_.data() + pos;
    if (n == 0) return nullptr;
    const auto bytes = window_.Get(start_ + pos, static_cast<std::size_t>(n));
    return bytes.size() == static_cast<std::size_t>(n) ? bytes.data() : nullptr;
  }

  // Copies n bytes at pos, reading zeros outside the held bytes.
  void CopyOut(std::int64_t pos, std::int64_t n, std::uint8_t* out) {
    std::fill(out, out + n, 0);
    const std::int64_t from = std::max<std::int64_t>(pos, 0);
    const std::int64_t to = std::min(pos + n, held());
    if (from >= to) return;
    if (whole_) {
      std::copy(bytes_.begin() + from, bytes_.begin() + to, out + (from - pos));
    } else {
      const auto bytes = window_.Get(start_ + from, static_cast<std::size_t>(to - from));
      std::copy(bytes.begin(), bytes.end(), out + (from - pos));
    }
  }

  // Undoes unsynchronisation over the whole body; returns the count of bytes removed.
  std::int32_t RemoveUnsyncAll() {
    const auto removed = RemoveUnsync(bytes_.data(), static_cast<std::int32_t>(held()));
    bytes_.resize(bytes_.size() - static_cast<std::size_t>(removed));
    length_ -= removed;
    return removed;
  }

 private:
  FileWindow& window_;
  std::int64_t start_;
  std::int64_t length_;
  std::int64_t inFile_ = 0;
  bool whole_;
  bool cut_ = false;
  std::vector<std::uint8_t> bytes_;  // a whole body
};

// The frame's bytes where the walk can change them in place, or a bounded copy when the
// frame runs behind the bytes held (its tail is zeros; a few of them are enough for every
// decoder to find its terminator or its four "SEEK" bytes).
class FrameBytes {
 public:
  FrameBytes(TagBody& body, std::int64_t pos, std::int64_t size) {
    ptr_ = body.Bytes(pos, size);
    if (ptr_ != nullptr) {
      size_ = size;
    } else {
      constexpr std::int64_t kZeroTail = 16;
      size_ = std::min(size, std::max<std::int64_t>(0, body.held() - pos) + kZeroTail);
      copy_.resize(static_cast<std::size_t>(size_));
      body.CopyOut(pos, size_, copy_.data());
      ptr_ = copy_.data();
    }
  }
  std::uint8_t* data() { return ptr_; }
  std::int64_t size() const { return size_; }

 private:
  std::vector<std::uint8_t> copy_;
  std::uint8_t* ptr_ = nullptr;
  std::int64_t size_ = 0;
};

// The three bytes are the signature exactly (as a byte-by-byte reading that stops at a
// NUL would compare them).
bool IsSignature(const std::uint8_t* bytes, const char* signature) {
  return std::memcmp(bytes, signature, 3) == 0;
}

// The first n characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < n; ++count) {
    ++pos;
    while (pos < text.size() && (static_cast<std::uint8_t>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

using Field = std::string ID3Tag::*;

// The record field a frame fills, or nullptr for a frame the record does not use.
Field FieldOf(const std::string& id) {
  // Identifiers of three and four characters as one number each, so that a lookup costs
  // a few integer compares per frame.
  constexpr auto key = [](std::string_view s) {
    std::uint64_t k = s.size();
    for (char c : s) k = (k << 8) | static_cast<std::uint8_t>(c);
    return k;
  };
  static constexpr std::pair<std::uint64_t, Field> kFields[] = {
      {key("TP1"), &ID3Tag::Artist},     {key("TPE1"), &ID3Tag::Artist},    {key("TAL"), &ID3Tag::Album},
      {key("TALB"), &ID3Tag::Album},     {key("TT2"), &ID3Tag::Title},      {key("TIT2"), &ID3Tag::Title},
      {key("TRK"), &ID3Tag::Track},      {key("TRCK"), &ID3Tag::Track},     {key("TYE"), &ID3Tag::Year},
      {key("TYER"), &ID3Tag::Year},      {key("TDRC"), &ID3Tag::Year},      {key("TCO"), &ID3Tag::Genre},
      {key("TCON"), &ID3Tag::Genre},     {key("COM"), &ID3Tag::Comment},    {key("COM "), &ID3Tag::Comment},
      {key("COMM"), &ID3Tag::Comment},   {key("TEN"), &ID3Tag::Encoder},    {key("TENC"), &ID3Tag::Encoder},
      {key("WXX"), &ID3Tag::URL},        {key("WXXX"), &ID3Tag::URL},       {key("TCR"), &ID3Tag::Copyright},
      {key("TCOP"), &ID3Tag::Copyright}, {key("TOA"), &ID3Tag::OrigArtist}, {key("TOPE"), &ID3Tag::OrigArtist},
      {key("TCM"), &ID3Tag::Composer},   {key("TCOM"), &ID3Tag::Composer},
  };
  if (id.size() < 3 || id.size() > 4) return nullptr;
  const std::uint64_t k = key(id);
  for (const auto& [fieldKey, field] : kFields)
    if (fieldKey == k) return field;
  return nullptr;
}

void AssignFrame(ID3Tag& tag, Field field, const std::string& id, std::string text) {
  if (field == nullptr) return;
  if (id == "TDRC")
    tag.Year = FirstCharacters(text, 4);
  else if (field == &ID3Tag::Genre)
    tag.Genre = ResolveGenreRef(text);
  else
    tag.*field = std::move(text);
}

void CollectFrame(KeptFrames& kept, const std::string& id, const std::uint8_t* content,
                  std::int64_t length) {
  ID3Frame& frame = kept.emplace_back();
  frame.FrameID = id;
  frame.Size = static_cast<std::int32_t>(length);
  frame.Data.assign(content, content + length);
  UpgradeFrame(frame);
}

// Conversions that read fixed fields need the frame to hold them.
bool LongEnoughToUpgrade(const std::string& id, std::int64_t length) {
  if (id == "PIC") return length >= 4;
  if (id == "LNK") return length >= 3;
  return true;
}

struct Walk {
  TagBody& body;
  ID3Tag& tag;
  KeptFrames* kept;  // keep mode: every frame goes here, no field is filled
  std::int64_t tagEnd;    // first byte behind this tag, as the walk measures it
  std::int64_t fileSize;
  std::int32_t next = -1;  // the position a "SEEK" frame names

  void Seek(const std::string& text) {
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return;
    // A position outside the file or past 2^31 holds no tag: the chain ends there.
    const std::int64_t target = tagEnd + value;
    if (target < 0 || target > kMaxPosition || target >= fileSize) return;
    next = static_cast<std::int32_t>(target);
  }

  void Version2() {
    WalkFrames22(body, body.length(), [&](const WalkedFrame& frame) {
      const std::string id = BytesToString(frame.header, 3, 0, false);
      const std::int64_t pos = frame.body, size = frame.size;
      const Field field = FieldOf(id);
      std::string text;
      if (kept != nullptr) {
        if (id != "CRM" && size > 0 && pos + size <= body.real() && LongEnoughToUpgrade(id, size))
          CollectFrame(*kept, id, body.Bytes(pos, size), size);
      } else if (field != nullptr) {
        FrameBytes bytes(body, pos, size);
        text = DecodeFrameText(bytes.data(), id, static_cast<std::int32_t>(bytes.size()));
      }
      AssignFrame(tag, field, id, std::move(text));
    });
  }

  void Version3Or4(std::int32_t version, std::int64_t start, std::int64_t footerLength,
                   bool tagUnsync) {
    WalkFrames34(body, version, start, body.length() - footerLength, [&](const WalkedFrame& frame) {
      const std::string id = BytesToString(frame.header, 4, 0, false);
      const std::int64_t pos = frame.body, size = frame.size;
      const std::uint8_t flags = frame.header[9];
      std::int64_t extra = 0;
      bool skip = false;
      if (version == 3) {
        skip = (flags & 0xC0) != 0;
        if (flags & 0x20) extra = 1;
      } else {
        if (flags & 0x40) extra = 1;
        skip = (flags & 0x0C) != 0;
        if (flags & 0x01) extra += 4;
      }
      // Only a frame with a sound identifier is kept for a rewrite: anything else carried
      // into a new tag could later be read as frames of its own.
      const bool keep = kept != nullptr && id != "SEEK" && IsSoundFrameID(frame.header);
      const Field field = FieldOf(id);
      std::string text;
      // Outside keep mode a frame that no field takes is never read: its text would be
      // thrown away.
      if (!skip && (keep || id == "SEEK" || (kept == nullptr && field != nullptr))) {
        FrameBytes bytes(body, pos, size);
        std::int64_t removed = 0;
        if (version == 4 && ((flags & 0x02) || tagUnsync))
          removed = RemoveUnsync(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        const std::int64_t length = size - extra - removed;
        if (keep) {
          if (length > 0 && pos + size <= body.real()) CollectFrame(*kept, id, bytes.data() + extra, length);
        } else if (length > 0 && extra < bytes.size()) {
          // A frame cut by the end of the file holds zeros behind its bytes; decoding the
          // copy, which ends in enough of them, reads the same text.
          const std::int64_t held = std::min(length, bytes.size() - extra);
          text = DecodeFrameText(bytes.data() + extra, id, static_cast<std::int32_t>(held));
        }
      }
      if (id == "SEEK")
        Seek(text);
      else
        AssignFrame(tag, field, id, std::move(text));
    });
  }
};

// Reads the tag whose header is at offset, through the window the caller reads the file
// with; returns the position a "SEEK" frame names, or -1.
std::int32_t ParseTag(TagFile& file, FileWindow& window, std::int32_t offset, ID3Tag& tag,
                      KeptFrames* kept) {
  if (offset < 0) return -1;
  std::uint8_t header[10] = {};
  const auto first = window.Get(offset, sizeof header);
  std::copy(first.begin(), first.end(), header);
  const std::int32_t version = header[3];
  if (version < 2 || version > 4) return -1;
  // A tag size that does not fit a signed 32-bit number rejects the tag.
  if (header[6] & 0x80) return -1;
  const std::uint8_t flags = header[5];
  const bool unsync = (flags & 0x80) != 0;
  const bool extended = version >= 3 && (flags & 0x40) != 0;
  const std::int64_t footerLength = (version == 4 && (flags & 0x10)) ? 10 : 0;
  const std::int64_t length = std::int64_t{DecodeSize(header + 6, true)} + footerLength;
  if (length > kMaxPosition) return -1;

  const std::int64_t fileSize = file.Size();
  const bool wholeUnsync = unsync && version < 4;
  TagBody body(file, window, fileSize, std::int64_t{offset} + 10, length, kept != nullptr || wholeUnsync);
  if (wholeUnsync) body.RemoveUnsyncAll();

  const ExtendedHeader ext = extended ? ReadExtendedHeader(body, version, body.length()) : ExtendedHeader{};
  const std::int64_t extendedLength = ext.length;
  const bool update = ext.update;
  if (!update) ClearTag(tag);

  Walk walk{body, tag, kept, std::int64_t{offset} + body.length() + 10, fileSize};
  if (version == 2)
    walk.Version2();
  else
    walk.Version3Or4(version, extendedLength, footerLength, unsync);
  return walk.next;
}

// The tags from `position` on, each naming the next with its "SEEK" frame; true when there
// is one at `position`.
bool ParseChain(TagFile& file, FileWindow& window, ID3Tag& tag, KeptFrames* kept, std::int32_t position = 0) {
  bool found = false;
  while (position != -1) {
    const auto signature = window.Get(position, 3);
    if (signature.size() < 3 || !IsSignature(signature.data(), "ID3")) break;
    found = true;
    const std::int32_t next = ParseTag(file, window, position, tag, kept);
    // Chains only run forwards, so every chain ends.
    position = next > position ? next : -1;
  }
  return found;
}

}  // namespace

std::int32_t ParseID3v2Tag(TagFile& file, std::int32_t offset, ID3Tag& tag, KeptFrames* kept) {
  FileWindow window(file, kReadBlock);
  return ParseTag(file, window, offset, tag, kept);
}

bool ParseID3v2Chain(TagFile& file, ID3Tag& tag, KeptFrames* kept) {
  FileWindow window(file, kReadBlock);
  return ParseChain(file, window, tag, kept);
}

void ParseID3v2ChainFrom(TagFile& file, std::int32_t position, ID3Tag& tag, KeptFrames* kept) {
  if (position <= 0) return;
  FileWindow window(file, kReadBlock);
  ParseChain(file, window, tag, kept, position);
}

bool ReadID3v2Tag(const std::string& path, ID3Tag& tag) {
  const OperationFileSystem fs;
  TagFile file;
  if (!file.Open(path, TagFile::Access::Read, fs)) return false;
  FileWindow window(file, kReadBlock);
  return ReadID3v2Tag(file, window, tag);
}

bool ReadID3v2Tag(TagFile& file, FileWindow& window, ID3Tag& tag) {
  if (ParseChain(file, window, tag, nullptr)) return true;

  // No tag at the start: look for one appended at the end, found through its footer
  // (in front of an ID3v1 block when the file ends in one).
  const std::int64_t fileSize = file.Size();
  std::int64_t footer = fileSize - 10;
  if (fileSize >= 128) {
    const auto v1 = window.Get(fileSize - 128, 3);
    if (v1.size() == 3 && IsSignature(v1.data(), "TAG")) footer = fileSize - 138;
  }
  footer = std::max<std::int64_t>(footer, 0);
  std::uint8_t bytes[10] = {};
  const auto read = window.Get(footer, sizeof bytes);
  std::copy(read.begin(), read.end(), bytes);
  if (!IsSignature(bytes, "3DI")) return false;
  if (bytes[6] & 0x80) return false;  // a size past 2^31 names no place in the file
  const std::int64_t start = footer - (std::int64_t{DecodeSize(bytes + 6, true)} + 10);
  if (start < 0 || start > kMaxPosition) return false;
  ParseTag(file, window, static_cast<std::int32_t>(start), tag, nullptr);
  return true;
}

}  // namespace mdlID3
