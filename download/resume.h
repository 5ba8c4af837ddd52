#pragma once
// Continuing a part: the headers of an answer the validator and the range are read from
// (continue_protocol.h reads them; the part keeps its validator itself).
#include <cstdint>
#include <string>

#include "download/continue_protocol.h"
#include "platform/inet.h"

namespace modMain {

// The validator of the answer `hHttp`, as If-Range takes it: its strong ETag, else its
// Last-Modified date; empty when it has neither (a weak ETag cannot go in If-Range), or
// when the text is not one a header line can carry.
std::string ResponseValidator(Platform::HINTERNET hHttp);

// One response header exactly as sent (no conversion of its bytes); empty when absent or
// longer than kMaxValidatorBytes.
std::string RawHeader(Platform::HINTERNET hHttp, std::int32_t infoLevel);

}  // namespace modMain
