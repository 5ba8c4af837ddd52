#pragma once
// The desktop shell: open a document with the application the desktop associates with its
// type, start a program, find the application associated with a file.
//
// The desktop's own rules (MIME associations, desktop entries, their Exec lines with field
// codes, quoting and Terminal=true) are GIO's: this layer asks GIO instead of reading those
// files itself. Programs are started from an argument vector, never through a command
// interpreter, and are not waited for: GIO and GLib's spawn start them through a short-lived
// intermediate process that is reaped at once, so no zombie remains. An application's start
// (GIO's asynchronous launch: the session bus first, then the spawn) runs on a thread of its
// own; the caller waits for its outcome in slices of at most kShellSliceMs and runs its
// `events` between them, so the window never waits on the bus or on a loaded machine's fork.
//
// Results follow the old shell convention: a value greater than 32 means success, 32 or
// less is one of the SE_ERR_* codes below.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Platform {

inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;

inline constexpr std::intptr_t SE_ERR_FNF = 2;           // file not found
inline constexpr std::intptr_t SE_ERR_PNF = 3;           // path (folder) not found
inline constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;  // the program could not be started
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;      // no program is associated
inline constexpr std::intptr_t kShellSuccess = 42;       // what the calls return on success

// The longest a wait of this layer goes without running the caller's events.
inline constexpr int kShellSliceMs = 25;

// What a wait of this layer runs between its slices (the window lets its events run).
using ShellEvents = std::function<void()>;

// The application that the desktop associates with a file's type.
struct DesktopApp {
  std::shared_ptr<void> Info;  // GIO's application object; empty when none was found
  std::string Id;              // its desktop entry id ("browser.desktop")
  // The program its Exec line starts, as a full path: for a line that starts with `env`
  // and assignments, the program after them.
  std::string Program;
};

// Finds the application that the desktop associates with the type of `file` (relative names
// are taken in `directory` when it is not empty), in this process: the type from the shared
// MIME database (by name, then by content), the default application for it from GIO. On
// success `app` holds it and the return value is greater than 32; otherwise `app` is empty
// and the return value is SE_ERR_FNF (no such file) or SE_ERR_NOASSOC (no type, no
// application, or its program is not installed).
std::intptr_t FindApplication(const std::string& file, const std::string& directory, DesktopApp& app);

// FindApplication's program: on success `result` is the program's full path (nothing else:
// no terminator, no filler); on failure it is empty.
std::intptr_t FindExecutable(const std::string& file, const std::string& directory,
                             std::string& result);

// Starts `app` as the desktop would, with its whole Exec line and `uris` as its addresses or
// files (each one argument wherever the line puts them). Waits until the start is done or
// has failed, not for the application; `events` runs first and then after every slice. A
// session bus that never answers is given up after a few seconds and the program started
// without it. Greater than 32 when it was started.
std::intptr_t LaunchApplication(const DesktopApp& app, const std::vector<std::string>& uris,
                                const ShellEvents& events = {});

// verb "" (the default action): opens `file` with the application the desktop associates
// with its type (through xdg-open only where GIO finds none); `parameters` are ignored.
// Fails with SE_ERR_FNF when `file` does not exist.
// verb "open": when `file` names an executable program (a path, or a name found on PATH),
// starts it with `parameters` split into words as a Windows command line is (blanks
// separate words, double quotes group, backslashes escape quotes); otherwise acts as "".
// Other verbs: SE_ERR_NOASSOC. `directory` (may be empty) is the started program's working
// folder. `owner` and `showCmd` are accepted for the callers' sake; no window is shown here.
std::intptr_t ShellExecute(QWidget* owner, const std::string& verb, const std::string& file,
                           const std::string& parameters, const std::string& directory,
                           std::int32_t showCmd, const ShellEvents& events = {});

// As ShellExecute with verb "open", but the program's arguments are given one by one and
// passed on unchanged (nothing is split, nothing is interpreted).
std::intptr_t ShellExecuteArgs(QWidget* owner, const std::string& verb, const std::string& file,
                               const std::vector<std::string>& arguments,
                               const std::string& directory, std::int32_t showCmd,
                               const ShellEvents& events = {});

// The words of a Windows-style command line (exposed for tests).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace Platform
