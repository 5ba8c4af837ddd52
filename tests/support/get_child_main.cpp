// The terminal command as the tests run it: the real command, pointed at the test's site and
// application folder, in a process of its own started fresh (a fork of a test that serves
// the site on threads may inherit a lock some thread held).
//
//   get-child SITE_URL WEBSITE_URL APP_FOLDER [ARG...]
//
// The pauses before a broken download is continued are never waited: each is appended, one a
// line, to the file ZR_PAUSES_TO names, when it is set.
// ZR_FILE_FAULTS in the environment: the command's file calls go through a table that fails
// or ends at the call it names (support/file_call_faults.h).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_path.h"
#include "platform/file_calls.h"
#include "support/file_call_faults.h"
#include "terminal/get_command.h"

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  // Nothing of the test's own (the site's sockets) stays open in the command.
  ::close_range(3, ~0U, 0);
  Platform::SetAppPathForTesting(argv[3]);
  std::vector<char*> args{const_cast<char*>("zorlarip-get")};
  for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  std::optional<TestSupport::FileCallFaults> faults;
  std::optional<Platform::FileCallsOverride> faulty;
  if (const char* plan = std::getenv("ZR_FILE_FAULTS")) {
    faults.emplace(plan);
    faulty.emplace(faults->Calls());
  }
  const char* pausesTo = std::getenv("ZR_PAUSES_TO");
  const std::string pauses = pausesTo != nullptr ? pausesTo : "";
  return modTerminal::GetCommandMain(static_cast<int>(args.size() - 1), args.data(),
                                     modTerminal::Site{argv[1], argv[2]}, [pauses](std::int32_t seconds) {
                                       if (!pauses.empty()) std::ofstream(pauses, std::ios::app) << seconds << "\n";
                                     });
}
