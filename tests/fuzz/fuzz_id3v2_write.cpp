// WriteID3v2Tag with a record and options taken from the input over a file made of the
// rest of the input, then RemoveID3v2Tag. Whatever the old tag claims, the bytes behind it
// must come back unchanged, first behind the new tag and then alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "id3/id3.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t TagSizeField(const std::vector<std::uint8_t>& f) {
  return (std::uint32_t{f[6]} << 21) | (f[7] << 14) | (f[8] << 7) | f[9];
}

// Short printable text reads back exactly, whatever else the tag holds.
bool ReadsBackExactly(const std::string& s) {
  return s.size() < 100 && std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string Expected(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos ? "" : s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzutil::MemFile file;
  FuzzedDataProvider in(data, size);
  const std::int32_t selector = in.ConsumeIntegralInRange<std::int32_t>(0, 2);
  const bool discard = in.ConsumeBool();
  const int bufferKind = in.ConsumeIntegralInRange<int>(0, 2);  // none, too small, large enough
  mdlID3::ID3Tag tag;
  for (std::string* field : {&tag.Artist, &tag.Album, &tag.Title, &tag.Year, &tag.Genre, &tag.Comment,
                             &tag.Track, &tag.Encoder, &tag.URL, &tag.Copyright, &tag.Composer,
                             &tag.OrigArtist})
    *field = in.ConsumeRandomLengthString(64);
  const std::vector<std::uint8_t> original = in.ConsumeRemainingBytes<std::uint8_t>();
  file.Set(original.data(), original.size());

  std::int64_t oldSize = 0;
  {
    mdlID3::TagFile handle(file.path(), mdlID3::TagFile::Access::Read);
    Check(handle.IsOpen());
    oldSize = std::min<std::int64_t>(mdlID3::GetID3v2TagSize(handle, 0),
                                     static_cast<std::int64_t>(original.size()));
  }
  const std::vector<std::uint8_t> behind(original.begin() + oldSize, original.end());

  std::vector<std::uint8_t> buffer(bufferKind == 0 ? 0 : bufferKind == 1 ? behind.size() / 2 : behind.size());
  std::uint8_t* bufferPtr = bufferKind == 0 ? nullptr : buffer.data();
  const auto bufferSize = static_cast<std::int32_t>(buffer.size());

  Check(mdlID3::WriteID3v2Tag(file.path(), tag, selector, discard, false, bufferPtr, bufferSize));
  const std::vector<std::uint8_t> written = file.Get();
  Check(written.size() >= 10 && written[0] == 'I' && written[1] == 'D' && written[2] == '3');
  const std::size_t newSize = 10 + TagSizeField(written);
  Check(written.size() == newSize + behind.size());
  Check(std::equal(behind.begin(), behind.end(), written.begin() + static_cast<long>(newSize)));

  mdlID3::ID3Tag back;
  Check(mdlID3::ReadID3v2Tag(file.path(), back));
  for (auto [wrote, read] : {std::pair{&tag.Artist, &back.Artist}, std::pair{&tag.Album, &back.Album},
                             std::pair{&tag.Title, &back.Title}})
    if (ReadsBackExactly(*wrote)) Check(*read == Expected(*wrote));

  Check(mdlID3::RemoveID3v2Tag(file.path(), false, bufferPtr, bufferSize));
  Check(file.Get() == behind);
  return 0;
}
