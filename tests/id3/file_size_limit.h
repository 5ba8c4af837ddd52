#pragma once
// A child process with a limit on the size of its files, for the writer's tests of a disk
// that fills (POSIX: fork and setrlimit; not built for Windows).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace id3v2test {

// Runs `body` in a child process whose files may not grow past `limit` bytes: 0 when it
// returned true, 1 when false, -1 when the child did not end normally.
inline int WithFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace id3v2test
