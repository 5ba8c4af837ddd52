#include "terminal/get_command.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "download/locator.h"
#include "net/internet_file.h"
#include "platform/app_path.h"
#include "platform/text_file.h"
#include "terminal/console.h"
#include "terminal/interrupt.h"
#include "terminal/options.h"
#include "terminal/song.h"

namespace modTerminal {
namespace {

constexpr const char* kName = "zorlarip-get";

std::vector<std::string> OpenList(const std::string& file) {
  if (file == "-") return ReadAddressList(std::cin);
  // A folder opens as a stream and reads as an empty list: it is said for what it is.
  std::error_code ignored;
  if (std::filesystem::is_directory(file, ignored)) {
    throw UsageError("cannot read the address list '" + file + "': it is a folder");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const int error = errno;
    throw UsageError("cannot read the address list '" + file + "' (" + std::strerror(error) + ")");
  }
  return ReadAddressList(in);
}

// The user's decimal separator, as the window takes it from the locale; "." when it is not
// one plain character. The process's own locale stays "C", so no other number changes.
char DecimalPoint() {
  const locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return '.';
  const char* point = ::nl_langinfo_l(RADIXCHAR, locale);
  const char result = point != nullptr && point[0] != '\0' && point[1] == '\0' &&
                              static_cast<unsigned char>(point[0]) < 0x80
                          ? point[0]
                          : '.';
  ::freelocale(locale);
  return result;
}

// Why songs cannot be saved into `folder`, said once rather than for every song; empty when
// they can.
std::string FolderProblem(const std::string& folder) {
  std::error_code error;
  const auto type = std::filesystem::status(folder, error).type();
  if (type == std::filesystem::file_type::not_found) return "'" + folder + "' does not exist";
  if (type != std::filesystem::file_type::directory) return "'" + folder + "' is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int why = errno;
    return "cannot save into '" + folder + "' (" + std::strerror(why) + ")";
  }
  return {};
}

int Refuse(const std::string& why) {
  std::cerr << kName << ": " << why << "\nTry '" << kName << " --help' for more information.\n";
  return kBadUsage;
}

}  // namespace

int GetCommandMain(int argc, char** argv, const Site& site, const PauseRecorder& pauses) {
  Options options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), OpenList);
  } catch (const UsageError& error) {
    return Refuse(error.what());
  }
  if (options.Help) {
    std::cout << UsageText() << std::flush;
    return kAllSaved;
  }
  if (options.Version) {
    std::cout << kName << " (Zorla Rip) " << SiteConfig::kVersion << std::endl;
    return kAllSaved;
  }
  // Without an id every server directory would be asked in vain.
  for (const std::string& address : options.Addresses) {
    if (modMain::SongIdOf(address).empty()) {
      return Refuse("'" + address + "' is no song page address: it has no song id after \"=\"");
    }
  }
  if (!options.Folder.empty()) {
    if (const std::string why = FolderProblem(options.Folder); !why.empty()) return Refuse(why);
  }

  Console console(STDOUT_FILENO, STDERR_FILENO, options.Quiet);
  // The window tells the user to reinstall and ends; so does this, before any song starts.
  if (!Platform::FileExists(modInternetFile::FixPath(Platform::AppPath() + "/dirs.dat"))) {
    console.Error(std::string(kName) + ": Couldn't find 'dirs.dat', please reinstall the software");
    return kBadUsage;
  }

  SongSettings settings{site.SiteUrl, site.WebsiteUrl, options.Folder, options.Force,
                        options.WithID3, DecimalPoint()};
  settings.NoContinue = options.NoContinue;
  settings.Retries = options.Retries;
  settings.Pauses = pauses;
  const InterruptWatch interrupt(console.ShowsProgress());
  int status = kAllSaved;
  std::size_t next = 0;
  while (next < options.Addresses.size() && !interrupt.Interrupted()) {
    const SongEnd end = GetSong(options.Addresses[next++], settings, console, interrupt);
    if (end == SongEnd::ProgramEnded) return kBadUsage;
    if (end != SongEnd::Saved) status = kSomeFailed;
  }
  if (!interrupt.Interrupted()) return status;
  // What Ctrl-C left undone, one address a line, ready to be run again as a list.
  if (next < options.Addresses.size()) {
    console.Error(std::string(kName) + ": interrupted; these addresses were not started:");
    for (; next < options.Addresses.size(); ++next) console.Error(options.Addresses[next]);
  }
  return kSomeFailed;
}

}  // namespace modTerminal
