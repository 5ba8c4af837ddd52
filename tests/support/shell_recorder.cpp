// A program that the tests' desktop entries name instead of a browser or a player: it writes
// what it was started with (its name, its arguments, its environment) into a record in the
// folder $ZR_RECORD_DIR, and ends. The record appears whole or not at all.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  const char* folder = std::getenv("ZR_RECORD_DIR");
  if (folder == nullptr || *folder == '\0') return 2;
  // Fields end with NUL, so any argument survives: N the name, A an argument, E a variable.
  std::string record = std::string("N") + argv[0] + '\0';
  for (int i = 1; i < argc; ++i) record += std::string("A") + argv[i] + '\0';
  for (char** e = environ; *e != nullptr; ++e) record += std::string("E") + *e + '\0';

  const std::string name = std::string(folder) + "/" + std::to_string(::getpid());
  const std::string partial = name + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) return 3;
  const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
  if (std::fclose(out) != 0 || !written) return 3;
  return std::rename(partial.c_str(), (name + ".rec").c_str()) == 0 ? 0 : 3;
}
