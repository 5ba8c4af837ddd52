#include "platform/shell.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/shell_support.h"
#include "platform/text_file.h"

namespace Platform {
namespace {

using namespace ShellSupport;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A program name without "/" is looked up on PATH; a path must name an executable file.
std::string ResolveProgram(const std::string& program) {
  if (program.empty()) return {};
  const GText found(g_find_program_in_path(program.c_str()));
  return found ? std::string(found.get()) : std::string();
}

// An absolute form of `path`: a relative name that starts with "-" must not reach a
// program as if it were an option.
std::string Absolute(const std::string& path) {
  const GText absolute(g_canonicalize_filename(path.c_str(), nullptr));
  return absolute.get();
}

// Starts argv (argv[0] a full path) without waiting for it: GLib's spawn goes through an
// intermediate process that it reaps before returning, so the program is never a zombie of
// ours, and it reports a failed exec. No shell is involved.
bool StartDetached(const std::vector<std::string>& argv, const std::string& directory) {
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  for (const std::string& word : argv) raw.push_back(const_cast<char*>(word.c_str()));
  raw.push_back(nullptr);
  GError* error = nullptr;
  const gboolean started = g_spawn_async(directory.empty() ? nullptr : directory.c_str(), raw.data(), nullptr,
                                         G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return started != FALSE;
}

// The default action of a document: the application GIO associates with its type, or,
// where GIO knows none, whatever xdg-open finds.
std::intptr_t OpenDocument(const std::string& document, const std::string& directory, const ShellEvents& events) {
  if (!FileExists(document)) return SE_ERR_FNF;
  const std::string path = Absolute(document);
  DesktopApp app;
  if (FindApplication(path, "", app) > 32) {
    const GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return SE_ERR_FNF;
    return LaunchApplication(app, {uri.get()}, events);
  }
  const std::string opener = ResolveProgram("xdg-open");
  if (opener.empty()) return SE_ERR_NOASSOC;
  return StartDetached({opener, path}, directory) ? kShellSuccess : SE_ERR_ACCESSDENIED;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < commandLine.size();) {
    const char c = commandLine[i];
    if (c == '\\') {
      std::size_t backslashes = 0;
      while (i < commandLine.size() && commandLine[i] == '\\') ++backslashes, ++i;
      inWord = true;
      if (i < commandLine.size() && commandLine[i] == '"') {
        // 2n backslashes and a quote: n backslashes, the quote toggles quoting;
        // 2n + 1 backslashes and a quote: n backslashes and a literal quote.
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word += '"';
          ++i;
        }
      } else {
        word.append(backslashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      inWord = true;
      if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
        word += '"';  // "" inside quotes is a literal quote
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    word += c;
    inWord = true;
    ++i;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::intptr_t ShellExecuteArgs(QWidget* /*owner*/, const std::string& verb, const std::string& file,
                               const std::vector<std::string>& arguments, const std::string& directory,
                               std::int32_t /*showCmd*/, const ShellEvents& events) {
  if (!verb.empty() && verb != "open") return SE_ERR_NOASSOC;
  if (file.empty()) return SE_ERR_FNF;
  if (!directory.empty() && !IsFolder(directory)) return SE_ERR_PNF;

  if (verb == "open") {
    const std::string located = file.find('/') != std::string::npos ? InFolder(file, directory) : file;
    const std::string program = ResolveProgram(located);
    if (!program.empty()) {
      std::vector<std::string> argv{program};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      return StartDetached(argv, directory) ? kShellSuccess : SE_ERR_ACCESSDENIED;
    }
  }
  return OpenDocument(InFolder(file, directory), directory, events);
}

std::intptr_t ShellExecute(QWidget* owner, const std::string& verb, const std::string& file,
                           const std::string& parameters, const std::string& directory,
                           std::int32_t showCmd, const ShellEvents& events) {
  return ShellExecuteArgs(owner, verb, file, SplitCommandLine(parameters), directory, showCmd, events);
}

}  // namespace Platform
