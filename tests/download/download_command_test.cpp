// The download command as the workflow runs it, without a window: a view that records what
// it was told, against the stand-in site. Each row is one way a download can go; the window's
// suite keeps only what needs the window (its controls, its boxes, its dialogs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/download_command.h"
#include "id3/id3.h"
#include "platform/inet.h"
#include "support/temp_cwd.h"
#include "support/view_recorder.h"
#include "tools/standin-site/standin_site.h"

namespace {

using modMain::CommandEnd;

// The body of song `id` with an ID3v2 tag of its own in front (an album the site put there),
// made by the tag library on a file of the generated frames.
std::string BodyWithItsOwnTag(const std::string& folder) {
  const std::string path = folder + "/own-tag.mp3";
  { std::ofstream(path, std::ios::binary) << StandinSite::BuildMp3Body(300); }
  mdlID3::ID3Tag own;
  own.Album = "The Site's Album";
  own.Title = "The Site's Title";
  EXPECT_TRUE(mdlID3::WriteID3v2Tag(path, own, 0, true, false));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

struct Row {
  const char* name;
  // Sets the song's fault (and body) up; returns the body the site serves.
  std::function<std::string(StandinSite::Server&, const std::string& folder)> arrange;
  bool cancelMidway = false;
  CommandEnd end = CommandEnd::Saved;
  // The error message, with "{size}" for the body's size; empty: no message but the report.
  std::string message;
  enum class File { Whole, Prefix, Absent, Untagged300000 } file = File::Whole;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string ServeWithFault(StandinSite::Server& server, const StandinSite::Fault& fault) {
  server.SetFault("/mp3/8.mp3", fault);
  return server.Mp3Body("8");
}

const Row kRows[] = {
    {"Located", [](StandinSite::Server& s, const std::string&) { return s.Mp3Body("8"); }, false, CommandEnd::Saved, "",
     Row::File::Whole},
    {"NotFound",
     [](StandinSite::Server& s, const std::string&) {
       StandinSite::Fault fault;
       fault.status = 404;
       return ServeWithFault(s, fault);
     },
     false, CommandEnd::Failed, "Error: the server answered 404 Not Found instead of the song", Row::File::Absent},
    {"NoContentLength",
     [](StandinSite::Server& s, const std::string&) {
       StandinSite::Fault fault;
       fault.noContentLength = true;
       return ServeWithFault(s, fault);
     },
     false, CommandEnd::Failed,
     "Error: the server did not say how large the song is (no Content-Length), so its download cannot be "
     "measured",
     Row::File::Absent},
    {"Dropped",
     [](StandinSite::Server& s, const std::string&) {
       StandinSite::Fault fault;
       fault.dropAfterBytes = 300000;
       return ServeWithFault(s, fault);
     },
     false, CommandEnd::Failed,
     "Error: the download is incomplete: 300000 of {size} bytes arrived before the connection ended; "
     "'song.mp3' keeps what arrived",
     Row::File::Untagged300000},
    // Cancel keeps what arrived: it is tagged and reported as a saved song.
    {"Cancelled",
     [](StandinSite::Server& s, const std::string&) {
       StandinSite::Fault fault;
       fault.holdAfterBytes = 65536;
       return ServeWithFault(s, fault);
     },
     true, CommandEnd::Saved, "", Row::File::Prefix},
    {"EmptyBody",
     [](StandinSite::Server& s, const std::string&) {
       s.SetFile("/mp3/8.mp3", "", "audio/mpeg");  // Content-Length: 0
       return std::string();
     },
     false, CommandEnd::Failed, "Error: the server sent no data for the song", Row::File::Absent},
    // The song's own tag keeps its frames; the artist and title are the site's.
    {"TagKept",
     [](StandinSite::Server& s, const std::string& folder) {
       const std::string body = BodyWithItsOwnTag(folder);
       s.SetFile("/mp3/8.mp3", body, "audio/mpeg");
       return body;
     },
     false, CommandEnd::Saved, "", Row::File::Whole},
};

class WorkflowCase : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    folder.WriteDirs("one/\ntwo/\n");
    StandinSite::Song song;
    song.id = "8";
    song.artist = "Artist 8";
    song.title = "Title 8";
    song.dirs = {"two/"};
    song.frames = 1500;
    server.AddSong(song);
  }

  modMain::CommandView View() {
    modMain::CommandView view;
    view.stages = recorder.View();
    view.stages.report = [this](const std::string& path, const mdlID3::MP3Info& info) {
      reported.push_back(path);
      reportedInfo = info;
    };
    view.songFound = [this](const modInternetFile::SongInfo& info) { found = info; };
    view.askFileName = [](const modInternetFile::SongInfo&) { return std::optional<std::string>("song"); };
    view.songTags = [this] {
      return modMain::SongTags{true, found.Title.value_or(""), found.Artist.value_or(""), "http://rip.example/"};
    };
    view.cancelOperation = [this] {
      ++cancelRuns;
      state.CloseHandles();
    };
    return view;
  }

  StandinSite::Server server;
  TestSupport::TempAppFolder folder;
  TestSupport::TempCurrentFolder cwd;
  TestSupport::ViewRecorder recorder;
  modMain::TransferState state;
  modInternetFile::SongInfo found;
  std::vector<std::string> reported;
  mdlID3::MP3Info reportedInfo;
  int cancelRuns = 0;
};

TEST_P(WorkflowCase, EndsAsTheRowSays) {
  const Row& row = GetParam();
  const std::string body = row.arrange(server, folder.Path());
  bool cancelled = false;
  if (row.cancelMidway) {
    recorder.onEvents = [&] {
      if (!cancelled && state.dblDone >= 20000) {
        cancelled = true;
        state.CloseHandles();
      }
    };
  }

  const CommandEnd end =
      modMain::RunDownloadCommand(View(), state, {server.BaseUrl(), server.SongPageUrl("8"), true, '.'});

  EXPECT_EQ(end, row.end);
  EXPECT_EQ(cancelled, row.cancelMidway);
  EXPECT_EQ(found.Mp3Address, server.Mp3Url("8")) << "the song was located";
  std::string message = row.message;
  if (const auto at = message.find("{size}"); at != std::string::npos)
    message.replace(at, 6, std::to_string(body.size()));
  if (message.empty()) {
    EXPECT_TRUE(recorder.messages.empty()) << recorder.messages.front().text;
    EXPECT_EQ(reported, std::vector<std::string>{"song.mp3"});
  } else {
    EXPECT_EQ(recorder.MessageTexts(), std::vector<std::string>{message});
    EXPECT_TRUE(reported.empty());
  }
  EXPECT_GE(cancelRuns, 1) << "the command ends through its cancel operation, which shows it idle";
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  EXPECT_FALSE(cwd.Has("song.mp3.part"));

  const std::string saved = cwd.Read("song.mp3");
  mdlID3::ID3Tag v1, v2;
  switch (row.file) {
    case Row::File::Absent:
      EXPECT_FALSE(cwd.Has("song.mp3"));
      return;
    case Row::File::Untagged300000:
      EXPECT_EQ(saved, body.substr(0, 300000));
      return;
    case Row::File::Whole:
    case Row::File::Prefix:
      break;
  }
  ASSERT_TRUE(mdlID3::ReadID3v1Tag(cwd.Path() + "/song.mp3", v1));
  EXPECT_EQ(v1.Title, "Title 8");
  EXPECT_EQ(v1.Artist, "Artist 8");
  EXPECT_EQ(v1.Comment, "Visit http://rip.example/");
  ASSERT_TRUE(mdlID3::ReadID3v2Tag(cwd.Path() + "/song.mp3", v2));
  EXPECT_EQ(v2.Title, "Title 8");
  if (std::string(row.name) == "TagKept") {
    EXPECT_EQ(v2.Album, "The Site's Album");
  }
  // The audio: the body's frames, whole or up to the cancel, behind the leading tag.
  const std::string audioStart = body.substr(body.find('\xFF'), 1024);
  const std::size_t at = saved.find(audioStart);
  ASSERT_NE(at, std::string::npos);
  const std::string audio = saved.substr(at, saved.size() - at - 128);
  const std::string sentAudio = body.substr(body.find('\xFF'));
  if (row.file == Row::File::Whole) {
    EXPECT_EQ(audio, sentAudio);
    EXPECT_EQ(reportedInfo.Version, "version 1 layer 3");
  } else {
    EXPECT_GE(audio.size(), 20000u);
    EXPECT_LT(audio.size(), sentAudio.size());
    EXPECT_EQ(audio, sentAudio.substr(0, audio.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Download, WorkflowCase, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
