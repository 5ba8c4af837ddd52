// The descriptor cutter on arbitrary descriptor bytes: what it cuts is taken from the
// descriptor, never made up or read past its end.
#include <cstdint>
#include <string>

#include "fuzz_invariant.h"
#include "id3/ansi_codec.h"
#include "net/song_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool withID3 = (data[0] & 1) != 0;
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  const modInternetFile::SongInfo info = modInternetFile::CutSongInfo(content, withID3);
  using fuzzutil::Require;
  Require(fuzzutil::Contains(content, info.Mp3Address), "the address is a part of the descriptor");
  // Artist and title are the descriptor's bytes in UTF-8; back in the code page they are
  // the bytes they came from.
  for (const auto* text : {&info.Artist, &info.Title}) {
    if (!*text) continue;
    Require(withID3, "nothing but the address is cut without the ID3 option");
    Require(fuzzutil::Contains(content, mdlID3::Utf8ToAnsi(**text)), "artist and title are parts of the descriptor");
  }
  Require(!info.NotReached, "a cut reaches no server");
  return 0;
}
