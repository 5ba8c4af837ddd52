#pragma once
// The write operations of the seam's tests, each over a song of its own: every operation
// and every way it changes a song (a new file renamed over it, a change in place, room
// inserted at the start).
#include <functional>
#include <string>
#include <vector>

#include "id3/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"

namespace seamtest {

using namespace id3v2test;

// What a cut may leave of a change, besides the old file and the new one.
enum class Change {
  Replaced,  // a new file renamed over the song: nothing else
  InPlace,   // written over the song's own bytes: each byte the old file's or the new one's
  Room,      // room inserted at the start: zeros in front of the old song, cut into by the new tag
};

struct SeamCase {
  std::string name;
  Bytes original;
  std::function<bool(const mdlID3::FileSystem&, const std::string&)> write;
  Change change = Change::Replaced;
};

inline Bytes TaggedSong(std::size_t audioBytes) {
  return Tag(3, 0, Frame23("TIT2", Text("Old Title")) + Frame23("TXXX", Bytes{0} + B("mood") + Bytes{0} + B("calm")) +
                       Zeros(300)) +
         Audio(audioBytes, 41);
}

inline std::vector<SeamCase> Cases() {
  // Larger than the library's copy block (256 KiB), so that the copy takes two reads and
  // writes; no larger, so that the sanitizer build runs the table in well under a minute.
  const std::size_t audio = 300 * 1024;
  const Bytes v1Block = B("TAG") + B(std::string(30, 'o')) + Zeros(94) + Bytes{255};
  mdlID3::ID3Tag grown;
  grown.Title = "New Title";
  grown.Comment = std::string(3000, 'c');
  mdlID3::ID3Tag small;
  small.Artist = "Artist";
  mdlID3::ID3Tag v1;
  v1.Title = "Title";
  return {
      {"WriteID3v2Tag growing the tag", TaggedSong(audio),
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v2Tag(fs, p, grown, 0, false, false); }},
      {"WriteID3v2Tag fitting in place", TaggedSong(audio),
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v2Tag(fs, p, small, 1, false, false); },
       Change::InPlace},
      {"RemoveID3v2Tag", TaggedSong(audio),
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::RemoveID3v2Tag(fs, p, false); }},
      {"UpdateID3v2Tag of a tagged song", TaggedSong(audio),
       [](const mdlID3::FileSystem& fs, const std::string& p) {
         return mdlID3::UpdateID3v2Tag(fs, p, {{"COMM", std::string(4000, 'u')}});
       }},
      {"UpdateID3v2Tag fitting in place", TaggedSong(audio),
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::UpdateID3v2Tag(fs, p, {{"TIT2", "New"}}); },
       Change::InPlace},
      {"UpdateID3v2Tag of an untagged song", Audio(audio, 43),
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::UpdateID3v2Tag(fs, p, {{"TIT2", "New"}}); },
       Change::Room},
      {"WriteID3v1Tag appending", Audio(audio, 44),
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v1Tag(fs, p, v1, false); },
       Change::InPlace},
      {"WriteID3v1Tag in place", Audio(audio, 45) + v1Block,
       [=](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::WriteID3v1Tag(fs, p, v1, false); },
       Change::InPlace},
      {"RemoveID3v1Tag", Audio(audio, 46) + v1Block,
       [](const mdlID3::FileSystem& fs, const std::string& p) { return mdlID3::RemoveID3v1Tag(fs, p, false); },
       Change::InPlace},
  };
}

}  // namespace seamtest
