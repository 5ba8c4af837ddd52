#pragma once
// Root writes through a read-only attribute and into a read-only folder, so a suite run as
// root never meets the refusals that every other user meets. A test of such a refusal
// starts with
//
//   if (TestSupport::RerunUnprivileged()) return;
//
// Run as root, that runs the same test again in a fresh process of the test binary whose
// user and group are 65534, with the environment the suite started with, and makes the
// outcome there this test's outcome. The new process builds the test's fixture itself, so
// its files and folders belong to that user and a refusal comes from the read-only
// attribute, not from ownership. Run as any other user, it returns false and the test goes
// on as it is. The process is started fresh rather than forked to run the test, since the
// suite's process has threads (Qt's, the sanitizer's) that a forked child would lack.
//
// The test is skipped, with the reason, only where the switch is impossible: no right to
// change the user (a container without it), or a binary that user may not run.
//
// The rerun reaches its own binary through /proc/self/exe, even in a build folder under a
// folder only root may enter; anything else it must run or read there, the test copies to a
// place that user can reach and names it in `extraEnvironment` ("NAME=value" each).

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace TestSupport {

inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

namespace unprivileged_detail {

inline constexpr int kCannotSwitch = 120;  // the child could not become the user
inline constexpr int kCannotRun = 121;     // the user may not run the test binary

inline std::vector<std::string> Environment() {
  std::vector<std::string> variables;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) variables.emplace_back(*variable);
  return variables;
}

// Taken before main: fixtures change the environment (a private TMPDIR, XDG folders of their
// own, all of them root's), and the new process sets up its own.
inline const std::vector<std::string> kStartEnvironment = Environment();

inline constexpr const char* kMarker = "ZORLARIP_TEST_UNPRIVILEGED=1";

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace unprivileged_detail

inline bool RerunUnprivileged(const std::vector<std::string>& extraEnvironment = {}) {
  namespace detail = unprivileged_detail;
  if (::geteuid() != 0) return false;
  for (const std::string& variable : detail::Environment()) {
    if (variable == detail::kMarker) {
      ADD_FAILURE() << "the rerun of this test still has root's rights";
      return true;
    }
  }

  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  // Everything the child needs is made before the fork: between the fork and the exec it
  // only makes system calls.
  std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + name, "--gtest_color=no"};
  std::vector<std::string> variables = detail::kStartEnvironment;
  variables.insert(variables.end(), extraEnvironment.begin(), extraEnvironment.end());
  variables.emplace_back(detail::kMarker);
  std::vector<char*> argv = detail::Pointers(arguments);
  std::vector<char*> envp = detail::Pointers(variables);

  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return true;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 || ::setuid(kUnprivilegedUser) != 0)
      ::_exit(detail::kCannotSwitch);
    // A test run that is stopped (a timeout) takes the rerun with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(detail::kCannotRun);
    // /proc/self/exe reaches the binary even through folders that user may not enter.
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(detail::kCannotRun);
  }
  ::close(output[1]);
  if (pid < 0) {
    ::close(output[0]);
    ADD_FAILURE() << "fork: " << errno;
    return true;
  }
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(output[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // GTEST_SKIP returns from the function it is in, and this one returns a value.
  const auto skip = [](const std::string& reason) { GTEST_SKIP() << reason; };
  if (code == detail::kCannotSwitch) {
    skip("root here may not become uid/gid 65534, so the read-only branches cannot run");
  } else if (code == detail::kCannotRun) {
    skip("uid 65534 may not run the test binary, so the read-only branches cannot run");
  } else if (code == 0 && text.find("[  SKIPPED ] 1 test") != std::string::npos) {
    skip("skipped as uid/gid 65534:\n" + text);
  } else if (code != 0 || text.find("[  PASSED  ] 1 test.") == std::string::npos) {
    ADD_FAILURE() << "run again as uid/gid 65534, the test "
                  << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                          : "exited with " + std::to_string(code))
                  << ":\n"
                  << text;
  }
  return true;
}

// A copy of `program` in a folder of its own that every user may enter, for a rerun as
// uid 65534 that must start it: the build folder may sit under a folder only its owner enters
// (a private home, a mktemp -d clone). Hand Environment() to RerunUnprivileged; the rerun
// finds the copy through ProgramFor.
class ReachableProgram {
 public:
  ReachableProgram(const std::string& program, std::string variable) : variable_(std::move(variable)) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zorlarip-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    copy_ = dir_ / fs::path(program).filename();
    fs::copy_file(program, copy_);
  }
  ~ReachableProgram() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ReachableProgram(const ReachableProgram&) = delete;
  ReachableProgram& operator=(const ReachableProgram&) = delete;

  std::string Environment() const { return variable_ + "=" + copy_.string(); }

 private:
  std::string variable_;
  std::filesystem::path dir_;
  std::filesystem::path copy_;
};

// The program to start: the copy that `variable` names in a rerun, else `program` itself.
inline std::string ProgramFor(const char* variable, const std::string& program) {
  const char* copy = std::getenv(variable);
  return copy != nullptr ? copy : program;
}

}  // namespace TestSupport
