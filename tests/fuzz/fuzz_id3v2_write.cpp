// WriteID3v2Tag with a record and options taken from the input over a file made of the
// rest of the input, then RemoveID3v2Tag. Whatever the old tag claims, the bytes behind it
// must come back unchanged, first behind the new tag and then alone; and the record's text,
// of any script, must read back as it was written. The song is held in memory
// (support/memory_file_system.h): the library's code is the same, without a disk's cost.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "id3/file_reads.h"
#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_parse.h"
#include "support/memory_file_system.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t TagSizeField(const std::vector<std::uint8_t>& f) {
  return (std::uint32_t{f[6]} << 21) | (f[7] << 14) | (f[8] << 7) | f[9];
}

// Characters for the record's text when the input asks for characters rather than raw
// bytes: the single-byte ones both code pages share, the Windows-1252 letters of 0x80..0x9F,
// other scripts, a byte-order mark, characters beyond the Basic Multilingual Plane.
constexpr char32_t kCharacters[] = {
    0x00A0, 0x00E9, 0x00FF, 0x0080, 0x009F, 0x0100, 0x2019, 0x201C, 0x201D, 0x2013, 0x2014,
    0x20AC, 0x2026, 0x0394, 0x03A9, 0x03B5, 0x0416, 0x05D0, 0x0627, 0x3042, 0x4EAC, 0x6771,
    0xAC00, 0xD7FF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x1F3B5, 0x1F600, 0x10FFFF};

// Each byte of 0x80 or more becomes one of the characters above: well-formed UTF-8 of any
// script, which raw fuzzed bytes seldom are.
std::string AsCharacters(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    mdlID3::AppendUtf8(out, b < 0x80 ? char32_t{b} : kCharacters[b % std::size(kCharacters)]);
  }
  return out;
}

// Well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF) without the
// characters the reader turns into others (NUL ends a text, CR is dropped, LF becomes CR LF).
bool ReadsBackExactly(const std::string& s) {
  static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b == 0 || b == '\r' || b == '\n') return false;
    const std::size_t extra = b < 0x80 ? 0 : b < 0xC0 ? 4 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : 4;
    if (extra == 4 || s.size() - i <= extra) return false;
    std::uint32_t cp = extra == 0 ? b : b & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<std::uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string Expected(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos ? "" : s; }

// The song alone in its folder, every descriptor closed: no new file and no descriptor was
// left behind.
bool Alone(const memfs::MemoryFileSystem& mem) { return mem.FileCount() == 1 && mem.OpenDescriptors() == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static memfs::MemoryFileSystem mem;
  static const std::string path = memfs::MemoryFileSystem::PathOf("song.mp3");
  const mdlID3::FileSystem& fs = mem.Get();
  const auto song = [&]() -> const std::vector<std::uint8_t>& { return mem.Bytes("song.mp3"); };
  FuzzedDataProvider in(data, size);
  const std::int32_t selector = in.ConsumeIntegralInRange<std::int32_t>(0, 2);
  const bool discard = in.ConsumeBool();
  const int bufferKind = in.ConsumeIntegralInRange<int>(0, 2);  // none, too small, large enough
  const bool asCharacters = in.ConsumeBool();
  mdlID3::ID3Tag tag;
  for (std::string* field : {&tag.Artist, &tag.Album, &tag.Title, &tag.Year, &tag.Genre, &tag.Comment,
                             &tag.Track, &tag.Encoder, &tag.URL, &tag.Copyright, &tag.Composer,
                             &tag.OrigArtist}) {
    const std::string raw = in.ConsumeRandomLengthString(64);
    *field = asCharacters ? AsCharacters(raw) : raw;
  }
  const std::vector<std::uint8_t> original = in.ConsumeRemainingBytes<std::uint8_t>();
  mem.Clear();
  mem.Put("song.mp3", original.data(), original.size());

  std::int64_t oldSize = 0;
  {
    mdlID3::TagFile handle(path, mdlID3::TagFile::Access::Read, fs);
    Check(handle.IsOpen());
    oldSize = std::min<std::int64_t>(mdlID3::GetID3v2TagSize(handle, 0),
                                     static_cast<std::int64_t>(original.size()));
  }
  const std::vector<std::uint8_t> behind(original.begin() + oldSize, original.end());

  std::vector<std::uint8_t> buffer(bufferKind == 0 ? 0 : bufferKind == 1 ? behind.size() / 2 : behind.size());
  std::uint8_t* bufferPtr = bufferKind == 0 ? nullptr : buffer.data();
  const auto bufferSize = static_cast<std::int32_t>(buffer.size());

  // An old tag whose frames cannot all be carried (one runs past the tag's end) is refused,
  // with the file as it was; a write that drops the old frames always goes through.
  if (!mdlID3::WriteID3v2Tag(fs, path, tag, selector, discard, false, bufferPtr, bufferSize)) {
    Check(!discard);
    Check(song() == original);
    Check(Alone(mem));
    return 0;
  }
  const std::vector<std::uint8_t> written = song();
  Check(written.size() >= 10 && written[0] == 'I' && written[1] == 'D' && written[2] == '3');
  const std::size_t newSize = 10 + TagSizeField(written);
  Check(written.size() == newSize + behind.size());
  Check(std::equal(behind.begin(), behind.end(), written.begin() + static_cast<long>(newSize)));

  mdlID3::ID3Tag back;
  {
    mdlID3::TagFile handle(path, mdlID3::TagFile::Access::Read, fs);
    mdlID3::FileWindow window(handle, mdlID3::kFileReadBlock);
    Check(mdlID3::ReadID3v2Tag(handle, window, back));
  }
  std::vector<std::pair<const std::string*, const std::string*>> exact = {
      {&tag.Artist, &back.Artist}, {&tag.Album, &back.Album}, {&tag.Title, &back.Title}};
  // Frames carried over from the old tag may fill the other fields too (a version-2.2
  // comment, say); without them every text frame of the record must read back. The address
  // is single-byte text, the genre goes through the genre list, a 2.4 date is cut to a year.
  if (discard) {
    exact.insert(exact.end(), {{&tag.Comment, &back.Comment}, {&tag.Track, &back.Track},
                               {&tag.Encoder, &back.Encoder}, {&tag.Copyright, &back.Copyright},
                               {&tag.Composer, &back.Composer}, {&tag.OrigArtist, &back.OrigArtist}});
    if (selector == 0) exact.emplace_back(&tag.Year, &back.Year);
  }
  for (const auto& [wrote, read] : exact)
    if (ReadsBackExactly(*wrote)) Check(*read == Expected(*wrote));

  Check(Alone(mem));

  Check(mdlID3::RemoveID3v2Tag(fs, path, false, bufferPtr, bufferSize));
  Check(song() == behind);
  Check(Alone(mem));
  return 0;
}
