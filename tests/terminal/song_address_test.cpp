// zorlarip-get and the song page addresses it refuses: each before any request reaches the
// site.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "terminal/get_command.h"
#include "terminal/get_child.h"
#include "tools/standin-site/standin_site.h"

namespace {

TEST(SongAddress, AnAddressWithoutASongIdIsRefusedBeforeAnyRequest) {
  StandinSite::Server server;
  ASSERT_TRUE(server.Start());
  const TestSupport::TempFolder app;
  ASSERT_FALSE(app.Path().empty());
  std::ofstream(app.Path() + "/dirs.dat") << "one/\ntwo/\n";
  StandinSite::Song song;
  song.id = "5";
  song.dirs = {"one/"};
  server.AddSong(song);

  // Each is refused even behind an address that would be saved.
  for (const std::string& address : {server.BaseUrl() + "song.php",  // no "=": the whole text is no id
                                     server.BaseUrl() + "song.php?id=", std::string("id="),
                                     std::string("no equals sign")}) {
    SCOPED_TRACE(address);
    TestSupport::GetChild child;
    child.args = {server.SongPageUrl("5"), address};
    child.appFolder = app.Path();
    child.site = {server.BaseUrl(), "http://rip.example/"};
    const auto run = TestSupport::RunGet(child);
    EXPECT_EQ(run.ExitCode(), modTerminal::kBadUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "zorlarip-get: '" + address +
                           "' is no song page address: it has no song id after \"=\"\n"
                           "Try 'zorlarip-get --help' for more information.\n");
  }
  EXPECT_EQ(server.Requests().size(), 0u);
}

}  // namespace
