// Another tag library reads the frames the writer carried from a song's old tag, into either
// version, as it read them in the old tag: every tagged song of the suites.
#include <gtest/gtest.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <map>
#include <set>
#include <string>

#include "id3/tagged_songs.h"

namespace {

// What the peer reads of each frame the record has no field for: its identifier (the peer
// names 2.3 frames as 2.4 does) and its text, in the tag's order.
std::multimap<std::string, std::string> CarriedTexts(const std::string& path) {
  static const std::set<std::string> kRecordFrames = {"TPE1", "TALB", "TIT2", "TYER", "TDRC", "TCON", "COMM",
                                                       "TRCK", "TENC", "WXXX", "TCOP", "TCOM", "TOPE", "SEEK"};
  std::multimap<std::string, std::string> texts;
  TagLib::MPEG::File file(path.c_str(), false);
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
  if (tag == nullptr) return texts;
  for (const TagLib::ID3v2::Frame* frame : tag->frameList()) {
    std::string id(frame->frameID().data(), frame->frameID().size());
    // The peer leaves a 2.2 volume adjustment under its 2.2 name; 2.3 calls it RVAD.
    if (id == "RVA") id = "RVAD";
    if (kRecordFrames.count(id) == 0) texts.emplace(id, frame->toString().to8Bit(true));
  }
  return texts;
}

TEST(PeerReadsCarriedFrames, AsInTheOldTagInBothVersions) {
  for (const taggedsongs::Song& song : taggedsongs::TaggedSongs()) {
    for (const std::int32_t selector : {0, 1}) {
      SCOPED_TRACE(song.name + (selector == 0 ? " into 2.3" : " into 2.4"));
      testutil::TempFile f(song.bytes);
      auto before = CarriedTexts(f.path());
      ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), mdlID3::ID3Tag{}, selector, false, false));
      auto after = CarriedTexts(f.path());
      // A 2.3 tag has only the year of an original release date.
      if (selector == 0)
        for (auto& [id, text] : before)
          if (id == "TDOR") text = text.substr(0, 4);
      EXPECT_EQ(after, before);
    }
  }
}

}  // namespace
