#pragma once
// A desktop of the tests' own, for the shell layer: its XDG folders in a temporary folder,
// the system's folders replaced by empty ones (so no application of the machine can be found
// or started), a session bus address where nothing listens, and the recording program
// (tests/support/shell_recorder.cpp) named in its desktop entries. The shared MIME database
// of the machine stays visible through a link, since types are not applications.
//
// GLib reads the XDG folders once per process, so a desktop is either the one of this
// process (made by the test main before anything asks GLib, or handed down by a parent test
// through the environment), or a new one that a test fills and hands to a child process
// (child_run.h).

#include <dirent.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef ZR_SHELL_RECORDER
#error "ZR_SHELL_RECORDER names the recording program"
#endif

namespace TestSupport {

// What one started program received.
struct StartedProgram {
  std::string Name;  // the last part of its argv[0]
  std::vector<std::string> Args;
  std::map<std::string, std::string> Env;
};

// Programs that GIO or GLib start are grandchildren of the process (their starter exits at
// once); as the reaper of its orphans, the process sees each of them as a child of its own,
// alive until it is waited for. So a test can tell whether something was started, and wait
// for it to end, through waitpid alone.
inline void AdoptStartedPrograms() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// Waits for every child of this process to end; returns how many there were.
inline std::size_t WaitForAllChildren() {
  std::size_t count = 0;
  while (::waitpid(-1, nullptr, 0) > 0) ++count;
  return count;
}

// True when this process has a child, running or ended and not yet waited for.
inline bool HasChild() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;  // -1 with ECHILD: none
}

class TestDesktop {
 public:
  // A new, empty desktop; nothing of this process changes.
  TestDesktop() : owned_(true) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zr-desktop-XXXXXX";
    root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    for (const char* sub : {"/data", "/data/applications", "/config", "/empty-data", "/empty-config", "/bin",
                            "/records"})
      std::filesystem::create_directories(root_ + sub);
    std::error_code ignored;
    std::filesystem::create_directory_symlink("/usr/share/mime", root_ + "/data/mime", ignored);
  }
  // The desktop at `root`, made by another object (here or in a parent process).
  explicit TestDesktop(std::string root) : root_(std::move(root)), owned_(false) {}
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;
  ~TestDesktop() {
    std::error_code ignored;
    if (owned_) std::filesystem::remove_all(root_, ignored);
  }

  // The desktop of this process; the test main makes it (see ForThisProcess).
  static TestDesktop*& Current() {
    static TestDesktop* current = nullptr;
    return current;
  }
  static TestDesktop& OfProcess() { return *Current(); }

  // Called by the test main before anything asks GLib: adopts the desktop that a parent
  // test handed down, or makes the standard one (a browser whose entry sets a variable
  // through env, and a player), and puts it into this process's environment.
  static void ForThisProcess() {
    static std::unique_ptr<TestDesktop> desktop;
    if (const char* handed = std::getenv("ZR_TEST_DESKTOP"); handed != nullptr && *handed != '\0') {
      desktop = std::make_unique<TestDesktop>(std::string(handed));
    } else {
      desktop = std::make_unique<TestDesktop>();
      desktop->AddStandardApps();
      desktop->Apply();
    }
    Current() = desktop.get();
  }

  const std::string& Root() const { return root_; }
  std::string Bin() const { return root_ + "/bin"; }
  std::string Records() const { return root_ + "/records"; }

  // The recording program under `name` in the desktop's bin folder (first on its PATH), or at
  // `name` when it is a path; returns the path.
  std::string AddRecorder(const std::string& name) {
    const std::string path = name.find('/') == std::string::npos ? Bin() + "/" + name : name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::error_code ignored;
    std::filesystem::create_symlink(ZR_SHELL_RECORDER, path, ignored);
    return path;
  }

  // A desktop entry `id` whose Exec line is `exec`, for `mimeType`, made its default.
  void AddDefault(const std::string& mimeType, const std::string& id, const std::string& exec) {
    std::ofstream(root_ + "/data/applications/" + id)
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec << "\nMimeType=" << mimeType
        << ";\n";
    defaults_[mimeType] = id;
    std::ofstream list(root_ + "/config/mimeapps.list");
    list << "[Default Applications]\n";
    for (const auto& [type, entry] : defaults_) list << type << "=" << entry << "\n";
  }

  // The browser and the player of the standard desktop.
  void AddStandardApps() {
    AddRecorder("zr-browser");
    AddRecorder("zr-player");
    AddDefault("text/html", "zr-browser.desktop", "env ZR_BROWSER_ENV=set zr-browser --new-window %u");
    AddDefault("audio/mpeg", "zr-player.desktop", "zr-player %f");
  }

  // What a process needs to see this desktop (its parent's other variables stay).
  std::vector<std::pair<std::string, std::string>> Environment() const {
    const char* path = std::getenv("PATH");
    return {{"XDG_DATA_HOME", root_ + "/data"},
            {"XDG_CONFIG_HOME", root_ + "/config"},
            {"XDG_DATA_DIRS", root_ + "/empty-data"},
            {"XDG_CONFIG_DIRS", root_ + "/empty-config"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root_ + "/no-bus"},
            {"PATH", Bin() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
            {"ZR_RECORD_DIR", Records()},
            {"ZR_TEST_DESKTOP", root_}};
  }
  void Apply() const {
    for (const auto& [name, value] : Environment()) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // The records of the programs started since the last call (each ended: see
  // WaitForAllChildren), and the records removed.
  std::vector<StartedProgram> TakeStarted() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Records()))
      if (entry.path().extension() == ".rec") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<StartedProgram> started;
    for (const std::string& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      started.push_back(Parse(content.str()));
      std::filesystem::remove(file);
    }
    return started;
  }

 private:
  static StartedProgram Parse(const std::string& record) {
    StartedProgram program;
    std::size_t start = 0;
    for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1) {
      const std::string field = record.substr(start + 1, end - start - 1);
      switch (record[start]) {
        case 'N':
          program.Name = std::filesystem::path(field).filename().string();
          break;
        case 'A':
          program.Args.push_back(field);
          break;
        case 'E': {
          const std::size_t eq = field.find('=');
          program.Env[field.substr(0, eq)] = eq == std::string::npos ? "" : field.substr(eq + 1);
          break;
        }
      }
    }
    return program;
  }

  std::string root_;
  bool owned_;
  std::map<std::string, std::string> defaults_;
};

}  // namespace TestSupport
