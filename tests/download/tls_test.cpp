// A song located and saved over HTTPS from the stand-in site, with the test's own authority
// trusted; certificates that must be refused, and redirects that would leave TLS, end on the
// same paths as any failed connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/locator.h"
#include "download/texts.h"
#include "download/transfer.h"
#include "net/download_url.h"
#include "net/song_info.h"
#include "platform/inet.h"
#include "support/site_host.h"
#include "support/temp_cwd.h"
#include "support/test_certificates.h"
#include "support/tiny_ftp_server.h"
#include "support/view_recorder.h"
#include "tools/standin-site/standin_site.h"

namespace {

using Strings = std::vector<std::string>;

using DownloadTexts::kSorry;

// Song "7" is held only under "two/", while SetUp lists "one/" before it, so locating it has to
// fail once and then try the next directory.
StandinSite::Song SongSeven() {
  StandinSite::Song song;
  song.id = "7";
  song.artist = "Secure Artist";
  song.title = "Secure Title";
  song.dirs = {"two/"};
  song.frames = 40;
  return song;
}

class Tls : public ::testing::Test {
 protected:
  // The certificates are made once for the whole suite and shared by its tests; TearDownTestSuite
  // releases them.
  static void SetUpTestSuite() { certificates = std::make_unique<TestSupport::TestCertificates>(); }
  static void TearDownTestSuite() { certificates.reset(); }

  void SetUp() override {
    ASSERT_TRUE(certificates->Ok()) << "openssl could not make the test certificates";
    // Each test trusts the suite's own authority; TearDown resets it to "" so later tests do not
    // inherit it.
    Platform::SetTrustedAuthoritiesForTesting(certificates->Authority());
    folder.WriteDirs("one/\ntwo/\n");
  }
  void TearDown() override { Platform::SetTrustedAuthoritiesForTesting(""); }

  // A site serving HTTPS with certificate `name` (plain HTTP without one), holding song "7"
  // under "two/".
  std::unique_ptr<StandinSite::Server> Site(const std::string& name) {
    // An empty name gives a plain HTTP site; any other name serves HTTPS with that certificate's
    // files.
    auto site = name.empty() ? std::make_unique<StandinSite::Server>()
                             : std::make_unique<StandinSite::Server>(certificates->Files(name));
    site->AddSong(SongSeven());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(site->Start());
    return site;
  }

  static std::unique_ptr<TestSupport::TestCertificates> certificates;
  TestSupport::TempAppFolder folder;
  TestSupport::TempCurrentFolder saveFolder;
  TestSupport::ViewRecorder recorder;
  modMain::TransferState state;
};

std::unique_ptr<TestSupport::TestCertificates> Tls::certificates;

TEST_F(Tls, ADescriptorAndASongFetchedOverHttpsAreSavedAsOverHttp) {
  const auto site = Site("good");
  // rfind(prefix, 0) == 0 is a starts-with check.
  ASSERT_EQ(site->BaseUrl().rfind("https://", 0), 0u);

  const auto found = modMain::LocateSong(recorder.View(), site->BaseUrl(), site->SongPageUrl("7"), true);
  EXPECT_EQ(found.Mp3Address, site->Mp3Url("7"));
  EXPECT_EQ(found.Artist, "Secure Artist");
  EXPECT_TRUE(recorder.messages.empty());

  state.Prepare();
  EXPECT_EQ(modMain::RunTransfer(recorder.View(), state, found.Mp3Address, "song", '.'), modMain::TransferEnd::Saved);
  EXPECT_EQ(saveFolder.Read("song.mp3"), site->Mp3Body("7"));
  // Every internet handle opened for the locate and the transfer has been closed again.
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

TEST_F(Tls, CertificatesThatMustBeRefusedEndAsFailedConnections) {
  for (const char* name : {"selfsigned", "expired", "otherhost"}) {
    SCOPED_TRACE(name);
    const auto site = Site(name);

    // The descriptor: each directory fails in turn, then the user is told.
    recorder.statuses.clear();
    recorder.messages.clear();
    const auto found = modMain::LocateSong(recorder.View(), site->BaseUrl(), site->SongPageUrl("7"), true);
    EXPECT_EQ(found.Mp3Address, "");
    ASSERT_EQ(recorder.messages.size(), 1u);
    const std::string host = TestSupport::HostOf(site->BaseUrl());
    EXPECT_EQ(recorder.messages[0].text.rfind(kSorry + "\r\nThe site could not be reached (" + host + ": TLS failure: ", 0), 0u)
        << recorder.messages[0].text;
    // Two messages, one for each directory listed in dirs.dat, both failing the same way.
    EXPECT_EQ(recorder.CountOf("Trying other server..."), 2u);

    // The song: a failed connection, and no file.
    recorder.messages.clear();
    state.Prepare();
    EXPECT_EQ(modMain::RunTransfer(recorder.View(), state, site->Mp3Url("7"), "song", '.'),
              modMain::TransferEnd::NoConnection);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text.rfind("Error Trying Connection!\r\n" + host + ": TLS failure: ", 0), 0u)
        << recorder.messages[0].text;
    EXPECT_FALSE(saveFolder.Has("song.mp3"));
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
    // No request got through: the handshake itself was refused.
    EXPECT_TRUE(site->Requests().empty());
  }
}

TEST_F(Tls, WithoutTheTestAuthorityTheSystemsTrustRefusesTheSite) {
  // Cleared before the site starts, so only the system's own trust is left, which does not know
  // the test authority.
  Platform::SetTrustedAuthoritiesForTesting("");
  const auto site = Site("good");
  state.Prepare();
  EXPECT_EQ(modMain::RunTransfer(recorder.View(), state, site->Mp3Url("7"), "song", '.'),
            modMain::TransferEnd::NoConnection);
  EXPECT_FALSE(saveFolder.Has("song.mp3"));
}

// Where a redirect of the table below leads.
enum class Target { Https, Http, Ftp };

struct RedirectRow {
  const char* name;
  bool fromHttps;
  Target to;
  bool followed;
};

// Content asked for over TLS must arrive over TLS: a redirect off it ends as a failed
// request, and the server it points to never hears of it. Plain requests keep following
// redirects wherever they lead. Each row goes through the song's transfer, the descriptor's
// fetch and the general download (both of its roads).
TEST_F(Tls, RedirectsFromHttpsAreFollowedOnlyToHttps) {
  // Only redirects that leave HTTPS are refused; a plain origin follows them to either scheme.
  const RedirectRow rows[] = {
      {"https to https", true, Target::Https, true},
      {"https to http", true, Target::Http, false},
      {"https to ftp", true, Target::Ftp, false},
      {"http to https", false, Target::Https, true},
      {"http to http", false, Target::Http, true},
  };
  for (const RedirectRow& row : rows) {
    SCOPED_TRACE(row.name);
    // New sites for each row, so the request counts checked below start at zero.
    const auto secure = Site("good");
    const auto plain = Site("");
    const std::string song = secure->Mp3Body("7");
    // The FTP server holds the song and a descriptor that names another address. If either
    // redirect to it were followed, the song would arrive or the located address would not be
    // empty.
    TestSupport::TinyFtpServer ftp(
        {{"7.mp3", song}, {"secm7.xml", StandinSite::BuildDescriptor(SongSeven(), "http://elsewhere.example/7.mp3")}});
    StandinSite::Server& origin = row.fromHttps ? *secure : *plain;
    // In the "to https" and "http to http" rows the origin and target are the same server, so the
    // redirect points back to it.
    StandinSite::Server& target = row.to == Target::Https ? *secure : *plain;
    const bool toFtp = row.to == Target::Ftp;
    StandinSite::Fault moved;
    moved.redirectTo = toFtp ? ftp.Url("/mp3/7.mp3") : target.Mp3Url("7");
    origin.SetFault("/moved/7.mp3", moved);
    // The same fault is reused. After this line redirectTo holds the descriptor's target, which
    // lies on the same host as the song's target, so the host read from it at the message check
    // fits both.
    moved.redirectTo = toFtp ? ftp.Url("/two/secm7.xml") : target.DescriptorUrl("two/", "7");
    origin.SetFault("/moved/secm7.xml", moved);
    const std::string songAddress = origin.BaseUrl() + "moved/7.mp3";

    recorder.messages.clear();
    state.Prepare();
    // The same redirect goes through four roads: the song's transfer, the descriptor's fetch, and
    // DownloadURL both with an empty and with a "q=1" argument.
    const modMain::TransferEnd end = modMain::RunTransfer(recorder.View(), state, songAddress, "song", '.');
    const modInternetFile::SongInfo found =
        modInternetFile::GetSongInfo(recorder.View(), origin.BaseUrl() + "moved/secm7.xml", true);
    std::string type, length;
    const std::string opened = modInternetFile::DownloadURL(songAddress, type, length, "", 4096, recorder.View());
    const std::string asked = modInternetFile::DownloadURL(songAddress, type, length, "q=1", 4096, recorder.View());

    if (row.followed) {
      EXPECT_EQ(end, modMain::TransferEnd::Saved);
      // EXPECT_TRUE on == keeps a failure from printing a whole song body; the later checks print
      // only the size.
      EXPECT_TRUE(saveFolder.Read("song.mp3") == song);
      EXPECT_EQ(found.Mp3Address, target.Mp3Url("7"));
      EXPECT_TRUE(opened == song) << opened.size() << " bytes";
      EXPECT_TRUE(asked == song) << asked.size() << " bytes";
      EXPECT_TRUE(recorder.messages.empty());
    } else {
      EXPECT_EQ(end, modMain::TransferEnd::NoConnection);
      EXPECT_EQ(recorder.MessageTexts(),
                Strings{"Error Trying Connection!\r\n" + TestSupport::HostOf(moved.redirectTo) +
                        ": redirected to an address whose scheme is not followed"});
      EXPECT_FALSE(saveFolder.Has("song.mp3"));
      EXPECT_EQ(found.Mp3Address, "");
      EXPECT_TRUE(opened.empty()) << opened.size() << " bytes";
      EXPECT_TRUE(asked.empty()) << asked.size() << " bytes";
      // In the refused rows the plain site can only be the target, so any request reaching it, or
      // any FTP command, would mean the redirect was followed.
      EXPECT_EQ(plain->Requests().size(), 0u);
      EXPECT_EQ(ftp.Commands(), Strings{});
    }
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
    // Removing the saved song lets the next row's checks see only what that row saved.
    std::filesystem::remove(saveFolder.Path() + "/song.mp3");
  }
}

}  // namespace
