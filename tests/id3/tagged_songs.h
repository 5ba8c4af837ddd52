#pragma once
// Every tagged song the suites have: the files of tests/id3/data, songs of every shape the
// library reads (song_corpus.h), and tags as encoders and other taggers leave them, with
// the frames that carry a text encoding in each encoding their version has.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "id3/id3v2_fixture.h"
#include "id3/song_corpus.h"

namespace taggedsongs {

using namespace id3v2test;

inline Bytes Utf16Be(const std::string& ascii) {
  Bytes out;
  for (char c : ascii) out = out + Bytes{0, static_cast<std::uint8_t>(c)};
  return out;
}

// The frames of a 2.4 tag an encoder and a tagger wrote in UTF-8 ("\xC3\xA9" is é), and one
// in UTF-16 big-endian: each kind of field that holds a text, terminated or not.
inline Bytes EncodersTag24(bool plainSizes = false) {
  const auto frame = [plainSizes](const std::string& id, const Bytes& body) {
    return plainSizes ? Frame23(id, body) : Frame24(id, body);
  };
  const Bytes e = B("\xC3\xA9");
  Bytes picture = Bytes{3} + B("image/png") + Bytes{0, 3} + B("Cov") + e + B("r") + Bytes{0};
  for (int i = 0; i < 300; ++i) picture.push_back(static_cast<std::uint8_t>(i * 13));
  return Tag(4, 0,
             frame("TIT2", Bytes{3} + B("Caf") + e) + frame("TSSE", Bytes{3} + B("Lavf59.27.100")) +
                 frame("TXXX", Bytes{3} + B("M") + e + B("tier") + Bytes{0} + B("r") + e + B("glage")) +
                 frame("TPE2", Bytes{3} + B("One") + Bytes{0} + B("Tw") + e) +
                 frame("USLT", Bytes{3} + B("fra") + Bytes{0} + B("Paroles ") + e + Bytes{0}) +
                 frame("COMM", Bytes{3} + B("eng") + B("n") + e + Bytes{0} + B("longer note")) +
                 frame("TDOR", Bytes{3} + B("1987-01-02")) + frame("TIPL", Bytes{3} + B("mix") + Bytes{0} + B("Ren") + e) +
                 frame("TMCL", Bytes{3} + B("piano") + Bytes{0} + B("Zo") + e) +
                 frame("TSOP", Bytes{3} + B("Sort ") + e) + frame("TDRL", Bytes{3} + B("2020-05-06")) +
                 frame("TOAL", Bytes{2} + Utf16Be("Old album")) + frame("APIC", picture) +
                 frame("WXXX", Bytes{3} + B("h") + e + B("me") + Bytes{0} + B("http://zorlarip.example/")) +
                 frame("GEOB", Bytes{3} + B("text/plain") + Bytes{0} + B("f") + e + B(".txt") + Bytes{0} + B("d") +
                                   Bytes{0} + B("body")) +
                 frame("USER", Bytes{3} + B("eng") + B("terms ") + e) +
                 frame("SYLT", Bytes{3} + B("eng") + Bytes{2, 1} + B("s") + e + Bytes{0} + B("la") + Bytes{0} +
                                   Bytes{0, 0, 0, 9} + B("l") + e + Bytes{0} + Bytes{0, 0, 1, 0}) +
                 Zeros(40));
}

// A 2.3 tag whose writer used 2.4's UTF-8, and the 2.3 names of frames 2.4 renamed.
inline Bytes Utf8InVersion23() {
  return Tag(3, 0,
             Frame23("TSSE", Bytes{3} + B("Lavf58.76.100")) + Frame23("TORY", Text("1987")) +
                 Frame23("IPLS", Text("producer") + Bytes{0} + B("Someone")) +
                 Frame23("TXXX", Bytes{3} + B("K") + Bytes{0} + B("V\xC3\xA9")) + Zeros(20));
}

struct Song {
  std::string name;
  Bytes bytes;
};

// Every tagged song (ID3v2 at the start): the data files, the corpus, the tags above.
inline std::vector<Song> TaggedSongs() {
  std::vector<Song> songs;
  for (const auto& entry : std::filesystem::directory_iterator(ID3_TEST_DATA)) {
    if (entry.path().extension() != ".mp3") continue;
    Bytes bytes = testutil::ReadFile(entry.path().string());
    if (bytes.size() >= 3 && Bytes(bytes.begin(), bytes.begin() + 3) == B("ID3"))
      songs.push_back({entry.path().stem().string(), std::move(bytes)});
  }
  std::sort(songs.begin(), songs.end(), [](const Song& a, const Song& b) { return a.name < b.name; });
  for (int i = 0; i < 12; ++i)
    if (i % 6 != 5) songs.push_back({"corpus_" + std::to_string(i), songcorpus::Song(i)});
  const Bytes audio = Audio(1500, 3);
  songs.push_back({"encoders_v24", EncodersTag24() + audio});
  songs.push_back({"encoders_v24_plain_sizes", EncodersTag24(true) + audio});
  songs.push_back({"utf8_in_v23", Utf8InVersion23() + audio});
  return songs;
}

}  // namespace taggedsongs
