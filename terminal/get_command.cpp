#include "terminal/get_command.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "download/locator.h"
#include "download/server_dirs.h"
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
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError("cannot read the address list '" + file + "'");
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

int Refuse(const std::string& why) {
  std::cerr << kName << ": " << why << "\nTry '" << kName << " --help' for more information.\n";
  return kBadUsage;
}

}  // namespace

int GetCommandMain(int argc, char** argv, const Site& site) {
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
  std::error_code error;
  if (!options.Folder.empty() && !std::filesystem::is_directory(options.Folder, error)) {
    return Refuse("'" + options.Folder + "' is not a folder");
  }

  Console console(STDOUT_FILENO, STDERR_FILENO, options.Quiet);
  // The window tells the user to reinstall and ends; so does this, before any song starts.
  if (!Platform::FileExists(modInternetFile::FixPath(Platform::AppPath() + "/dirs.dat"))) {
    console.Error(std::string(kName) + ": Couldn't find 'dirs.dat', please reinstall the software");
    return kBadUsage;
  }
  // Should it go while the batch runs, the song that finds it missing ends the batch.
  modMain::SetProgramEndHook([] {});

  const SongSettings settings{site.SiteUrl, site.WebsiteUrl, options.Folder, options.Force,
                              options.WithID3, DecimalPoint()};
  const InterruptWatch interrupt(console.ShowsProgress());
  int status = kAllSaved;
  for (const std::string& address : options.Addresses) {
    if (interrupt.Interrupted()) {
      status = kSomeFailed;
      break;
    }
    const SongEnd end = GetSong(address, settings, console, interrupt);
    if (end == SongEnd::ProgramEnded) return kBadUsage;
    if (end != SongEnd::Saved) status = kSomeFailed;
  }
  return interrupt.Interrupted() ? kSomeFailed : status;
}

}  // namespace modTerminal
