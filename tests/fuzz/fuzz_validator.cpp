// The validator taken from an answer's ETag and Last-Modified, and the request headers that
// carry it back, on arbitrary header texts and offsets: what is sent is printable ASCII of
// at most kMaxValidatorBytes, with exactly the one CRLF between the Range and If-Range lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "download/continue_protocol.h"
#include "fuzz_invariant.h"

namespace {

using fuzzutil::Require;

bool Printable(char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E; }

void CheckSendable(const std::string& validator) {
  Require(!validator.empty() && validator.size() <= modMain::kMaxValidatorBytes, "a validator sent is 1 to 256 bytes");
  for (const char c : validator) Require(Printable(c), "a validator sent is printable ASCII");
}

void CheckHeaders(std::int64_t offset, const std::string& validator) {
  const std::string headers = modMain::ContinueHeaders(offset, validator);
  const bool asked = offset > 0 && modMain::IsSendableValidator(validator);
  Require(headers.empty() != asked, "the rest is asked for exactly when there is a part and a sendable validator");
  if (headers.empty()) return;
  CheckSendable(validator);
  Require(headers == "Range: bytes=" + std::to_string(offset) + "-\r\nIf-Range: " + validator,
          "the headers are the range of the part's rest and its validator");
  const std::size_t lineEnd = headers.find("\r\n");
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (i == lineEnd || i == lineEnd + 1) continue;
    Require(Printable(headers[i]), "the headers hold printable ASCII and the one CRLF between their lines");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto offset = input.ConsumeIntegral<std::int64_t>();
  const std::string etag = input.ConsumeRandomLengthString();
  const std::string lastModified = input.ConsumeRemainingBytesAsString();

  const std::string chosen = modMain::ChooseValidator(etag, lastModified);
  if (!chosen.empty()) CheckSendable(chosen);
  // A weak ETag names a version only loosely, and If-Range refuses it.
  const bool strongTag = etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
  const std::string expected = strongTag && modMain::IsSendableValidator(etag) ? etag
                               : modMain::IsSendableValidator(lastModified)    ? lastModified
                                                                              : std::string();
  Require(chosen == expected, "a validator is the sendable strong ETag, else the sendable Last-Modified");
  CheckHeaders(offset, chosen);
  CheckHeaders(offset, etag);
  CheckHeaders(offset, lastModified);
  return 0;
}
