// A song located and saved over HTTPS from the stand-in site, with the test's own authority
// trusted; certificates that must be refused end on the same paths as any failed connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/locator.h"
#include "download/transfer.h"
#include "platform/inet.h"
#include "support/temp_cwd.h"
#include "support/test_certificates.h"
#include "support/view_recorder.h"
#include "tools/standin-site/standin_site.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kSorry = "Sorry, invalid URL or new server not supported :(";

class Tls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certificates = std::make_unique<TestSupport::TestCertificates>(); }
  static void TearDownTestSuite() { certificates.reset(); }

  void SetUp() override {
    ASSERT_TRUE(certificates->Ok()) << "openssl could not make the test certificates";
    Platform::SetTrustedAuthoritiesForTesting(certificates->Authority());
    folder.WriteDirs("one/\ntwo/\n");
  }
  void TearDown() override { Platform::SetTrustedAuthoritiesForTesting(""); }

  // A site serving HTTPS with certificate `name`, holding song "7" under "two/".
  std::unique_ptr<StandinSite::Server> Site(const std::string& name) {
    auto site = std::make_unique<StandinSite::Server>(certificates->Files(name));
    StandinSite::Song song;
    song.id = "7";
    song.artist = "Secure Artist";
    song.title = "Secure Title";
    song.dirs = {"two/"};
    song.frames = 40;
    site->AddSong(song);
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
  ASSERT_EQ(site->BaseUrl().rfind("https://", 0), 0u);

  const auto found = modMain::LocateSong(recorder.View(), site->BaseUrl(), site->SongPageUrl("7"), true);
  EXPECT_EQ(found.Mp3Address, site->Mp3Url("7"));
  EXPECT_EQ(found.Artist, "Secure Artist");
  EXPECT_TRUE(recorder.messages.empty());

  state.Prepare();
  EXPECT_EQ(modMain::RunTransfer(recorder.View(), state, found.Mp3Address, "song", '.'), modMain::TransferEnd::Saved);
  EXPECT_EQ(saveFolder.Read("song.mp3"), site->Mp3Body("7"));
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
    EXPECT_EQ(recorder.MessageTexts(), Strings{kSorry});
    EXPECT_EQ(recorder.CountOf("Trying other server..."), 2u);

    // The song: a failed connection, and no file.
    recorder.messages.clear();
    state.Prepare();
    EXPECT_EQ(modMain::RunTransfer(recorder.View(), state, site->Mp3Url("7"), "song", '.'),
              modMain::TransferEnd::NoConnection);
    EXPECT_EQ(recorder.MessageTexts(), Strings{"Error Trying Connection!"});
    EXPECT_FALSE(saveFolder.Has("song.mp3"));
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
    // No request got through: the handshake itself was refused.
    EXPECT_TRUE(site->Requests().empty());
  }
}

TEST_F(Tls, WithoutTheTestAuthorityTheSystemsTrustRefusesTheSite) {
  Platform::SetTrustedAuthoritiesForTesting("");
  const auto site = Site("good");
  state.Prepare();
  EXPECT_EQ(modMain::RunTransfer(recorder.View(), state, site->Mp3Url("7"), "song", '.'),
            modMain::TransferEnd::NoConnection);
  EXPECT_FALSE(saveFolder.Has("song.mp3"));
}

}  // namespace
