#pragma once
// How the stand-in answers a request for a range of a song's MP3. Internal to the stand-in.
#include <cstddef>
#include <string>

namespace StandinSite {

struct RangeAnswer {
  int status = 200;          // 200: the whole body; 206: from `offset` to the end; 416
  std::size_t offset = 0;
  std::string contentRange;  // the Content-Range header of a 206 or 416
};

// The answer to `range` (the Range header; empty when none) with `ifRange` (the If-Range
// header; empty when none) for a body of `size` bytes whose validators are `etag` and
// `lastModified`. Only "bytes=N-" is served; any other range is answered with the whole body,
// as a server may.
RangeAnswer AnswerRange(const std::string& range, const std::string& ifRange, std::size_t size,
                        const std::string& etag, const std::string& lastModified);

}  // namespace StandinSite
