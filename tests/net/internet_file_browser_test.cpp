// OpenInBrowser with the desktop of the test's own, the process runner recorded and the
// message boxes read and closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/internet_file.h"
#include "platform/app_path.h"
#include "platform/desktop_fixture.h"
#include "platform/shell.h"
#include "support/modal_helper.h"

using namespace modInternetFile;

namespace {

constexpr const char* kError = "Error while trying to open website :(";

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class OpenInBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appDir_ = desktop_.Root() + "/app";
    ::mkdir(appDir_.c_str(), 0755);
    Platform::SetAppPathForTesting(appDir_);
    Platform::SetProcessRunner([this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return startSucceeds_;
    });
  }
  void TearDown() override {
    Platform::ResetProcessRunner();
    Platform::ResetAppPathForTesting();
  }
  std::string TempPage() const { return appDir_ + "/TempHtm.html"; }

  TestSupport::FakeDesktop desktop_;
  std::string appDir_;
  std::vector<std::vector<std::string>> started_;
  bool startSucceeds_ = true;
};

TEST_F(OpenInBrowserTest, StartsTheBrowserWithTheAddressAsOneArgument) {
  const std::string browser = desktop_.MakeProgram("zr-browser");
  desktop_.Associate("text/html", browser);
  TestSupport::ModalBoxCloser boxes;
  const std::string address = "http://127.0.0.1:8080/search.php?q=blue sky \"live\" & more";
  OpenInBrowser(address);
  EXPECT_EQ(boxes.Count(), 0u);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (std::vector<std::string>{browser, address}));
  EXPECT_FALSE(Exists(TempPage()));
}

TEST_F(OpenInBrowserTest, NoUsableBrowserShowsTheMessageOnce) {
  // The registered browser is not installed: the lookup finds no program to start.
  desktop_.Associate("text/html", desktop_.Root() + "/bin/uninstalled-browser");
  TestSupport::ModalBoxCloser boxes;
  OpenInBrowser("http://www.zorlarip.example/");
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, kError);
  EXPECT_EQ(boxes.Boxes()[0].title, "ZorlaRip");
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(Exists(TempPage()));
}

TEST_F(OpenInBrowserTest, BrowserThatDoesNotStartShowsTheMessageOnce) {
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  startSucceeds_ = false;
  TestSupport::ModalBoxCloser boxes;
  OpenInBrowser("http://www.zorlarip.example/");
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kError});
  EXPECT_FALSE(Exists(TempPage()));
}

TEST_F(OpenInBrowserTest, UnwritableProgramFolderShowsTheMessageOnceAndLeavesNoFile) {
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  std::vector<std::string> folders = {desktop_.Root() + "/no-such-folder"};
  if (::geteuid() != 0) {  // root writes into read-only folders
    folders.push_back(desktop_.Root() + "/read-only");
    ::mkdir(folders.back().c_str(), 0555);
  }
  for (const std::string& folder : folders) {
    Platform::SetAppPathForTesting(folder);
    TestSupport::ModalBoxCloser boxes;
    OpenInBrowser("http://www.zorlarip.example/");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kError}) << folder;
    EXPECT_FALSE(Exists(folder + "/TempHtm.html")) << folder;
  }
  EXPECT_TRUE(started_.empty());
}

TEST_F(OpenInBrowserTest, LinkPlantedAtTheTemporaryNameIsNotFollowed) {
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  const std::string victim = desktop_.Root() + "/victim.txt";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(::symlink(victim.c_str(), TempPage().c_str()), 0);
  TestSupport::ModalBoxCloser boxes;
  OpenInBrowser("http://www.zorlarip.example/");
  std::ifstream in(victim);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "precious");
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_FALSE(Exists(TempPage()));
}

TEST_F(OpenInBrowserTest, PageLeftByAnEarlierRunIsReplacedAndRemoved) {
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  std::ofstream(TempPage()) << "left over from a crash";
  std::string seen;
  Platform::SetProcessRunner([this, &seen](const std::vector<std::string>& argv) {
    std::ifstream in(TempPage(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    seen = content.str();
    started_.push_back(argv);
    return true;
  });
  OpenInBrowser("http://www.zorlarip.example/");
  EXPECT_EQ(seen, "\"<HTML><\\HTML>\"\r\n");  // the 17-byte page, in place while the browser starts
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_FALSE(Exists(TempPage()));
}

}  // namespace
