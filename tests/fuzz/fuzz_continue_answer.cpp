// The reading of an answer to a continuing request, on arbitrary offsets, status codes and
// headers: the part is appended to only with exactly its rest of the named size, and
// nothing answered to a request without a range is taken for a piece.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "download/continue_protocol.h"
#include "fuzz_invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto offset = input.ConsumeIntegral<std::int64_t>();
  const std::string status = input.ConsumeRandomLengthString();
  const std::string contentRange = input.ConsumeRandomLengthString();
  const std::string contentLength = input.ConsumeRemainingBytesAsString();

  using fuzzutil::Require;
  using modMain::ContinueVerdict;
  const auto answer = modMain::JudgeContinueAnswer(offset, status, contentRange, contentLength);
  Require(!answer.Total || *answer.Total > 0, "a song's size is above 0");
  Require(offset > 0 || answer.Verdict == ContinueVerdict::Whole, "a request without a range gets the whole song");
  switch (answer.Verdict) {
    case ContinueVerdict::Rest: {
      Require(status == "206", "only a 206 is a piece");
      Require(answer.Total && *answer.Total > offset, "the rest is of a song longer than the part");
      const auto range = modMain::ParseContentRange(contentRange);
      Require(range && range->First == offset && range->Last == *answer.Total - 1 && range->Total == *answer.Total,
              "the piece runs from the part's end to the song's");
      Require(modMain::ParseTotalSize(contentLength) == *answer.Total - offset, "the body is as long as the rest");
      break;
    }
    case ContinueVerdict::Whole:
      Require(answer.Total == modMain::ParseTotalSize(contentLength), "the whole song is as long as its body");
      Require(offset <= 0 || (status != "206" && status != "416" && contentRange.empty()),
              "a piece or a refused range is never taken for the whole song");
      break;
    case ContinueVerdict::StartOver:
      Require(!answer.Total, "an answer not used gives no size");
      break;
  }
  return 0;
}
