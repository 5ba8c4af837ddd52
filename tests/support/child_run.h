#pragma once
// Runs the current test again in a process of its own (a new run of the test binary, filtered
// to this test), with a desktop of its own: GLib reads the desktop's folders once per
// process, so each case of a table that needs another desktop runs in a child. In the child,
// ChildRow() names the case; the child's own checks decide its exit status.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/test_desktop.h"

extern char** environ;

namespace TestSupport {

inline std::optional<std::string> ChildRow() {
  const char* row = std::getenv("ZR_CHILD_ROW");
  if (row == nullptr) return std::nullopt;
  return std::string(row);
}

// Runs the current test in a child that sees `desktop` and ChildRow() == `row`, and waits
// for it and for every program it left running; returns the child's wait status.
// `extraEnv` adds or replaces variables of the child.
inline int RunInChild(const std::string& row, const TestDesktop& desktop,
                      const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
  AdoptStartedPrograms();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<std::string> env;
  std::vector<std::pair<std::string, std::string>> changes = desktop.Environment();
  for (const auto& extra : extraEnv) {
    std::erase_if(changes, [&extra](const auto& change) { return change.first == extra.first; });
    changes.push_back(extra);
  }
  changes.emplace_back("ZR_CHILD_ROW", row);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : changes) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filterArg = filter;
  char* argv[] = {self.data(), filterArg.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = -1;
  ::waitpid(pid, &status, 0);
  WaitForAllChildren();  // what the child started: each ends, and its record is whole
  return status;
}

inline bool ExitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace TestSupport
