#pragma once
// Continuing a part: the validator that ties the part to the version of the song it holds,
// kept with the part, and the headers it is read from (continue_protocol.h reads them).
#include <cstdint>
#include <optional>
#include <string>

#include "download/continue_protocol.h"
#include "platform/inet.h"

namespace modMain {

// The validator of the answer `hHttp`, as If-Range takes it: its strong ETag, else its
// Last-Modified date; empty when it has neither (a weak ETag cannot go in If-Range), or
// when the text is not one a header line can carry.
std::string ResponseValidator(Platform::HINTERNET hHttp);

// The validator kept with the part at `partPath` (an extended attribute, which goes with
// the file); empty when it has none or it is not usable.
std::string PartValidator(const std::string& partPath);
// Keeps `validator` with the part; where the file system holds no extended attributes the
// part simply has none, and a later run starts over.
void KeepPartValidator(const std::string& partPath, const std::string& validator);

// One response header exactly as sent (no conversion of its bytes); empty when absent or
// longer than kMaxValidatorBytes.
std::string RawHeader(Platform::HINTERNET hHttp, std::int32_t infoLevel);

}  // namespace modMain
