// Every tagged song of the suites, written into each version: the new tag is valid for its
// version by a strict check of the test's own, and the library reads back what it wrote.
#include <gtest/gtest.h>

#include "id3/strict_tag_check.h"
#include "id3/tagged_songs.h"

namespace {

using mdlID3::ID3Tag;

class WrittenTagsAreValid : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(WrittenTagsAreValid, ForTheirVersion) {
  const std::int32_t selector = GetParam();
  for (const taggedsongs::Song& song : taggedsongs::TaggedSongs()) {
    SCOPED_TRACE(song.name);
    testutil::TempFile f(song.bytes);
    ID3Tag record;
    mdlID3::ReadID3v2Tag(f.path(), record);
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), record, selector, false, false));
    const testutil::Bytes written = f.Read();
    for (const std::string& problem : stricttag::Check(written, selector == 0 ? 3 : 4)) ADD_FAILURE() << problem;
    ID3Tag back;
    ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), back));
    id3v2test::ExpectSameTag(back, record);
  }
}

// Any selector other than 0 is version 2.4, with its names.
INSTANTIATE_TEST_SUITE_P(Selectors, WrittenTagsAreValid, ::testing::Values(0, 1, 2));

// The frames of an encoder's 2.4 tag in 2.3: UTF-8 and UTF-16 big-endian texts become
// UTF-16 with a mark, every other field as it was, the 2.3 names where 2.3 has one.
TEST(WrittenTagsAreValid, ReencodesTheTextsOfEachLayoutForVersion23) {
  using id3v2test::B;
  using id3v2test::Bytes;
  testutil::TempFile f(taggedsongs::EncodersTag24() + id3v2test::Audio(500, 1));
  ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), ID3Tag{}, 0, false, false));
  const auto u = [](const std::string& ascii, bool terminated = true) {
    Bytes out{0xFF, 0xFE};
    for (char c : ascii) out = out + Bytes{static_cast<std::uint8_t>(c == '~' ? 0xE9 : c), 0};
    return terminated ? out + Bytes{0, 0} : out;
  };
  std::vector<id3v2test::Frame> expected = {
      {"TIT2", Bytes{1} + u("Caf~", false)},
      {"TSSE", Bytes{1} + u("Lavf59.27.100", false)},
      {"TXXX", Bytes{1} + u("M~tier") + u("r~glage", false)},
      {"TPE2", Bytes{1} + u("One") + u("Tw~", false)},
      {"USLT", Bytes{1} + B("fra") + u("") + u("Paroles ~")},
      {"TORY", Bytes{1} + u("1987", false)},
      {"IPLS", Bytes{1} + u("mix") + u("Ren~", false)},
      {"TMCL", Bytes{1} + u("piano") + u("Zo~", false)},
      {"TSOP", Bytes{1} + u("Sort ~", false)},
      {"TDRL", Bytes{1} + u("2020-05-06", false)},
      {"TOAL", Bytes{1} + u("Old album", false)},
  };
  Bytes picture = Bytes{1} + B("image/png") + Bytes{0, 3} + u("Cov~r");
  for (int i = 0; i < 300; ++i) picture.push_back(static_cast<std::uint8_t>(i * 13));
  expected.push_back({"APIC", picture});
  expected.push_back({"GEOB", Bytes{1} + B("text/plain") + Bytes{0} + u("f~.txt") + u("d") + B("body")});
  expected.push_back({"USER", Bytes{1} + B("eng") + u("terms ~", false)});
  expected.push_back({"SYLT", Bytes{1} + B("eng") + Bytes{2, 1} + u("s~") + u("la") + Bytes{0, 0, 0, 9} + u("l~") +
                                  Bytes{0, 0, 1, 0}});
  // Frames that stand for a field of the record (TIT2, COMM, WXXX) go with the blank record;
  // the rest is carried in its order.
  expected.erase(expected.begin());
  EXPECT_EQ(id3v2test::FramesOf(f.Read()), expected);
}

}  // namespace

namespace {

// A 2.4 tag whose frames carry 2.3-style sizes, as some players write them, is carried
// whole (its picture and user text too): the result is the one of the same tag with
// syncsafe sizes, in both versions.
TEST(WrittenTagsAreValid, PlainSizesOfA24TagComeOutAsTheSyncsafeTagDoes) {
  const auto audio = id3v2test::Audio(700, 4);
  for (const std::int32_t selector : {0, 1}) {
    testutil::TempFile plain(taggedsongs::EncodersTag24(true) + audio), syncsafe(taggedsongs::EncodersTag24() + audio);
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(plain.path(), ID3Tag{}, selector, false, false));
    ASSERT_TRUE(mdlID3::WriteID3v2Tag(syncsafe.path(), ID3Tag{}, selector, false, false));
    EXPECT_EQ(plain.Read(), syncsafe.Read()) << selector;
    EXPECT_EQ(id3v2test::FramesOf(plain.Read()).size(), 14u);
  }
}

}  // namespace
