/*
 * Turns the terminal command's arguments into an Options value and supplies its help text. Each
 * argument is read in order: anything not starting with "-", and everything after "--", is an
 * address, while options that take a value consume the next argument. An -a list is read through
 * the caller's `open` function, whose addresses are spliced in at that point. Every problem is
 * thrown as UsageError for the caller to report.
 */
#include "terminal/options.h"

namespace modTerminal {
namespace {

// The same whitespace set is cut at both ends, so a list saved with CRLF endings still gives "x"
// for the line "  x\r". A line of only blanks yields an empty string, which ReadAddressList then
// skips.
std::string Trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r\n\f\v");
  return line.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> ReadAddressList(std::istream& in) {
  std::vector<std::string> addresses;
  std::string line;
  while (std::getline(in, line)) {
    const std::string address = Trimmed(line);
    // The "#" test runs after trimming, so an indented "  # note" is skipped as a comment too.
    if (address.empty() || address[0] == '#') continue;
    addresses.push_back(address);
  }
  return addresses;
}

Options ParseOptions(const std::vector<std::string>& args,
                     const std::function<std::vector<std::string>(const std::string& file)>& open) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument counts as an address here. A lone "-" starts with "-", so it falls through
    // to the unknown-option error.
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      options.Addresses.push_back(arg);
      continue;
    }
    // Advancing `i` inside the lambda stops the value from being read again as an argument. An
    // option given last with no value throws.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError("option '" + arg + "' needs a value");
      return args[++i];
    };
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-a") {
      for (std::string& address : open(value())) options.Addresses.push_back(std::move(address));
    } else if (arg == "-o") {
      options.Folder = value();
      if (options.Folder.empty()) throw UsageError("option '-o' needs a folder");
    } else if (arg == "--force") {
      options.Force = true;
    } else if (arg == "--no-continue") {
      options.NoContinue = true;
    } else if (arg == "--retries") {
      const std::string& count = value();
      // Three digits at most keep std::stoi within 0 to 999. Signs such as "+5" or "-1" are
      // refused, and "007" gives 7.
      if (count.empty() || count.size() > 3 || count.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError("option '--retries' needs a count from 0 to 999, not '" + count + "'");
      }
      options.Retries = std::stoi(count);
    } else if (arg == "--no-tags") {
      options.WithID3 = false;
    } else if (arg == "-q" || arg == "--quiet") {
      options.Quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  // This is checked only after every argument has been read, so "--help" anywhere waives the
  // address. An unknown option elsewhere on the line still throws first.
  if (options.Addresses.empty() && !options.Help && !options.Version) {
    throw UsageError("no song page address given");
  }
  return options;
}

std::string UsageText() {
  return "usage: zorlarip-get [options] URL...\n"
         "Saves the songs of Zorla song pages as tagged MP3 files.\n"
         "\n"
         "  -a FILE          also the addresses listed in FILE, one a line (- for standard\n"
         "                   input; blank lines and lines starting with # are skipped)\n"
         "  -o DIR           save into DIR instead of the current folder\n"
         "  --force          replace a file that exists already, once the new song is\n"
         "                   whole (without it, that song fails)\n"
         "  --no-continue    start a song anew instead of continuing its .part file\n"
         "  --retries N      continue a download whose connection broke up to N times,\n"
         "                   after a growing pause (default 5; 0: never)\n"
         "  --no-tags        do not take the artist and title from the site (the ID3\n"
         "                   option off)\n"
         "  -q, --quiet      show no progress and no song lines; errors are still shown\n"
         "  -h, --help       show this help\n"
         "  --version        show the version\n"
         "\n"
         "A song is saved as \"Artist - Title.mp3\", or under the name of its MP3 file when\n"
         "the site gives no artist and title. While it arrives it is written to\n"
         "\"NAME.mp3.part\", which this run continues where the connection broke off, and\n"
         "a later run where this one ended, when the site named the song's version.\n"
         "Exit status: 0 when every song was saved, 1 when any failed or was saved\n"
         "untagged, or Ctrl-C stopped the batch, 2 for a command line it cannot follow or\n"
         "a missing dirs.dat.\n";
}

}  // namespace modTerminal
