// The MP3 transfer against the stand-in site, without a window: what reaches the file, what
// the view is told, and how each way out of the loop ends.
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "download/download_error.h"
#include "download/resume.h"
#include "download/transfer.h"
#include "platform/inet.h"
#include "support/loopback_listener.h"
#include "support/temp_cwd.h"
#include "support/view_recorder.h"
#include "tools/standin-site/standin_site.h"

namespace {

using Strings = std::vector<std::string>;
using modInternetFile::TransferStep;

std::string AllByteValues(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 256);
  return body;
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    view = recorder.View();
    view.transferStep = [this](TransferStep step) { steps.push_back(step); };
    state.Prepare();
  }
  void TearDown() override {
    Platform::SetInternetOpenFailsForTesting(false);
    Platform::SetInternetWaitHook(nullptr);
  }

  std::string Serve(const std::string& body, const StandinSite::Fault& fault = {}) {
    server.SetFile("/mp3/song.mp3", body);
    server.SetFault("/mp3/song.mp3", fault);
    return server.BaseUrl() + "mp3/song.mp3";
  }

  modMain::TransferEnd Run(const std::string& address, const std::string& name = "song") {
    return modMain::RunTransfer(view, state, address, name, '.');
  }

  // Runs a transfer that must fail; returns the failure's description.
  std::string Fails(const std::string& address) {
    try {
      Run(address);
    } catch (const modMain::DownloadError& error) {
      return error.what();
    }
    ADD_FAILURE() << "the transfer did not fail";
    return {};
  }

  StandinSite::Server server;
  TestSupport::TempCurrentFolder folder;
  TestSupport::ViewRecorder recorder;
  modInternetFile::WorkflowView view;
  std::vector<TransferStep> steps;
  modMain::TransferState state;
};

TEST_F(Transfer, SavesTheWholeBodyAndShowsItsProgress) {
  const std::string body = AllByteValues(1200000);
  const std::string address = Serve(body);

  EXPECT_EQ(Run(address), modMain::TransferEnd::Saved);

  EXPECT_EQ(folder.Read("song.mp3"), body);
  EXPECT_EQ(state.dblDone, 1200000);
  EXPECT_EQ(state.hHttp.Get(), 0u);
  EXPECT_EQ(state.hInternet.Get(), 0u);
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  EXPECT_EQ(recorder.Seen(), (Strings{"Trying to create a connection...", "Getting File... :D",
                                      "Getting MP3 size...", "Downloading MP3...", "Done!"}));
  EXPECT_EQ(steps, (std::vector<TransferStep>{TransferStep::Connected, TransferStep::Receiving,
                                              TransferStep::Finished}));
  ASSERT_FALSE(recorder.displays.empty());
  EXPECT_EQ(recorder.displays.back().Total, "1.14 Mb.");
  EXPECT_EQ(recorder.displays.back().Downloaded, "1.14 Mb. (1 Kb/s)");
  EXPECT_EQ(recorder.displays.back().Status, "Downloading MP3... (100% completed)");
  EXPECT_DOUBLE_EQ(recorder.displays.back().Share, 100);
  EXPECT_EQ(recorder.eventRuns, static_cast<int>(recorder.displays.size()));
  const auto requests = server.Requests();  // a copy: the headers are read from it below
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().headers.count("User-Agent"), 0u);  // the transfer sends no agent name
}

// What the file holds at each block shows when chunks are written: only once more than
// 500,000 bytes have gathered, and the rest at the end.
TEST_F(Transfer, WritesChunksOfMoreThan500000Bytes) {
  struct Case {
    std::size_t size;
    // Bounds of the file's size the first time it exists during the loop (0: not before
    // the end); reads may bring less than a whole block, so a chunk's size varies.
    std::size_t firstMin, firstMax;
  };
  const Case cases[] = {
      {2048, 0, 0}, {500000, 0, 0}, {500001, 500001, 500001}, {1002048, 500001, 502048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(folder.Path() + "/song.mp3");
    const std::string body = AllByteValues(c.size);
    const std::string address = Serve(body);
    std::size_t seenOnDisk = 0;
    recorder.onEvents = [&] {
      if (seenOnDisk == 0 && folder.Has("song.mp3")) seenOnDisk = folder.Read("song.mp3").size();
    };
    recorder.displays.clear();
    state.Prepare();

    EXPECT_EQ(Run(address), modMain::TransferEnd::Saved);

    EXPECT_EQ(folder.Read("song.mp3"), body);
    EXPECT_GE(seenOnDisk, c.firstMin);
    EXPECT_LE(seenOnDisk, c.firstMax);
    if (c.size <= 2048) {
      EXPECT_TRUE(recorder.displays.empty());  // whole in the first read
    }
  }
}

TEST_F(Transfer, TheChosenNameAlwaysGetsMp3Added) {
  const std::string address = Serve("tiny");
  Run(address, "song.mp3");
  EXPECT_EQ(folder.Read("song.mp3.mp3"), "tiny");
}

TEST_F(Transfer, AnExistingFileIsReplaced) {
  { std::ofstream(folder.Path() + "/song.mp3") << std::string(5000, 'x'); }
  const std::string address = Serve("new");
  Run(address);
  EXPECT_EQ(folder.Read("song.mp3"), "new");
}

TEST_F(Transfer, NoConnectionTouchesNoFile) {
  struct Case {
    const char* name;
    bool sessionFails;
    std::string address;
    std::string message;  // the request's host and reason follow on a second line
  };
  const TestSupport::RefusingPort gone;
  const Case cases[] = {
      {"no session", true, server.BaseUrl() + "mp3/song.mp3", "Error Trying Connection!"},
      {"the address cannot be opened", false, gone.BaseUrl() + "song.mp3",
       "Error Trying Connection!\r\n" + gone.Host() + ": Connection refused"},
      {"not an address", false, "song", "Error Trying Connection!\r\nthe address cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Platform::SetInternetOpenFailsForTesting(c.sessionFails);
    recorder.statuses.clear();
    recorder.messages.clear();
    steps.clear();

    EXPECT_EQ(Run(c.address), modMain::TransferEnd::NoConnection);

    EXPECT_FALSE(folder.Has("song.mp3"));
    EXPECT_EQ(recorder.Seen(), (Strings{"Trying to create a connection...", "Getting File... :D",
                                        "Error", "None"}));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, c.message);
    EXPECT_EQ(recorder.messages[0].title, "ZorlaRip");
    EXPECT_EQ(recorder.messages[0].icon, Platform::MsgIcon::Error);
    EXPECT_EQ(recorder.messages[0].statusThen, "Error");
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }
}

TEST_F(Transfer, FailuresThatSaveNothing) {
  struct Case {
    const char* name;
    std::string body;
    StandinSite::Fault fault;
    std::string description;
  };
  StandinSite::Fault notFound;
  notFound.status = 404;
  StandinSite::Fault serverError;
  serverError.status = 503;
  StandinSite::Fault noLength;
  noLength.noContentLength = true;
  const Case cases[] = {
      {"not found", "song", notFound, "the server answered 404 Not Found instead of the song"},
      {"server error", "song", serverError,
       "the server answered 503 Service Unavailable instead of the song"},
      {"no Content-Length", AllByteValues(10000), noLength,
       "the server did not say how large the song is (no Content-Length), so its download "
       "cannot be measured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fails(Serve(c.body, c.fault)), c.description);
    EXPECT_FALSE(folder.Has("song.mp3"));
    state.CloseHandles();  // what the command's error path does
  }
}

// No byte of the song: whatever the Content-Length said, nothing is saved, and a file the
// user had under the name stays as it was.
TEST_F(Transfer, NoByteOfTheSongMakesNoFile) {
  struct Case {
    const char* name;
    StandinSite::Fault fault;
    std::string body;
  };
  StandinSite::Fault noLength;
  noLength.noContentLength = true;
  StandinSite::Fault dropAtOnce;
  dropAtOnce.dropAfterBytes = 0;
  const Case cases[] = {
      {"Content-Length 0", {}, ""},
      {"an empty body without a length", noLength, ""},
      {"dropped before the first byte", dropAtOnce, AllByteValues(5000)},
  };
  { std::ofstream(folder.Path() + "/song.mp3") << "the user's own file"; }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.Prepare();
    EXPECT_EQ(Fails(Serve(c.body, c.fault)), "the server sent no data for the song");
    EXPECT_EQ(folder.Read("song.mp3"), "the user's own file");
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }
}

// A Cancel while the first block is awaited ends quietly: nothing saved, nothing shown.
TEST_F(Transfer, ACancelBeforeTheFirstByteSavesNothingAndSaysNothing) {
  TestSupport::SilentServer silent("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
  { std::ofstream(folder.Path() + "/song.mp3") << "the user's own file"; }
  Platform::SetInternetWaitHook([&] {
    if (state.hHttp.Get() != 0) state.CloseHandles();  // the cancel operation
  });

  EXPECT_EQ(Run(silent.Url("/song.mp3")), modMain::TransferEnd::Cancelled);

  EXPECT_EQ(folder.Read("song.mp3"), "the user's own file");
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(recorder.Status().find("Done!"), std::string::npos);
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

// The window closed while the request waits for the answer's headers: the open fails, and
// nothing more is shown for a window the user has left.
TEST_F(Transfer, AWindowClosedWhileTheRequestWaitsHearsNothingMore) {
  TestSupport::SilentServer silent;
  Platform::SetInternetWaitHook([&] {
    if (silent.RequestsSeen() > 0 && !recorder.closed) {
      recorder.closed = true;
      state.CloseHandles();  // what closing the window does
    }
  });

  EXPECT_EQ(Run(silent.Url("/song.mp3")), modMain::TransferEnd::NoConnection);

  EXPECT_TRUE(recorder.closed);
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(recorder.Seen(), (Strings{"Trying to create a connection...", "Getting File... :D"}));
  EXPECT_FALSE(folder.Has("song.mp3"));
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

TEST_F(Transfer, ABodyWithoutContentLengthThatArrivesWholeIsSaved) {
  StandinSite::Fault noLength;
  noLength.noContentLength = true;
  EXPECT_EQ(Run(Serve("short song", noLength)), modMain::TransferEnd::Saved);
  EXPECT_EQ(folder.Read("song.mp3"), "short song");
}

// A connection that ends early is not a finished song: the file keeps every byte that
// arrived, and the failure says how much is missing.
TEST_F(Transfer, AConnectionThatEndsEarlyKeepsWhatArrivedAndFails) {
  const std::string body = AllByteValues(800000);
  StandinSite::Fault drop;
  drop.dropAfterBytes = 600000;
  const std::string description = Fails(Serve(body, drop));
  EXPECT_EQ(description, "the download is incomplete: 600000 of 800000 bytes arrived before the "
                         "connection ended; 'song.mp3' keeps what arrived");
  EXPECT_EQ(folder.Read("song.mp3"), body.substr(0, 600000));
  EXPECT_EQ(recorder.Status().find("Done!"), std::string::npos);
}

// A server that goes silent is said to have gone silent, with the limit the program waited
// for, not as a connection that ended.
TEST_F(Transfer, AStalledServerIsNamedWithTheSilenceWaitedFor) {
  Platform::SetTimeoutsForTesting(5, 1);
  StandinSite::Fault stall;
  stall.slowChunkBytes = 4096;
  stall.slowDelayMs = 60000;  // the second piece would come a minute later
  const std::string body = AllByteValues(10000);
  const std::string description = Fails(Serve(body, stall));
  Platform::ResetTimeoutsForTesting();
  EXPECT_EQ(description, "the download is incomplete: 4096 of 10000 bytes arrived, then the server sent "
                         "no data for 1 s; 'song.mp3' keeps what arrived");
  EXPECT_EQ(folder.Read("song.mp3"), body.substr(0, 4096));
}

// A part is continued only where the server vouches that it holds the same version: then
// the part's own bytes (marked here, so that a continuation shows) stay and the rest is
// appended; otherwise the part is started anew with the whole song, never a splice of two
// versions. Either way the part is marked with the version it now holds.
TEST_F(Transfer, APartIsContinuedOnlyForTheVersionItHolds) {
  const std::string body = AllByteValues(900000);
  constexpr std::size_t kHeld = 300000;
  StandinSite::Fault noRanges;
  noRanges.ignoreRanges = true;
  const struct {
    const char* name;
    std::string etag;         // the site's version
    std::size_t partBytes;    // what the part holds of version "v1"
    StandinSite::Fault fault;
    bool continued;
  } rows[] = {
      {"the same version", "\"v1\"", kHeld, {}, true},
      {"a server that takes no ranges", "\"v1\"", kHeld, noRanges, false},
      {"a changed version", "\"v2\"", kHeld, {}, false},
      {"a part as long as the song (416)", "\"v1\"", body.size(), {}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StandinSite::Song song;
    song.id = "5";
    song.mp3Body = body;
    song.etag = row.etag;
    server.AddSong(song);
    server.SetFault("/mp3/5.mp3", row.fault);
    modMain::SongPart held = modMain::SongPart::Open(folder.Path() + "/song.mp3");
    held.StartOver("\"v1\"");
    held.Append(std::string(row.partBytes, 'X').data(), row.partBytes);
    if (held.Validator().empty()) GTEST_SKIP() << "no extended attributes in " << folder.Path();
    state.Prepare();
    recorder.displays.clear();

    EXPECT_EQ(modMain::RunPartTransfer(view, state, server.Mp3Url("5"), held, '.',
                                       {static_cast<std::int64_t>(row.partBytes), "\"v1\""}),
              modMain::PartEnd::Whole);

    EXPECT_TRUE(folder.Read("song.mp3.part") == (row.continued ? std::string(kHeld, 'X') + body.substr(kHeld) : body));
    EXPECT_EQ(held.Validator(), row.etag);
    EXPECT_EQ(held.Size(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(state.dblDone, static_cast<double>(body.size()));
    ASSERT_FALSE(recorder.displays.empty());
    // The progress is the share of the whole song, counting what the part held.
    EXPECT_EQ(std::stoi(recorder.displays.front().Percent) >= 33, row.continued) << recorder.displays.front().Percent;
  }
}

// What comes back to the server in a header line is never a line of someone else's making,
// and a Content-Range is taken only whole and consistent.
TEST(PartResume, ValidatorsAndRangesAreTakenOnlyWhenSound) {
  TestSupport::TempCurrentFolder folder;
  const std::string part = folder.Path() + "/song.mp3.part";
  std::ofstream(part) << "x";
  const std::string injected = "\"v1\"\r\nX-Other: 1";
  if (::setxattr(part.c_str(), "user.zorlarip.validator", injected.data(), injected.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes in " << folder.Path();
  modMain::SongPart held = modMain::SongPart::Open(folder.Path() + "/song.mp3");
  EXPECT_EQ(held.Validator(), "");
  held.StartOver("\"v1\"");
  EXPECT_EQ(held.Validator(), "\"v1\"");

  const struct {
    const char* text;
    bool sound;
  } ranges[] = {{"bytes 10-99/100", true}, {"bytes 10-99/*", false}, {"bytes 10-100/100", false},
                {"bytes 20-10/100", false}, {"bytes */100", false},   {"items 10-99/100", false},
                {"bytes 10-99/100x", false}};
  for (const auto& range : ranges) EXPECT_EQ(modMain::ParseContentRange(range.text).has_value(), range.sound) << range.text;
}

// Dropped connections at many offsets: never a hang or a crash, the file holds exactly the
// bytes received, and only a whole body counts as saved.
TEST_F(Transfer, DroppedConnectionsAtManyOffsets) {
  const std::string body = AllByteValues(700000);
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::int64_t> offset(0, static_cast<std::int64_t>(body.size()));
  for (int i = 0; i < 40; ++i) {
    StandinSite::Fault drop;
    drop.dropAfterBytes = i == 0 ? 0 : i == 1 ? static_cast<std::int64_t>(body.size()) : offset(random);
    SCOPED_TRACE(drop.dropAfterBytes);
    std::filesystem::remove(folder.Path() + "/song.mp3");
    state.Prepare();
    const std::string address = Serve(body, drop);
    bool saved = false;
    try {
      saved = Run(address) == modMain::TransferEnd::Saved;
    } catch (const modMain::DownloadError& error) {
      const std::string expected = state.dblDone == 0 ? "the server sent no data" : "the download is incomplete";
      EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
      state.CloseHandles();
    }
    const std::string onDisk = folder.Read("song.mp3");
    EXPECT_EQ(onDisk, body.substr(0, onDisk.size()));
    EXPECT_EQ(onDisk.size(), static_cast<std::size_t>(state.dblDone));
    EXPECT_EQ(folder.Has("song.mp3"), state.dblDone > 0);
    EXPECT_EQ(saved, onDisk.size() == body.size());
  }
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

TEST_F(Transfer, CancelKeepsTheBytesReceivedAndEndsAsSaved) {
  const std::string body = AllByteValues(1500000);
  const std::string address = Serve(body);
  int blocks = 0;
  recorder.onEvents = [&] {
    if (++blocks == 300) state.CloseHandles();  // the cancel operation
  };

  EXPECT_EQ(Run(address), modMain::TransferEnd::Saved);

  EXPECT_EQ(blocks, 300);
  const std::string onDisk = folder.Read("song.mp3");
  EXPECT_LT(onDisk.size(), body.size());
  EXPECT_EQ(onDisk.size(), static_cast<std::size_t>(state.dblDone));
  EXPECT_EQ(onDisk, body.substr(0, onDisk.size()));
  EXPECT_EQ(recorder.Status(), "Done!");
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

// A read that waits on a stalled server lets window events run, and a Cancel among them ends
// the wait at once instead of after the server's next piece.
TEST_F(Transfer, CancelWhileAReadWaitsOnAStalledServer) {
  StandinSite::Fault stall;
  stall.slowChunkBytes = 50000;
  stall.slowDelayMs = 60000;
  const std::string address = Serve(AllByteValues(200000), stall);
  int waits = 0;
  Platform::SetInternetWaitHook([&] {
    if (++waits == 3) state.CloseHandles();
  });
  const auto start = std::chrono::steady_clock::now();

  EXPECT_EQ(Run(address), modMain::TransferEnd::Saved);

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(folder.Read("song.mp3"), AllByteValues(50000));
}

}  // namespace
