#pragma once
// What the two halves of the shell layer (shell.cpp, desktop_apps.cpp) share: owners of
// GLib's allocations, and the rule for a name relative to a folder.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace Platform::ShellSupport {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GStrvDeleter {
  void operator()(char** p) const { g_strfreev(p); }
};
using GWords = std::unique_ptr<char*, GStrvDeleter>;

struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};

// `file` taken in `directory` when it is relative and the folder is given.
inline std::string InFolder(const std::string& file, const std::string& directory) {
  if (file.empty() || file.front() == '/' || directory.empty()) return file;
  return directory.back() == '/' ? directory + file : directory + "/" + file;
}

}  // namespace Platform::ShellSupport
