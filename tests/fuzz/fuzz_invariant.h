#pragma once
// What the harnesses of the program's parsers share: a broken invariant ends the run as a
// finding, with the rule it broke.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzutil {

inline void Require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", rule);
  std::abort();
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The rules every file name made from outside bytes keeps: no separator, not "." or ".."
// alone, at most `maxBytes`, and no control character, as `isControl(name, i)` judges the
// character at byte i in the name's own encoding (C0, DEL and C1).
template <typename IsControl>
void RequireSafeName(const std::string& name, std::size_t maxBytes, IsControl isControl) {
  Require(name.size() <= maxBytes, "a name is at most 255 bytes");
  Require(name != "." && name != "..", "a name is never \".\" or \"..\" alone");
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    Require(byte != '/' && byte != '\\', "a name holds no path separator");
    Require(!isControl(name, i), "a name holds no control character");
  }
}

}  // namespace fuzzutil
