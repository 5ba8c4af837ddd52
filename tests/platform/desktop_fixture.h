#pragma once
// A desktop of the test's own: XDG folders in a temporary directory, so the file-type
// associations seen by the shell layer are exactly the ones a test sets up. The previous
// environment comes back when the object goes.

#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace TestSupport {

class FakeDesktop {
 public:
  FakeDesktop() {
    root_ = dir_.path().toStdString();
    for (const char* sub : {"/config", "/data", "/data/applications", "/sysdata", "/sysconfig", "/bin"})
      ::mkdir((root_ + sub).c_str(), 0755);
    Set("XDG_CONFIG_HOME", root_ + "/config");
    Set("XDG_DATA_HOME", root_ + "/data");
    Set("XDG_CONFIG_DIRS", root_ + "/sysconfig");
    // The shared MIME database stays visible (it lives there). The user's mimeapps.list,
    // written by Associate(), outranks whatever the system folders hold; a test that needs
    // "no usable association" independent of the machine associates a missing program.
    Set("XDG_DATA_DIRS", root_ + "/sysdata:/usr/share");
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "BROWSER"})
      Unset(name);
  }
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;
  ~FakeDesktop() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  const std::string& Root() const { return root_; }

  // Makes an executable stand-in program and returns its path.
  std::string MakeProgram(const std::string& name) {
    const std::string path = root_ + "/bin/" + name;
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Registers `program` (a path or a name on PATH) as the handler of `mimeType` through a
  // desktop entry whose Exec line is `execArgs` after the program.
  void Associate(const std::string& mimeType, const std::string& program, const std::string& execArgs = " %u") {
    const std::string id = "zrtest-handler.desktop";
    std::ofstream(root_ + "/data/applications/" + id)
        << "[Desktop Entry]\nType=Application\nName=Test Handler\nExec=" << program << execArgs
        << "\nMimeType=" << mimeType << ";\n";
    std::ofstream(root_ + "/config/mimeapps.list") << "[Default Applications]\n" << mimeType << "=" << id << "\n";
  }

 private:
  void Remember(const std::string& name) {
    if (saved_.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  void Set(const std::string& name, const std::string& value) {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Remember(name);
    ::unsetenv(name.c_str());
  }

  QTemporaryDir dir_;
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace TestSupport
