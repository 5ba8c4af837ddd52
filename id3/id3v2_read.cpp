// The ID3v2 reader: tags at the start of a file, their "SEEK" chains, and a tag appended
// at the end behind its footer. Every frame access stays inside the bytes read from the
// file, whatever the sizes in the tag claim.
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "id3/id3.h"

namespace mdlID3 {

namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// A tag body as the walk sees it: `length` logical bytes, of which only the first ones are
// held in memory; the rest lie behind the end of the file and read as zeros. Holding only
// what the file has keeps a tag that claims 256 MB in a 1 KB file at about 1 KB.
class TagBody {
 public:
  TagBody(TagFile& file, std::int64_t fileSize, std::int64_t start, std::int64_t length)
      : length_(length) {
    const std::int64_t inFile = std::clamp<std::int64_t>(fileSize - start, 0, length);
    cut_ = inFile < length;
    // One zero byte behind a cut body lets unsynchronisation see the zero that follows a
    // last 0xFF, exactly as over the full zero-filled length.
    bytes_.assign(static_cast<std::size_t>(inFile + (cut_ ? 1 : 0)), 0);
    if (inFile > 0 && file.Seek(start)) file.Read(bytes_.data(), static_cast<std::size_t>(inFile));
  }

  std::int64_t length() const { return length_; }
  std::int64_t held() const { return static_cast<std::int64_t>(bytes_.size()); }
  // Bytes up to here came from the file; beyond them the body is made-up zeros. (When
  // unsynchronisation swallowed the extra zero, the last real byte counts as made up.)
  std::int64_t real() const { return held() - (cut_ ? 1 : 0); }
  std::uint8_t* data() { return bytes_.data(); }

  // Copies n bytes at pos, reading zeros outside the held bytes.
  void CopyOut(std::int64_t pos, std::int64_t n, std::uint8_t* out) const {
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t at = pos + i;
      out[i] = (at >= 0 && at < held()) ? bytes_[static_cast<std::size_t>(at)] : 0;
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
  std::vector<std::uint8_t> bytes_;
  std::int64_t length_ = 0;
  bool cut_ = false;
};

// The frame's bytes where the walk can change them in place, or a bounded copy when the
// frame runs behind the bytes held (its tail is zeros; a few of them are enough for every
// decoder to find its terminator or its four "SEEK" bytes).
class FrameBytes {
 public:
  FrameBytes(TagBody& body, std::int64_t pos, std::int64_t size) {
    if (pos + size <= body.held()) {
      ptr_ = body.data() + pos;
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

bool IsSignature(const std::uint8_t* bytes, const char* signature) {
  return BytesToString(bytes, 3, 0, true) == signature;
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

void AssignFrame(ID3Tag& tag, const std::string& id, const std::string& text) {
  if (id == "TP1" || id == "TPE1")
    tag.Artist = text;
  else if (id == "TAL" || id == "TALB")
    tag.Album = text;
  else if (id == "TT2" || id == "TIT2")
    tag.Title = text;
  else if (id == "TRK" || id == "TRCK")
    tag.Track = text;
  else if (id == "TYE" || id == "TYER")
    tag.Year = text;
  else if (id == "TDRC")
    tag.Year = FirstCharacters(text, 4);
  else if (id == "TCO" || id == "TCON")
    tag.Genre = ResolveGenreRef(text);
  else if (id == "COM" || id == "COM " || id == "COMM")
    tag.Comment = text;
  else if (id == "TEN" || id == "TENC")
    tag.Encoder = text;
  else if (id == "WXX" || id == "WXXX")
    tag.URL = text;
  else if (id == "TCR" || id == "TCOP")
    tag.Copyright = text;
  else if (id == "TOA" || id == "TOPE")
    tag.OrigArtist = text;
  else if (id == "TCM" || id == "TCOM")
    tag.Composer = text;
}

void CollectFrame(const std::string& id, const std::uint8_t* content, std::int64_t length) {
  Frames.resize(static_cast<std::size_t>(FrameCount) + 1);
  ID3Frame& frame = Frames[static_cast<std::size_t>(FrameCount)];
  frame.FrameID = id;
  frame.Size = static_cast<std::int32_t>(length);
  frame.Data.assign(content, content + length);
  ++FrameCount;
  UpgradeFrame(FrameCount - 1);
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
  bool keep;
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
    std::int64_t pos = 0;
    for (;;) {
      if (pos < 0 || pos > body.length() - 6) return;
      std::uint8_t header[6];
      body.CopyOut(pos, 6, header);
      pos += 6;
      if (header[0] == 0 && header[1] == 0 && header[2] == 0) return;  // padding
      const std::string id = BytesToString(header, 3, 0, false);
      const std::int64_t size = (header[3] << 16) | (header[4] << 8) | header[5];
      if (pos + size > body.length()) return;
      std::string text;
      if (keep) {
        if (id != "CRM" && size > 0 && pos + size <= body.real() && LongEnoughToUpgrade(id, size))
          CollectFrame(id, body.data() + pos, size);
      } else {
        FrameBytes frame(body, pos, size);
        text = DecodeFrameText(frame.data(), id, static_cast<std::int32_t>(frame.size()));
      }
      pos += size;
      AssignFrame(tag, id, text);
    }
  }

  void Version3Or4(std::int32_t version, std::int64_t start, std::int64_t footerLength,
                   bool tagUnsync) {
    const std::int64_t end = body.length() - footerLength;
    std::int64_t pos = start;
    for (;;) {
      if (pos < 0 || pos > end - 10) return;
      std::uint8_t header[10];
      body.CopyOut(pos, 10, header);
      pos += 10;
      if (header[0] == 0 && header[1] == 0 && header[2] == 0 && header[3] == 0) return;
      const std::string id = BytesToString(header, 4, 0, false);
      // A frame size too large for a signed 32-bit number ends the walk like one that runs
      // past the body.
      if (header[4] & 0x80) return;
      std::int64_t size = DecodeSize(header + 4, version == 4);
      if (pos + size > end) return;
      if (pos + size + 4 <= end) {
        // Some writers store plain sizes in version-2.4 tags: trust the syncsafe reading
        // only when a frame identifier (or padding) stands where it says the next frame is.
        std::uint8_t nextId[4];
        body.CopyOut(pos + size, 4, nextId);
        if (!IsValidFrameID(nextId)) {
          size = DecodeSize(header + 4, false);
          if (pos + size > end) return;
        }
      }
      const std::uint8_t flags = header[9];
      std::int64_t extra = 0, removed = 0;
      bool skip = false;
      FrameBytes frame(body, pos, size);
      if (version == 3) {
        skip = (flags & 0xC0) != 0;
        if (flags & 0x20) extra = 1;
      } else {
        if (flags & 0x40) extra = 1;
        skip = (flags & 0x0C) != 0;
        if (!skip && ((flags & 0x02) || tagUnsync))
          removed = RemoveUnsync(frame.data(), static_cast<std::int32_t>(frame.size()));
        if (flags & 0x01) extra += 4;
      }
      const std::int64_t length = size - extra - removed;
      std::string text;
      if (!skip) {
        if (keep && id != "SEEK") {
          if (length > 0 && pos + size <= body.real())
            CollectFrame(id, frame.data() + extra, length);
        } else if (length > 0 && extra < frame.size()) {
          // A frame cut by the end of the file holds zeros behind its bytes; decoding the
          // copy, which ends in enough of them, reads the same text.
          const std::int64_t held = std::min(length, frame.size() - extra);
          text = DecodeFrameText(frame.data() + extra, id, static_cast<std::int32_t>(held));
        }
      }
      pos += size;
      if (id == "SEEK")
        Seek(text);
      else
        AssignFrame(tag, id, text);
    }
  }
};

}  // namespace

std::int32_t ParseID3v2Tag(TagFile& file, std::int32_t offset, ID3Tag& tag, bool keep) {
  if (offset < 0) return -1;
  std::uint8_t header[10] = {};
  if (file.Seek(offset)) file.Read(header, sizeof header);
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
  TagBody body(file, fileSize, std::int64_t{offset} + 10, length);
  if (unsync && version < 4) body.RemoveUnsyncAll();

  std::int64_t extendedLength = 0;
  bool update = false;
  if (extended) {
    std::uint8_t ext[6];
    body.CopyOut(0, 6, ext);
    if (version == 3) {
      // An extended header too large to describe leaves no room for frames.
      extendedLength = (ext[0] & 0x80) ? body.length() + 1 : std::int64_t{DecodeSize(ext, false)} + 4;
    } else {
      extendedLength = (ext[0] & 0x80) ? body.length() + 1 : std::int64_t{DecodeSize(ext, true)};
      update = (ext[5] & 0x40) != 0;
    }
  }
  if (!update) ClearTag(tag);

  Walk walk{body, tag, keep, std::int64_t{offset} + body.length() + 10, fileSize};
  if (version == 2)
    walk.Version2();
  else
    walk.Version3Or4(version, extendedLength, footerLength, unsync);
  return walk.next;
}

bool ParseID3v2Chain(TagFile& file, ID3Tag& tag, bool keep) {
  bool found = false;
  std::int32_t position = 0;
  while (position != -1) {
    std::uint8_t signature[3] = {};
    if (file.Seek(position)) file.Read(signature, sizeof signature);
    if (!IsSignature(signature, "ID3")) break;
    found = true;
    const std::int32_t next = ParseID3v2Tag(file, position, tag, keep);
    // Chains only run forwards, so every chain ends.
    position = next > position ? next : -1;
  }
  return found;
}

bool ReadID3v2Tag(const std::string& path, ID3Tag& tag) {
  TagFile file;
  if (!file.Open(path, TagFile::Access::Read)) return false;
  if (ParseID3v2Chain(file, tag, false)) return true;

  // No tag at the start: look for one appended at the end, found through its footer
  // (in front of an ID3v1 block when the file ends in one).
  const std::int64_t fileSize = file.Size();
  std::int64_t footer = fileSize - 10;
  if (fileSize >= 128) {
    std::uint8_t v1[3] = {};
    if (file.Seek(fileSize - 128)) file.Read(v1, sizeof v1);
    if (IsSignature(v1, "TAG")) footer = fileSize - 138;
  }
  footer = std::max<std::int64_t>(footer, 0);
  std::uint8_t bytes[10] = {};
  if (file.Seek(footer)) file.Read(bytes, sizeof bytes);
  if (!IsSignature(bytes, "3DI")) return false;
  if (bytes[6] & 0x80) return false;  // a size past 2^31 names no place in the file
  const std::int64_t start = footer - (std::int64_t{DecodeSize(bytes + 6, true)} + 10);
  if (start < 0 || start > kMaxPosition) return false;
  ParseID3v2Tag(file, static_cast<std::int32_t>(start), tag, false);
  return true;
}

}  // namespace mdlID3
