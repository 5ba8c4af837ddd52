// The completion report: the tags written into the saved file and the message about it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "download/completion_report.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3/mpeg_fixture.h"
#include "support/child_run.h"
#include "support/temp_cwd.h"
#include "support/test_desktop.h"
#include "support/view_recorder.h"

namespace {

using testutil::operator+;

const std::string kLead = "MP3 saved to your HD, this is the file information:\r\n\r\nFile: ";

mdlID3::MP3Info Info(std::int32_t length, bool vbr, const std::string& mode) {
  mdlID3::MP3Info info;
  info.Version = "version 1 layer 3";
  info.Length = length;
  info.Bitrate = 128;
  info.VBR = vbr;
  info.Frequency = 44100;
  info.ChannelMode = mode;
  info.Copyrighted = true;
  info.UsesChecksums = true;
  return info;
}

TEST(ReportText, Lines) {
  struct Case {
    const char* name;
    mdlID3::MP3Info info;
    std::string afterPath;
  };
  const Case cases[] = {
      {"59 s, CBR", Info(59, false, "Joint stereo"),
       "\r\nVersion: version 1 layer 3\r\nLength: 0:59 min.\r\nBitrate: 128 Kbit/sec, CBR "
       "(Constant)\r\nFrequency: 44100 Hz, joint stereo\r\nCopyrighted: Yes\r\nOriginal: "
       "No\r\nUses Checksums: Yes\r\nUses Emphasis: No"},
      {"60 s, VBR", Info(60, true, "Stereo"),
       "\r\nVersion: version 1 layer 3\r\nLength: 1:00 min.\r\nBitrate: 128 Kbit/sec, VBR "
       "(Variable)\r\nFrequency: 44100 Hz, stereo\r\nCopyrighted: Yes\r\nOriginal: No\r\nUses "
       "Checksums: Yes\r\nUses Emphasis: No"},
      {"185 s", Info(185, false, "Dual channel"),
       "\r\nVersion: version 1 layer 3\r\nLength: 3:05 min.\r\nBitrate: 128 Kbit/sec, CBR "
       "(Constant)\r\nFrequency: 44100 Hz, dual channel\r\nCopyrighted: Yes\r\nOriginal: "
       "No\r\nUses Checksums: Yes\r\nUses Emphasis: No"},
      {"an hour stays in minutes", Info(3600, false, "Mono"),
       "\r\nVersion: version 1 layer 3\r\nLength: 60:00 min.\r\nBitrate: 128 Kbit/sec, CBR "
       "(Constant)\r\nFrequency: 44100 Hz, mono\r\nCopyrighted: Yes\r\nOriginal: No\r\nUses "
       "Checksums: Yes\r\nUses Emphasis: No"},
      {"a file with no frame", mdlID3::MP3Info{},
       "\r\nVersion: \r\nLength: 0:00 min.\r\nBitrate: 0 Kbit/sec, CBR (Constant)\r\nFrequency: "
       "0 Hz, \r\nCopyrighted: No\r\nOriginal: No\r\nUses Checksums: No\r\nUses Emphasis: No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modMain::ReportText("song.mp3", c.info), kLead + "song.mp3" + c.afterPath);
  }
}

class TagAndReport : public ::testing::Test {
 protected:
  void Write(const mpegfixture::Bytes& bytes) {
    std::ofstream(folder.Path() + "/song.mp3", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Run(bool withID3, const std::string& title = "A Title", const std::string& artist = "An Artist") {
    modMain::TagAndReport(recorder.View(), "song.mp3", {withID3, title, artist, "http://rip.example/"});
  }
  std::string Report() const { return recorder.messages.empty() ? std::string() : recorder.messages.back().text; }
  mdlID3::ID3Tag V1() const {
    mdlID3::ID3Tag tag;
    EXPECT_TRUE(mdlID3::ReadID3v1Tag("song.mp3", tag));
    return tag;
  }
  mdlID3::ID3Tag V2() const {
    mdlID3::ID3Tag tag;
    EXPECT_TRUE(mdlID3::ReadID3v2Tag("song.mp3", tag));
    return tag;
  }

  TestSupport::TempCurrentFolder folder;
  TestSupport::ViewRecorder recorder;
};

TEST_F(TagAndReport, TagsTheSongAndReportsIt) {
  const auto audio = mpegfixture::XingStream(mpegfixture::Header{}, 100);
  Write(audio);
  const std::string longTitle = "A Title Longer Than Thirty Bytes Of ID3v1";

  Run(true, longTitle);

  const mdlID3::ID3Tag v1 = V1();
  EXPECT_EQ(v1.Title, longTitle.substr(0, 30));
  EXPECT_EQ(v1.Artist, "An Artist");
  EXPECT_EQ(v1.Comment, "Visit http://rip.example/");
  const mdlID3::ID3Tag v2 = V2();
  EXPECT_EQ(v2.Title, longTitle);  // kept whole
  EXPECT_EQ(v2.Artist, "An Artist");
  EXPECT_EQ(v2.Comment, "Visit http://rip.example/");

  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].title, "Zorla Rip v.1.0");
  EXPECT_EQ(recorder.messages[0].icon, Platform::MsgIcon::Information);
  mdlID3::MP3Info info;
  ASSERT_TRUE(mdlID3::GetMP3Info("song.mp3", info));
  EXPECT_EQ(info.Frequency, 44100);
  EXPECT_EQ(Report(), modMain::ReportText("song.mp3", info));
  EXPECT_NE(Report().find("Frequency: 44100 Hz, joint stereo"), std::string::npos);

  // The audio itself is untouched between the two tags, and nothing else is left behind.
  const std::string bytes = folder.Read("song.mp3");
  EXPECT_EQ(bytes.substr(bytes.size() - 128 - audio.size(), audio.size()),
            std::string(audio.begin(), audio.end()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A song that came with an ID3v2 tag gets its tag rewritten, not a second one in front.
TEST_F(TagAndReport, AnExistingID3v2TagIsRewritten) {
  const auto audio = mpegfixture::XingStream(mpegfixture::Header{}, 20);
  Write(audio);
  mdlID3::ID3Tag old;
  old.Title = "Old Title";
  old.Album = "Old Album";
  ASSERT_TRUE(mdlID3::WriteID3v2Tag("song.mp3", old, 0, false, true));

  Run(true);

  EXPECT_EQ(V2().Title, "A Title");
  const std::string bytes = folder.Read("song.mp3");
  EXPECT_EQ(bytes.find("ID3", 3), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 128 - audio.size(), audio.size()),
            std::string(audio.begin(), audio.end()));
}

// The song came with a tag of its own: the program's title, artist and comment go into it,
// and everything else the user's music library reads there stays, with the option on or off.
TEST_F(TagAndReport, TheSongsOwnTagKeepsEveryOtherFrame) {
  using id3v2test::RawFrame;
  for (const std::uint8_t version : {3, 4}) {
    for (const bool withID3 : {true, false}) {
      SCOPED_TRACE(std::to_string(version) + (withID3 ? ", option on" : ", option off"));
      const mpegfixture::Bytes own = id3v2test::SongsOwnTag(version);
      const auto audio = mpegfixture::XingStream(mpegfixture::Header{}, 30);
      Write(own + audio);

      Run(withID3);

      const mdlID3::ID3Tag v2 = V2();
      EXPECT_EQ(v2.Album, "Lost Album");
      EXPECT_EQ(v2.Year, "1999");
      EXPECT_EQ(v2.Track, "7");
      EXPECT_EQ(v2.Genre, "Jazz");
      EXPECT_EQ(v2.Composer, "A Composer");
      EXPECT_EQ(v2.Title, withID3 ? "A Title" : "Old Title");
      EXPECT_EQ(v2.Artist, withID3 ? "An Artist" : "Old Artist");
      const std::string bytes = folder.Read("song.mp3");
      const mpegfixture::Bytes now(bytes.begin(), bytes.end());
      EXPECT_EQ(now[3], version);
      const std::vector<RawFrame> frames = id3v2test::RawFramesOf(now);
      // Every frame the program does not write is there, byte for byte.
      for (const RawFrame& old : id3v2test::RawFramesOf(own)) {
        const bool replaced = (withID3 && (old.id == "TIT2" || old.id == "TPE1")) ||
                              (old.id == "COMM" && old.body[1] == 'e');
        EXPECT_EQ(std::count(frames.begin(), frames.end(), old), replaced ? 0 : 1) << old.id;
      }
      const auto comment = std::find_if(frames.begin(), frames.end(), [](const RawFrame& frame) {
        return frame.id == "COMM" && frame.body[1] == 'e';
      });
      ASSERT_NE(comment, frames.end());
      EXPECT_EQ(comment->body, id3v2test::Comment("eng", "Visit http://rip.example/") + mpegfixture::Bytes{0});
      // The ID3v1 block holds the title, artist and comment only, as it always has.
      EXPECT_EQ(V1().Album, "");
      EXPECT_EQ(V1().Comment, "Visit http://rip.example/");
      EXPECT_EQ(bytes.substr(bytes.size() - 128 - audio.size(), audio.size()),
                std::string(audio.begin(), audio.end()));
    }
  }
}

TEST_F(TagAndReport, AClosedWindowIsToldNothing) {
  Write(mpegfixture::XingStream(mpegfixture::Header{}, 10));
  recorder.closed = true;
  Run(true);
  EXPECT_TRUE(recorder.messages.empty());
}

// The user closes the window while the song is tagged: the tags are still written whole
// (the tag writes run beside the window's events), and nothing is shown.
TEST_F(TagAndReport, AWindowClosedWhileTheSongIsTaggedGetsTheSongWholeAndNoReport) {
  const auto audio = mpegfixture::XingStream(mpegfixture::Header{}, 10);
  Write(id3v2test::SongsOwnTag(3) + audio);
  recorder.onEvents = [this] { recorder.closed = true; };
  Run(true);
  EXPECT_GE(recorder.eventRuns, 1);
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(V2().Title, "A Title");
  EXPECT_EQ(V2().Album, "Lost Album");
  EXPECT_EQ(V1().Title, "A Title");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(TagAndReport, WithoutTheOptionOnlyTheCommentIsWritten) {
  Write(mpegfixture::XingStream(mpegfixture::Header{}, 10));
  Run(false);
  EXPECT_EQ(V1().Title, "");
  EXPECT_EQ(V1().Artist, "");
  EXPECT_EQ(V1().Comment, "Visit http://rip.example/");
  EXPECT_EQ(V2().Title, "");
  EXPECT_EQ(recorder.messages.size(), 1u);
}

TEST_F(TagAndReport, AnEmptyFileIsTaggedAndReportedWithTheStartingValues) {
  Write({});
  Run(true);
  const std::string bytes = folder.Read("song.mp3");
  ASSERT_GE(bytes.size(), 128u);
  EXPECT_EQ(bytes.compare(bytes.size() - 128, 3, "TAG"), 0);
  EXPECT_EQ(V1().Title, "A Title");
  EXPECT_EQ(Report(), modMain::ReportText("song.mp3", mdlID3::MP3Info{}));
}

TEST_F(TagAndReport, AnExistingID3v1BlockIsReplaced) {
  auto bytes = mpegfixture::XingStream(mpegfixture::Header{}, 10);
  Write(bytes);
  mdlID3::ID3Tag old;
  old.Title = "Old";
  ASSERT_TRUE(mdlID3::WriteID3v1Tag("song.mp3", old, true));
  const std::size_t before = folder.Read("song.mp3").size();

  Run(true);

  const std::string after = folder.Read("song.mp3");
  EXPECT_EQ(after.compare(after.size() - 128, 3, "TAG"), 0);
  EXPECT_NE(after.compare(after.size() - 256, 3, "TAG"), 0);  // not a second block
  EXPECT_EQ(V1().Title, "A Title");
  EXPECT_GT(after.size(), before);  // only by the ID3v2 tag in front
}

// Each step stands alone: an analysis that fails part-way still gives a report of what it
// found, and a file that cannot be tagged is still reported, with a line that says the tag
// is missing and why.
TEST_F(TagAndReport, FailingStepsArePassedOver) {
  mpegfixture::Header freeFormat;
  freeFormat.bitrateIndex = 0;  // the playing time cannot be computed
  Write(mpegfixture::Frame(freeFormat, mpegfixture::Bytes(413, 0), 4));
  Run(true);
  EXPECT_EQ(recorder.messages.size(), 1u);
  EXPECT_NE(Report().find("Version: version 1 layer 3\r\nLength: 0:00 min."), std::string::npos);
  EXPECT_NE(Report().find("Frequency: 44100 Hz, joint stereo"), std::string::npos);

  recorder.messages.clear();
  const auto failure =
      modMain::TagAndReport(recorder.View(), "missing/song.mp3", {true, "T", "A", "http://rip.example/"});
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(failure, "No such file or directory (neither ID3v1 nor ID3v2 written)");
  EXPECT_EQ(Report(), modMain::ReportText("missing/song.mp3", mdlID3::MP3Info{}) +
                          "\r\n\r\nThe ID3 tag could not be written: No such file or directory (neither ID3v1 "
                          "nor ID3v2 written)");
}

// A tag of a version the library does not know cannot take the new frames: the song keeps
// it as it was and gets its ID3v1 tag, and the report says which tag is missing and why, in
// the tag library's words rather than whatever the system said last.
TEST_F(TagAndReport, ATagThatCannotBeWrittenIsNamedWithTheLibrarysCause) {
  mpegfixture::Bytes song = {'I', 'D', '3', 5, 0, 0, 0, 0, 0, 10, 'T', 'I', 'T', '2', 0, 0, 0, 2, 0, 0};
  const mpegfixture::Bytes audio = mpegfixture::Frame(mpegfixture::Header{}, mpegfixture::Bytes(413, 0), 4);
  song.insert(song.end(), audio.begin(), audio.end());
  Write(song);
  const auto failure = modMain::TagAndReport(recorder.View(), "song.mp3", {true, "T", "A", "http://rip.example/"});
  const std::string cause = mdlID3::make_error_code(mdlID3::WriteError::FrameNotCarried).message();
  EXPECT_EQ(failure, cause + " (ID3v1 written, ID3v2 not)");
  EXPECT_EQ(V1().Title, "T");
  std::ifstream in("song.mp3", std::ios::binary);
  mpegfixture::Bytes head(20);
  in.read(reinterpret_cast<char*>(head.data()), 20);
  EXPECT_EQ(head, mpegfixture::Bytes(song.begin(), song.begin() + 20));
  EXPECT_NE(Report().find("The ID3 tag could not be written: " + cause + " (ID3v1 written, ID3v2 not)"),
            std::string::npos);
}

// With no program for MP3 files the status line says so, quietly: no box. Each desktop is a
// child's own, since GLib reads its folders once per process; the last fallback (a recorder
// here) still gets its chance.
TEST(LaunchSaved, WithoutAProgramForMp3FilesTheStatusLineSaysSo) {
  if (const auto row = TestSupport::ChildRow()) {
    TestSupport::ViewRecorder recorder;
    const std::string song = TestSupport::TestDesktop::OfProcess().Root() + "/song";
    std::ofstream(song + ".mp3") << "x";
    modMain::LaunchSaved(recorder.View(), song);
    EXPECT_EQ(recorder.Status(), *row == "no player" ? std::string(modMain::kNoPlayer) : std::string());
    EXPECT_TRUE(recorder.messages.empty());
    return;
  }
  for (const bool withPlayer : {false, true}) {
    TestSupport::TestDesktop desktop;
    if (withPlayer) desktop.AddStandardApps();
    desktop.AddRecorder("xdg-open");
    EXPECT_TRUE(TestSupport::ExitedCleanly(TestSupport::RunInChild(withPlayer ? "player" : "no player", desktop)));
    std::vector<std::string> started;
    for (const TestSupport::StartedProgram& p : desktop.TakeStarted()) started.push_back(p.Name);
    EXPECT_EQ(started, std::vector<std::string>{withPlayer ? "zr-player" : "xdg-open"});
  }
}

}  // namespace
