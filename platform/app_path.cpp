/*
 * Finds the executable's folder once, from /proc/self/exe, and caches it for the rest of the
 * process. A test override, guarded by a mutex, takes precedence while it is set.
 */
#include "platform/app_path.h"

#include <unistd.h>

#include <mutex>
#include <optional>
#include <vector>

namespace Platform {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& Override() {
  static std::optional<std::string> path;
  return path;
}

std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    // readlink does not add a NUL and cuts the path short without saying so. A result that fills
    // the whole buffer may therefore be cut, so the buffer doubles and the read repeats.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return ".";  // no /proc: the current folder is the best guess left
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string exe(buf.data(), static_cast<std::size_t>(n));
      const auto slash = exe.rfind('/');
      // An executable at "/app" has its slash at index 0 and so gives "", which is how the root
      // comes out as empty text.
      return slash == std::string::npos ? "." : WithoutTrailingSlash(exe.substr(0, slash));
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::string AppPath() {
  {
    std::lock_guard lock(OverrideMutex());
    if (Override()) return *Override();
  }
  // This is computed on the first call made without an override and never again, even after an
  // override is reset.
  static const std::string folder = ExecutableFolder();
  return folder;
}

void SetAppPathForTesting(const std::string& path) {
  std::lock_guard lock(OverrideMutex());
  Override() = WithoutTrailingSlash(path);
}

void ResetAppPathForTesting() {
  std::lock_guard lock(OverrideMutex());
  Override().reset();
}

}  // namespace Platform
