// OpenInBrowser with the desktop of the test's own, the process runner recorded and the
// message boxes read and closed. The temporary folder (TMPDIR) is the test's own as well, so
// the private folder that holds the page can be watched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "net/internet_file.h"
#include "platform/app_path.h"
#include "platform/desktop_fixture.h"
#include "platform/shell.h"
#include "support/modal_helper.h"
#include "support/unprivileged.h"

using namespace modInternetFile;

namespace {

constexpr const char* kError = "Error while trying to open website :(";

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The names in `folder`, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class OpenInBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appDir_ = desktop_.Root() + "/app";
    ::mkdir(appDir_.c_str(), 0755);
    Platform::SetAppPathForTesting(appDir_);
    tmpDir_ = desktop_.Root() + "/tmp";
    ::mkdir(tmpDir_.c_str(), 0755);
    if (const char* saved = std::getenv("TMPDIR")) savedTmpDir_ = saved;
    ::setenv("TMPDIR", tmpDir_.c_str(), 1);
    Platform::SetProcessRunner([this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return startSucceeds_;
    });
  }
  void TearDown() override {
    Platform::ResetProcessRunner();
    Platform::ResetAppPathForTesting();
    if (savedTmpDir_)
      ::setenv("TMPDIR", savedTmpDir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // Nothing of the call is left: no private folder, no page in the program's folder.
  void ExpectNothingLeft() const {
    EXPECT_EQ(Entries(tmpDir_), std::vector<std::string>{});
    EXPECT_FALSE(Exists(appDir_ + "/TempHtm.html"));
  }

  TestSupport::FakeDesktop desktop_;
  std::string appDir_;
  std::string tmpDir_;
  std::optional<std::string> savedTmpDir_;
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
  ExpectNothingLeft();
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
  ExpectNothingLeft();
}

TEST_F(OpenInBrowserTest, BrowserThatDoesNotStartShowsTheMessageOnce) {
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  startSucceeds_ = false;
  TestSupport::ModalBoxCloser boxes;
  OpenInBrowser("http://www.zorlarip.example/");
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kError});
  ExpectNothingLeft();
}

// An installed program's folder cannot be written by its user: the browser is found all the
// same, and whatever the folder holds is left alone.
TEST_F(OpenInBrowserTest, ProgramFolderIsNeitherNeededNorTouched) {
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  const std::string readOnly = desktop_.Root() + "/read-only";
  ::mkdir(readOnly.c_str(), 0555);
  // A folder with a link planted at the page's old name.
  const std::string linked = desktop_.Root() + "/linked";
  const std::string victim = desktop_.Root() + "/victim.txt";
  ::mkdir(linked.c_str(), 0755);
  std::ofstream(victim) << "precious";
  ASSERT_EQ(::symlink(victim.c_str(), (linked + "/TempHtm.html").c_str()), 0);

  for (const std::string& folder : {desktop_.Root() + "/no-such-folder", readOnly, linked}) {
    SCOPED_TRACE(folder);
    Platform::SetAppPathForTesting(folder);
    started_.clear();
    TestSupport::ModalBoxCloser boxes;
    OpenInBrowser("http://www.zorlarip.example/");
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_EQ(Entries(tmpDir_), std::vector<std::string>{});
  }
  EXPECT_EQ(Entries(readOnly), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_EQ(std::filesystem::read_symlink(linked + "/TempHtm.html").string(), victim);
}

// While the browser is looked up and started, the page is in a folder made for this call:
// a real folder (not a link), the user's, closed to everyone else, holding the page alone.
TEST_F(OpenInBrowserTest, PageIsWrittenInAFreshPrivateFolderAndRemovedWithIt) {
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  std::vector<std::string> folders;
  Platform::SetProcessRunner([this, &folders](const std::vector<std::string>& argv) {
    started_.push_back(argv);
    const std::vector<std::string> made = Entries(tmpDir_);
    EXPECT_EQ(made.size(), 1u);
    if (made.size() != 1) return true;
    const std::string folder = tmpDir_ + "/" + made[0];
    folders.push_back(folder);
    struct stat st {};
    EXPECT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"TempHtm.html"});
    EXPECT_EQ(ReadFile(folder + "/TempHtm.html"), "\"<HTML><\\HTML>\"\r\n");  // the 17-byte page
    return true;
  });
  OpenInBrowser("http://www.zorlarip.example/");
  OpenInBrowser("http://www.zorlarip.example/");
  EXPECT_EQ(started_.size(), 2u);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_NE(folders[0], folders[1]);  // a new folder each time, never one found in place
  ExpectNothingLeft();
}

TEST_F(OpenInBrowserTest, NoPrivateFolderShowsTheMessageOnceAndLeavesNothing) {
  if (TestSupport::RerunUnprivileged()) return;  // root writes into read-only folders
  desktop_.Associate("text/html", desktop_.MakeProgram("zr-browser"));
  const std::string notAFolder = desktop_.Root() + "/plain-file";
  std::ofstream(notAFolder) << "x";
  const std::string readOnly = desktop_.Root() + "/read-only-tmp";
  ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
  const std::vector<std::string> bases = {desktop_.Root() + "/no-such-folder", notAFolder, readOnly};
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    ::setenv("TMPDIR", base.c_str(), 1);
    TestSupport::ModalBoxCloser boxes;
    OpenInBrowser("http://www.zorlarip.example/");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kError});
  }
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(ReadFile(notAFolder), "x");
  EXPECT_EQ(Entries(readOnly), std::vector<std::string>{});
  ::setenv("TMPDIR", tmpDir_.c_str(), 1);
  ExpectNothingLeft();
}

}  // namespace
