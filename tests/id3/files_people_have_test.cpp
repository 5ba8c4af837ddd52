// Files as other programs write them (tests/id3/data/SOURCES.md says where each comes from):
// a player's version-2.2 tag with its own frames, and constant-rate files whose encoder
// put an "Info" header into their first frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "id3/id3.h"
#include "id3/id3v2_fixture.h"

namespace {

using namespace id3v2test;
using testutil::TempFile;

const std::string kData = ID3_TEST_DATA;

Bytes DataFile(const std::string& name) {
  TempFile copy;
  std::filesystem::copy_file(kData + "/" + name, copy.path(), std::filesystem::copy_options::overwrite_existing);
  return copy.Read();
}

std::vector<std::string> IdsOf(const std::vector<RawFrame>& frames) {
  std::vector<std::string> ids;
  for (const RawFrame& frame : frames) ids.push_back(frame.id);
  return ids;
}

const RawFrame* Find(const std::vector<RawFrame>& frames, const std::string& id) {
  for (const RawFrame& frame : frames)
    if (frame.id == id) return &frame;
  return nullptr;
}

// The 2.2 tag holds 23 frames, among them the composer's sort order "TSC" beside the other
// sort orders; before "TSC" had a four-letter form the update refused the file and the
// writer lost the frame.
TEST(FilesPeopleHave, APlayersVersion22TagUpdatesAndRewritesWithEveryFrameKept) {
  const Bytes original = DataFile("itunes10.mp3");
  const std::size_t audioStart = TagLength(original);
  const Bytes audio(original.begin() + static_cast<long>(audioStart), original.end());
  TempFile f(original);

  ASSERT_TRUE(mdlID3::UpdateID3v2Tag(f.path(), {{"TIT2", "New Title"}, {"COMM", "new"}}));
  const Bytes updated = f.Read();
  EXPECT_EQ(updated[3], 3);
  const std::vector<RawFrame> frames = RawFramesOf(updated);
  EXPECT_EQ(IdsOf(frames), (std::vector<std::string>{
                               "TIT2", "TPE1", "TPE2", "TCOM", "TALB", "TIT1", "TRCK", "TPOS",
                               "TYER", "TBPM", "TCON", "COMM", "TCMP", "USLT", "APIC", "RVAD",
                               "COMM", "TIT3", "TSOT", "TSOA", "TSOP", "TSO2", "TSOC"}));
  ASSERT_NE(Find(frames, "TSOC"), nullptr);
  EXPECT_EQ(Find(frames, "TSOC")->body, Text("Sort Composer") + Bytes{0});
  EXPECT_EQ(Bytes(updated.end() - static_cast<long>(audio.size()), updated.end()), audio);

  // The record as read, written back over the original: the fields come back, and every
  // frame that no field of the record stands for is carried as the update carries it.
  f.Write(original);
  mdlID3::ID3Tag record;
  ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), record));
  EXPECT_EQ(record.Composer, "Composer");
  ASSERT_TRUE(mdlID3::WriteID3v2Tag(f.path(), record, 0, false, false));
  mdlID3::ID3Tag back;
  ASSERT_TRUE(mdlID3::ReadID3v2Tag(f.path(), back));
  EXPECT_EQ(back.Title, record.Title);
  EXPECT_EQ(back.Composer, record.Composer);
  EXPECT_EQ(back.Comment, record.Comment);
  const Bytes rewritten = f.Read();
  const std::vector<RawFrame> written = RawFramesOf(rewritten);
  for (const char* id : {"TPE2", "TIT1", "TPOS", "TBPM", "TCMP", "USLT", "APIC", "RVAD", "TIT3", "TSOT", "TSOA",
                         "TSOP", "TSO2", "TSOC"}) {
    const RawFrame* carried = Find(written, id);
    ASSERT_NE(carried, nullptr) << id;
    EXPECT_EQ(carried->body, Find(frames, id)->body) << id;
  }
  EXPECT_EQ(Bytes(rewritten.end() - static_cast<long>(audio.size()), rewritten.end()), audio);
}

// Encoded at a constant rate by a common encoder, which marks such files with "Info": what
// two other readers report of the same files (bit rate, constant rate, sampling rate) and
// the length, in whole seconds, of their frame count.
TEST(FilesPeopleHave, AnInfoHeaderMarksAConstantBitRate) {
  struct Case {
    const char* file;
    std::int32_t bitrate, frequency, length;
  };
  const Case cases[] = {
      {"info_cbr_128k_stereo.mp3", 128, 44100, 1},
      // Its first frame, the Info header's, is a 56 kbit/s frame: 32 kbit/s frames at
      // 22,050 Hz are too small to hold the header.
      {"info_cbr_32k_mono_22050.mp3", 32, 22050, 2},
  };
  for (const Case& c : cases) {
    TempFile f(DataFile(c.file));
    mdlID3::MP3Info info;
    ASSERT_TRUE(mdlID3::GetMP3Info(f.path(), info)) << c.file;
    EXPECT_FALSE(info.VBR) << c.file;
    EXPECT_EQ(info.Bitrate, c.bitrate) << c.file;
    EXPECT_EQ(info.Frequency, c.frequency) << c.file;
    EXPECT_EQ(info.Length, c.length) << c.file;
  }
}

}  // namespace
