#pragma once
// Songs of every shape the tag library reads, and the records it reads from them as text,
// for tests that compare what one way of reading gives with what another gives.
#include <cstdint>
#include <sstream>
#include <string>

#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3/mpeg_fixture.h"

namespace songcorpus {

using namespace id3v2test;

inline Bytes Id3v1Block(const std::string& title, std::uint8_t genre) {
  Bytes block = B("TAG") + B(title);
  block.resize(127, 0);
  block.push_back(genre);
  return block;
}

// Songs of every shape the library reads: tags of each version (genre references, a
// picture, frames the record has no field for), a tag chain, no tag, an ID3v1 block or none.
inline Bytes Song(int i) {
  mpegfixture::Header header;
  header.bitrateIndex = 5 + i % 9;
  header.frequency = i % 3;
  header.mode = i % 4;
  const Bytes audio = i % 5 == 0 ? mpegfixture::XingStream(header, 20) : mpegfixture::Frame(header) + Audio(3000, i);
  const std::string n = std::to_string(i);
  Bytes tag;
  switch (i % 6) {
    case 0: tag = SongsOwnTag(3); break;
    case 1: tag = SongsOwnTag(4); break;
    case 2:
      tag = Tag(2, 0, Frame22("TT2", Text("Song " + n)) + Frame22("TP1", Text("Artist " + n)) +
                          Frame22("TCO", Text("(" + std::to_string(i % 148) + ")")) +
                          Frame22("PIC", Bytes{0} + B("JPG") + Bytes{3, 0} + Audio(500, i)));
      break;
    case 3:
      tag = Tag(3, 0, Frame23("TIT2", Text("Song " + n)) + Frame23("TCON", Text("(" + std::to_string(i % 148) + ")Remix")) +
                          Frame23("COMM", Comment("eng", "note " + n)) + Zeros(32));
      break;
    case 4:
      tag = Tag(4, 0, Frame24("TIT2", Text("Song " + n)) + Frame24("TDRC", Text("2001-02-03")) +
                          Frame24("TDOR", Text("1970")) + Frame24("TIPL", Text("role")));
      break;
    default: break;  // no ID3v2 tag
  }
  Bytes song = tag + audio;
  if (i % 4 != 3) song = song + Id3v1Block("Old " + n, static_cast<std::uint8_t>(i % 150));
  return song;
}

inline std::string Describe(const mdlID3::ID3Tag& t) {
  return t.Artist + "|" + t.Album + "|" + t.Title + "|" + t.Year + "|" + t.Genre + "|" + t.Comment + "|" +
         t.Track + "|" + t.Encoder + "|" + t.URL + "|" + t.Copyright + "|" + t.Composer + "|" + t.OrigArtist;
}

inline std::string Describe(const mdlID3::MP3Info& m) {
  std::ostringstream out;
  out << m.Version << '|' << m.UsesChecksums << '|' << m.Bitrate << '|' << m.Frequency << '|' << m.VBR << '|'
      << m.ChannelMode << '|' << m.Copyrighted << m.Original << m.Emphasis << '|' << m.Length << '|'
      << m.ID3v1Version << '|' << m.ID3v2Version << '|' << m.FileSize;
  return out.str();
}

}  // namespace songcorpus
