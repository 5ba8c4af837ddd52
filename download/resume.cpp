/*
 * Reads the answer's raw ETag and Last-Modified header bytes and leaves to ChooseValidator which
 * one, if either, can continue a part.
 */
#include "download/resume.h"

namespace modMain {

std::string RawHeader(Platform::HINTERNET hHttp, std::int32_t infoLevel) {
  std::string buffer(kMaxValidatorBytes + 1, '\0');
  std::int32_t length = static_cast<std::int32_t>(buffer.size());
  std::int32_t index = 0;
  // A failed query, such as for an absent header, yields the empty text.
  if (!Platform::HttpQueryInfo(hHttp, infoLevel, buffer, length, index)) return {};
  // The query leaves in `length` the bytes it gave, and the buffer is cut to them.
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

std::string ResponseValidator(Platform::HINTERNET hHttp) {
  return ChooseValidator(RawHeader(hHttp, Platform::HTTP_QUERY_ETAG),
                         RawHeader(hHttp, Platform::HTTP_QUERY_LAST_MODIFIED));
}

}  // namespace modMain
