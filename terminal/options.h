#pragma once
// The terminal command's command line.
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace modTerminal {

// A command line the command cannot follow; the message says why.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& why) : std::runtime_error(why) {}
};

struct Options {
  // The song page addresses in the order given: those of the command line, and each -a list
  // at its place among them.
  std::vector<std::string> Addresses;
  std::string Folder;  // -o: where the songs go; empty for the current folder
  bool Force = false;  // --force: an existing file is replaced once the new song is whole
  bool NoContinue = false;  // --no-continue: a part left by an earlier run is started anew
  int Retries = 5;          // --retries N: a broken download is continued up to N times
  bool WithID3 = true;  // --no-tags turns it off
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
};

// Reads the arguments after the program's name. `open` gives the lines of an -a list
// ("-" being standard input) and throws UsageError when it cannot be read. Throws
// UsageError for an unknown option, an option without its value, or no address at all
// (unless --help or --version asks for none).
Options ParseOptions(const std::vector<std::string>& args,
                     const std::function<std::vector<std::string>(const std::string& file)>& open);

// The addresses of a list: one a line; blanks around them, blank lines and lines starting
// with "#" are skipped.
std::vector<std::string> ReadAddressList(std::istream& in);

// What --help prints.
std::string UsageText();

}  // namespace modTerminal
