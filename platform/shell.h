#pragma once
// The desktop shell: open a document with the program the desktop associates with its type,
// start a program, find the program associated with a file.
//
// Programs are started from an argument vector, never through a command interpreter, and
// are not waited for: the started process is detached (double fork) so no zombie remains.
// Results follow the old shell convention: a value greater than 32 means success, 32 or
// less is one of the SE_ERR_* codes below.

#include <cstdint>
#include <functional>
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

// Starts argv[0] (a full path) with the arguments argv[1..]; true when it was started.
using ProcessRunner = std::function<bool(const std::vector<std::string>& argv)>;

// Replaces the way processes are started (tests record what would have been started).
// The replacement receives the argument vector only; the working directory is not passed.
void SetProcessRunner(ProcessRunner runner);
// Back to really starting processes.
void ResetProcessRunner();

// verb "" (the default action): opens `file` with the program associated with its type
// (through xdg-open); `parameters` are ignored. Fails with SE_ERR_FNF when `file` does not
// exist.
// verb "open": when `file` names an executable program (a path, or a name found on PATH),
// starts it with `parameters` split into words as a Windows command line is (blanks
// separate words, double quotes group, backslashes escape quotes); otherwise acts as "".
// Other verbs: SE_ERR_NOASSOC. `directory` (may be empty) is the started program's working
// folder. `owner` and `showCmd` are accepted for the callers' sake; no window is shown here.
std::intptr_t ShellExecute(QWidget* owner, const std::string& verb, const std::string& file,
                           const std::string& parameters, const std::string& directory,
                           std::int32_t showCmd);

// As ShellExecute with verb "open", but the program's arguments are given one by one and
// passed on unchanged (nothing is split, nothing is interpreted).
std::intptr_t ShellExecuteArgs(QWidget* owner, const std::string& verb, const std::string& file,
                               const std::vector<std::string>& arguments,
                               const std::string& directory, std::int32_t showCmd);

// Finds the program that the desktop associates with the type of `file` (relative names are
// taken in `directory` when it is not empty): the file type from the shared MIME database
// (by name first, then by content), the desktop entry from `xdg-mime query default`, its
// Exec line's program resolved on PATH. On success `result` is that program's full path
// (nothing else: no terminator, no filler) and the return value is greater than 32. On
// failure `result` is empty and the return value is SE_ERR_FNF (no such file) or
// SE_ERR_NOASSOC (no usable association).
std::intptr_t FindExecutable(const std::string& file, const std::string& directory,
                             std::string& result);

// The words of a Windows-style command line (exposed for tests).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace Platform
