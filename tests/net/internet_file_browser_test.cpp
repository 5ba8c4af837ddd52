// OpenInBrowser on a desktop of the test's own: the browser is the recording program named in
// the default entry for web pages, so the test reads what it was really started with. Each
// row of the table has its own desktop and runs in a child process (GLib reads the desktop's
// folders once per process); the page-folder tests use the desktop of this process. The
// temporary folder (TMPDIR) is the test's own, so the private folder that holds the page can
// be watched.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
#include "platform/shell.h"
#include "support/child_run.h"
#include "support/test_desktop.h"
#include "support/unprivileged.h"

using namespace modInternetFile;
using TestSupport::StartedProgram;
using TestSupport::TestDesktop;

namespace {

constexpr const char* kError = "Error while trying to open website :(";
// Blanks, quotes, an ampersand and shell syntax: it must reach the browser as it is.
constexpr const char* kAddress = "http://127.0.0.1:8080/search.php?q=blue sky \"live\" & more $(x); 'y'";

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

struct SeenMessage {
  std::string text;
  Platform::MsgIcon icon;
  std::string title;
};

// A view that records the messages and counts the event slices.
struct RecordingView {
  std::vector<SeenMessage> messages;
  int events = 0;
  std::function<void()> onEvents;
  modInternetFile::WorkflowView View() {
    modInternetFile::WorkflowView view;
    view.message = [this](const std::string& text, Platform::MsgIcon icon, const std::string& title) {
      messages.push_back({text, icon, title});
    };
    view.events = [this] {
      ++events;
      if (onEvents) onEvents();
    };
    return view;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const SeenMessage& m : messages) texts.push_back(m.text);
    return texts;
  }
};

// ---- the table of desktop entries ----------------------------------------------------

struct EntryRow {
  const char* name;
  // Prepares the desktop: recorders and the default entry for web pages.
  std::function<void(TestDesktop&)> setUp;
  std::string program;  // what FindExecutable answers, relative to the desktop's root; "" none
  bool started;         // the browser receives `args`; otherwise the user sees the message
  std::vector<std::string> args;  // "@ADDRESS" stands for the address
  std::string recorderName;
  std::map<std::string, std::string> env;  // variables the browser must see
  std::vector<std::pair<std::string, std::string>> childEnv = {};
};

const std::vector<EntryRow>& EntryRows() {
  static const std::vector<EntryRow> rows = {
      {"PlainProgram",
       [](TestDesktop& d) {
         d.AddDefault("text/html", "browser.desktop", d.AddRecorder("zr-browser") + " %u");
       },
       "bin/zr-browser", true, {"@ADDRESS"}, "zr-browser", {}},
      {"EnvWithAssignments",
       [](TestDesktop& d) {
         d.AddRecorder("zr-browser");
         d.AddDefault("text/html", "browser.desktop",
                      "env ZR_HINT=/var/lib/apps/browser.desktop \"ZR_TWO=two words\" zr-browser --new-window %u");
       },
       "bin/zr-browser", true, {"--new-window", "@ADDRESS"}, "zr-browser",
       {{"ZR_HINT", "/var/lib/apps/browser.desktop"}, {"ZR_TWO", "two words"}}},
      {"QuotedPathWithASpace",
       [](TestDesktop& d) {
         const std::string path = d.AddRecorder(d.Root() + "/my apps/zr browser");
         d.AddDefault("text/html", "browser.desktop", "\"" + path + "\" %u");
       },
       "my apps/zr browser", true, {"@ADDRESS"}, "zr browser", {}},
      {"ListOfUrisWithExtraArguments",
       [](TestDesktop& d) {
         d.AddRecorder("zr-browser");
         d.AddDefault("text/html", "browser.desktop", "zr-browser --first %U --last");
       },
       "bin/zr-browser", true, {"--first", "@ADDRESS", "--last"}, "zr-browser", {}},
      {"SandboxRunnerWithForwardingMarkers",
       [](TestDesktop& d) {
         d.AddRecorder("flatpak");
         d.AddDefault("text/html", "org.example.Browser.desktop",
                      "flatpak run --branch=stable --arch=x86_64 --command=browser org.example.Browser @@u %u @@");
       },
       "bin/flatpak", true,
       {"run", "--branch=stable", "--arch=x86_64", "--command=browser", "org.example.Browser", "@@u", "@ADDRESS",
        "@@"},
       "flatpak", {}},
      {"ProgramMissing",
       [](TestDesktop& d) { d.AddDefault("text/html", "browser.desktop", d.Bin() + "/uninstalled-browser %u"); },
       "", false, {}, "", {}},
      {"EnvWithTheProgramMissing",
       [](TestDesktop& d) {
         d.AddDefault("text/html", "browser.desktop", "env ZR_HINT=1 " + d.Bin() + "/uninstalled-browser %u");
       },
       "", false, {}, "", {}},
      {"NoDefaultAtAll", [](TestDesktop&) {}, "", false, {}, "", {}},
      // The entry is sound, but the start itself fails (GIO's launch helper is not there).
      {"StartFails",
       [](TestDesktop& d) {
         d.AddDefault("text/html", "browser.desktop", d.AddRecorder("zr-browser") + " %u");
       },
       "bin/zr-browser", false, {}, "", {}, {{"GIO_LAUNCH_DESKTOP", "/nonexistent/launch-helper"}}},
  };
  return rows;
}

// In the child: what FindExecutable answers for a web page, then OpenInBrowser.
void RunEntryRowInChild(const EntryRow& row) {
  const TestDesktop& desktop = TestDesktop::OfProcess();
  const std::string page = desktop.Root() + "/page.html";
  std::ofstream(page) << "\"<HTML><\\HTML>\"\r\n";
  std::string program = "untouched";
  const std::intptr_t found = Platform::FindExecutable(page, "", program);
  if (row.program.empty()) {
    EXPECT_EQ(found, Platform::SE_ERR_NOASSOC);
    EXPECT_EQ(program, "");
  } else {
    EXPECT_GT(found, 32);
    EXPECT_EQ(program, desktop.Root() + "/" + row.program);
  }

  RecordingView view;
  OpenInBrowser(kAddress, view.View());
  if (row.started) {
    EXPECT_EQ(view.Texts(), std::vector<std::string>{});
  } else {
    ASSERT_EQ(view.Texts(), std::vector<std::string>{kError});
    EXPECT_EQ(view.messages[0].icon, Platform::MsgIcon::Error);
    EXPECT_EQ(view.messages[0].title, "ZorlaRip");
  }
  // Whatever was started is not a child of ours: nothing to reap, no zombie.
  EXPECT_FALSE(TestSupport::HasChild());
}

TEST(OpenInBrowserEntries, TheBrowserReceivesWhatItsEntrysExecLineGives) {
  if (const auto name = TestSupport::ChildRow()) {
    for (const EntryRow& row : EntryRows())
      if (*name == row.name) RunEntryRowInChild(row);
    return;
  }
  for (const EntryRow& row : EntryRows()) {
    SCOPED_TRACE(row.name);
    TestDesktop desktop;
    row.setUp(desktop);
    const int status = TestSupport::RunInChild(row.name, desktop, row.childEnv);
    EXPECT_TRUE(TestSupport::ExitedCleanly(status)) << "the child's checks failed (see its output), status " << status;
    const std::vector<StartedProgram> started = desktop.TakeStarted();
    if (!row.started) {
      EXPECT_TRUE(started.empty());
      continue;
    }
    ASSERT_EQ(started.size(), 1u);
    std::vector<std::string> args = row.args;
    std::replace(args.begin(), args.end(), std::string("@ADDRESS"), std::string(kAddress));
    EXPECT_EQ(started[0].Name, row.recorderName);
    EXPECT_EQ(started[0].Args, args);
    for (const auto& [name, value] : row.env) {
      ASSERT_EQ(started[0].Env.count(name), 1u) << name;
      EXPECT_EQ(started[0].Env.at(name), value);
    }
  }
}

// A session bus that takes the connection and never answers: GIO waits for it before the
// start, so after a few seconds the start goes on without it. The page opens, and no message
// claims that it did not.
TEST(OpenInBrowserEntries, ASessionBusThatNeverAnswersDelaysButDoesNotStopTheBrowser) {
  if (TestSupport::ChildRow()) {
    RecordingView view;
    OpenInBrowser(kAddress, view.View());
    EXPECT_EQ(view.Texts(), std::vector<std::string>{});
    EXPECT_GT(view.events, 1);  // the window's events ran while the bus was waited for
    return;
  }
  TestDesktop desktop;
  desktop.AddStandardApps();
  const std::string busPath = desktop.Root() + "/silent-bus";
  const int bus = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(bus, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(busPath.size(), sizeof(address.sun_path));
  std::copy(busPath.begin(), busPath.end(), address.sun_path);
  // Connections wait in the backlog: they are made, and nothing ever reads or writes them.
  ASSERT_EQ(::bind(bus, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(bus, 16), 0);
  const int status =
      TestSupport::RunInChild("silent bus", desktop, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath}});
  ::close(bus);
  EXPECT_TRUE(TestSupport::ExitedCleanly(status)) << "the child's checks failed (see its output)";
  const std::vector<StartedProgram> started = desktop.TakeStarted();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Args, (std::vector<std::string>{"--new-window", kAddress}));
}

// ---- the page and its private folder ---------------------------------------------------

// On the desktop of this process, whose browser is a recorder behind `env`.
class OpenInBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestSupport::AdoptStartedPrograms();
    root_ = tempRoot_.path().toStdString();
    appDir_ = root_ + "/app";
    ::mkdir(appDir_.c_str(), 0755);
    Platform::SetAppPathForTesting(appDir_);
    tmpDir_ = root_ + "/tmp";
    ::mkdir(tmpDir_.c_str(), 0755);
    if (const char* saved = std::getenv("TMPDIR")) savedTmpDir_ = saved;
    ::setenv("TMPDIR", tmpDir_.c_str(), 1);
    TestDesktop::OfProcess().TakeStarted();
  }
  void TearDown() override {
    TestSupport::WaitForAllChildren();
    Platform::ResetAppPathForTesting();
    if (savedTmpDir_)
      ::setenv("TMPDIR", savedTmpDir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // The browsers started since the last call, each ended.
  std::vector<StartedProgram> Started() const {
    TestSupport::WaitForAllChildren();
    return TestDesktop::OfProcess().TakeStarted();
  }
  // Nothing of the call is left: no private folder, no page in the program's folder.
  void ExpectNothingLeft() const {
    EXPECT_EQ(Entries(tmpDir_), std::vector<std::string>{});
    EXPECT_FALSE(Exists(appDir_ + "/TempHtm.html"));
  }

  QTemporaryDir tempRoot_;
  std::string root_;
  std::string appDir_;
  std::string tmpDir_;
  std::optional<std::string> savedTmpDir_;
};

// An installed program's folder cannot be written by its user: the browser is found all the
// same, and whatever the folder holds is left alone.
TEST_F(OpenInBrowserTest, ProgramFolderIsNeitherNeededNorTouched) {
  const std::string readOnly = root_ + "/read-only";
  ::mkdir(readOnly.c_str(), 0555);
  // A folder with a link planted at the page's old name.
  const std::string linked = root_ + "/linked";
  const std::string victim = root_ + "/victim.txt";
  ::mkdir(linked.c_str(), 0755);
  std::ofstream(victim) << "precious";
  ASSERT_EQ(::symlink(victim.c_str(), (linked + "/TempHtm.html").c_str()), 0);

  for (const std::string& folder : {root_ + "/no-such-folder", readOnly, linked}) {
    SCOPED_TRACE(folder);
    Platform::SetAppPathForTesting(folder);
    RecordingView view;
    OpenInBrowser("http://www.zorlarip.example/", view.View());
    EXPECT_EQ(view.messages.size(), 0u);
    const std::vector<StartedProgram> started = Started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].Args, (std::vector<std::string>{"--new-window", "http://www.zorlarip.example/"}));
    EXPECT_EQ(Entries(tmpDir_), std::vector<std::string>{});
  }
  EXPECT_EQ(Entries(readOnly), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_EQ(std::filesystem::read_symlink(linked + "/TempHtm.html").string(), victim);
}

// While the browser is started, the page is in a folder made for this call: a real folder
// (not a link), the user's, closed to everyone else, holding the page alone.
TEST_F(OpenInBrowserTest, PageIsWrittenInAFreshPrivateFolderAndRemovedWithIt) {
  std::vector<std::string> folders;
  RecordingView view;
  view.onEvents = [&] {
    const std::vector<std::string> made = Entries(tmpDir_);
    EXPECT_EQ(made.size(), 1u);
    if (made.size() != 1) return;
    const std::string folder = tmpDir_ + "/" + made[0];
    if (!folders.empty() && folders.back() == folder) return;
    folders.push_back(folder);
    struct stat st {};
    EXPECT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"TempHtm.html"});
    EXPECT_EQ(ReadFile(folder + "/TempHtm.html"), "\"<HTML><\\HTML>\"\r\n");  // the 17-byte page
  };
  OpenInBrowser("http://www.zorlarip.example/", view.View());
  OpenInBrowser("http://www.zorlarip.example/", view.View());
  EXPECT_EQ(Started().size(), 2u);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_NE(folders[0], folders[1]);  // a new folder each time, never one found in place
  EXPECT_EQ(view.messages.size(), 0u);
  ExpectNothingLeft();
}

TEST_F(OpenInBrowserTest, NoPrivateFolderShowsTheMessageOnceAndLeavesNothing) {
  if (TestSupport::RerunUnprivileged()) return;  // root writes into read-only folders
  const std::string notAFolder = root_ + "/plain-file";
  std::ofstream(notAFolder) << "x";
  const std::string readOnly = root_ + "/read-only-tmp";
  ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
  const std::vector<std::string> bases = {root_ + "/no-such-folder", notAFolder, readOnly};
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    ::setenv("TMPDIR", base.c_str(), 1);
    RecordingView view;
    OpenInBrowser("http://www.zorlarip.example/", view.View());
    EXPECT_EQ(view.Texts(), std::vector<std::string>{kError});
  }
  EXPECT_FALSE(TestSupport::HasChild());  // nothing was started
  EXPECT_EQ(ReadFile(notAFolder), "x");
  EXPECT_EQ(Entries(readOnly), std::vector<std::string>{});
  ::setenv("TMPDIR", tmpDir_.c_str(), 1);
  ExpectNothingLeft();
}

// Closing the window while the start is waited for is final: no message after it.
TEST_F(OpenInBrowserTest, NothingIsShownOnceTheViewIsClosing) {
  ::setenv("TMPDIR", (root_ + "/no-such-folder").c_str(), 1);
  RecordingView recorder;
  modInternetFile::WorkflowView view = recorder.View();
  view.closing = [] { return true; };
  OpenInBrowser("http://www.zorlarip.example/", view);
  EXPECT_TRUE(recorder.messages.empty());
  ::setenv("TMPDIR", tmpDir_.c_str(), 1);
}

}  // namespace
