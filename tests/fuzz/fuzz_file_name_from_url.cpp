// FileNameFromURL on arbitrary addresses: the name it gives is one file inside the folder it
// is joined to, without control characters, and fits a file system.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_invariant.h"
#include "net/file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Most inputs get an address's frame, so the fuzzer spends its time on paths.
  const std::string tail(reinterpret_cast<const char*>(data), size);
  for (const std::string& address : {tail, "http://zorla.example/" + tail}) {
    const std::string name = modInternetFile::FileNameFromURL(address);
    fuzzutil::RequireSafeName(name, modInternetFile::kMaxFileNameBytes, [](const std::string& n, std::size_t i) {
      return modInternetFile::IsControlInCodePage(static_cast<unsigned char>(n[i]));
    });
    if (name.empty()) continue;
    const std::filesystem::path folder("/target");
    fuzzutil::Require((folder / name).lexically_normal().parent_path() == folder, "a name stays in its folder");
  }
  return 0;
}
