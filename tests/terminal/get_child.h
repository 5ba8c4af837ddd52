#pragma once
// Runs the terminal command in a process of its own against a site of the test's choosing,
// with the application folder pointing at a folder of the test's own, and gives back what
// it wrote and how it ended. Its output goes to pipes, or to a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/unprivileged.h"
#include "terminal/get_command.h"

extern char** environ;

namespace TestSupport {

struct GetRun {
  int status = -1;  // the wait status
  std::string out;  // standard output (on a pseudo-terminal: all of the output)
  std::string err;  // standard error
  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

struct GetChild {
  std::vector<std::string> args;  // after the program's name
  std::string appFolder;          // where dirs.dat is looked for
  modTerminal::Site site;
  std::string input;              // standard input
  bool terminal = false;          // output to a pseudo-terminal, 200 columns wide
  // Runs beside the child, in the parent, until it returns (to signal the child, say).
  std::function<void(pid_t child)> whileRunning;
};

namespace detail {

// Reads every descriptor to its end (EIO on a pseudo-terminal whose other side has gone).
inline void Drain(std::vector<std::pair<int, std::string*>> sources) {
  while (!sources.empty()) {
    std::vector<pollfd> fds;
    for (const auto& source : sources) fds.push_back({source.first, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sources[i].second->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(sources[i].first);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

inline void CloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

}  // namespace detail

// Starts the command (the program ZR_GET_CHILD) and waits for it. Its standard input holds
// `run.input`; its output goes to pipes, or to a pseudo-terminal (a process started on one:
// the command sees a terminal on standard output and standard error).
inline GetRun RunGet(const GetChild& run) {
  GetRun result;
  int in[2], out[2] = {-1, -1}, err[2] = {-1, -1};
  int master = -1, slave = -1;
  if (::pipe2(in, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  if (run.terminal) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
    detail::CloseOnExec(master);
    detail::CloseOnExec(slave);
    posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
  } else {
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  }
  const std::string program = ProgramFor("ZR_GET_CHILD", ZR_GET_CHILD);
  std::vector<std::string> args{program, run.site.SiteUrl, run.site.WebsiteUrl, run.appFolder};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  for (const int fd : {out[1], err[1], slave}) {
    if (fd >= 0) ::close(fd);
  }
  if (spawned != 0) {
    for (const int fd : {in[1], out[0], err[0], master}) {
      if (fd >= 0) ::close(fd);
    }
    return result;
  }
  const ssize_t written = ::write(in[1], run.input.data(), run.input.size());
  (void)written;  // a pipe takes a short list whole
  ::close(in[1]);

  std::thread beside;
  if (run.whileRunning) beside = std::thread([&run, pid] { run.whileRunning(pid); });
  if (run.terminal) {
    detail::Drain({{master, &result.out}});
  } else {
    detail::Drain({{out[0], &result.out}, {err[0], &result.err}});
  }
  ::waitpid(pid, &result.status, 0);
  if (beside.joinable()) beside.join();
  return result;
}

// A folder of the test's own, removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-get-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace TestSupport
