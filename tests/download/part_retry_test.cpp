// A part's transfer that breaks is continued by the same transfer: after the pause the view
// is given (recorded here, never waited), with the request a second run would send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "download/download_error.h"
#include "download/part_file.h"
#include "download/transfer.h"
#include "support/temp_cwd.h"
#include "support/view_recorder.h"
#include "tools/standin-site/standin_site.h"

namespace part_retry {

class PartRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    StandinSite::Song song;
    song.id = "3";
    song.frames = 2000;
    song.etag = "\"v3\"";
    server.AddSong(song);
    body = server.Mp3Body("3");
    server.SetFault("/mp3/3.mp3", DropOnce());
    view = recorder.View();
    view.pause = [this](std::int32_t seconds) {
      pauses.push_back(seconds);
      return onPause ? onPause(pauses.size()) : true;
    };
    state.Prepare();
  }

  static StandinSite::Fault DropOnce() {
    StandinSite::Fault drop;
    drop.dropAfterBytes = 300000;
    drop.dropOnce = true;
    return drop;
  }
  modMain::PartEnd Run(modMain::SongPart& part, std::int32_t retries = modMain::kDefaultRetries) {
    return modMain::RunPartTransfer(view, state, server.Mp3Url("3"), part, '.', {}, retries);
  }
  bool Said(const std::string& text) const {
    return std::find(recorder.statuses.begin(), recorder.statuses.end(), text) != recorder.statuses.end();
  }

  StandinSite::Server server;
  TestSupport::TempCurrentFolder folder;
  TestSupport::ViewRecorder recorder;
  modInternetFile::WorkflowView view;
  modMain::TransferState state;
  std::string body;
  std::vector<std::int32_t> pauses;
  // Called in each pause with its number; false: the user cancelled in it.
  std::function<bool(std::size_t)> onPause;
};

// A server too busy to answer the continuing request (503) is asked again after the next
// pause, or after the wait its Retry-After names (delta-seconds; at most a minute; a date
// is taken as no wait named), and the song arrives whole.
TEST_F(PartRetry, ABusyServerIsAskedAgainAfterTheNextPauseOrTheWaitItNames) {
  const struct {
    std::string retryAfter;
    std::int32_t wait;
  } rows[] = {{"", 2}, {"7", 7}, {"600", 60}, {"Wed, 21 Oct 2026 07:28:00 GMT", 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE("Retry-After: " + row.retryAfter);
    pauses.clear();
    recorder.statuses.clear();
    state.Prepare();
    server.SetFault("/mp3/3.mp3", DropOnce());
    onPause = [this, &row](std::size_t n) {
      StandinSite::Fault busy;
      busy.status = 503;
      busy.retryAfter = row.retryAfter;
      server.SetFault("/mp3/3.mp3", n == 1 ? busy : StandinSite::Fault{});
      return true;
    };
    modMain::SongPart part = modMain::SongPart::Open(folder.Path() + "/song" + row.retryAfter.substr(0, 3) + ".mp3");
    EXPECT_EQ(Run(part), modMain::PartEnd::Whole);
    EXPECT_EQ(pauses, (std::vector<std::int32_t>{1, row.wait}));
    const std::string percent = std::to_string(300000 * 100 / static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(Said("the connection ended at " + percent + " %: continuing in 1 s, try 1 of 5"));
    EXPECT_TRUE(Said("the server answered 503 Service Unavailable at " + percent + " %: continuing in " +
                     std::to_string(row.wait) + " s, try 2 of 5"));
    EXPECT_EQ(folder.Read("song" + row.retryAfter.substr(0, 3) + ".mp3.part"), body);
  }
}

// Cancel in a pause is Cancel: the part keeps what arrived; with no tries, the break ends the
// transfer at once and says so.
TEST_F(PartRetry, ACancelInThePauseOrNoTriesKeepThePart) {
  onPause = [](std::size_t) { return false; };
  {
    modMain::SongPart part = modMain::SongPart::Open(folder.Path() + "/song.mp3");
    EXPECT_EQ(Run(part), modMain::PartEnd::Cut);
    EXPECT_EQ(pauses, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(folder.Read("song.mp3.part"), body.substr(0, 300000));
  }
  StandinSite::Fault drop;
  drop.dropAfterBytes = 300000;
  server.SetFault("/mp3/3.mp3", drop);
  modMain::SongPart part = modMain::SongPart::Open(folder.Path() + "/again.mp3");
  try {
    Run(part, 0);
    ADD_FAILURE() << "a broken transfer without tries ended well";
  } catch (const modMain::DownloadError& error) {
    EXPECT_EQ(std::string(error.what()), "the download is incomplete: 300000 of " + std::to_string(body.size()) +
                                             " bytes arrived before the connection ended; '" + part.Path() +
                                             "' keeps what arrived");
  }
  EXPECT_EQ(pauses.size(), 1u);
}

}  // namespace part_retry
