#include "download/resume.h"

#include <sys/xattr.h>

#include <cerrno>

namespace modMain {
namespace {

constexpr const char* kValidatorAttribute = "user.zorlarip.validator";

}  // namespace

std::string RawHeader(Platform::HINTERNET hHttp, std::int32_t infoLevel) {
  std::string buffer(kMaxValidatorBytes + 1, '\0');
  std::int32_t length = static_cast<std::int32_t>(buffer.size());
  std::int32_t index = 0;
  if (!Platform::HttpQueryInfo(hHttp, infoLevel, buffer, length, index)) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

std::string ResponseValidator(Platform::HINTERNET hHttp) {
  return ChooseValidator(RawHeader(hHttp, Platform::HTTP_QUERY_ETAG),
                         RawHeader(hHttp, Platform::HTTP_QUERY_LAST_MODIFIED));
}

std::string PartValidator(const std::string& partPath) {
  std::string value(kMaxValidatorBytes, '\0');
  const ssize_t n = ::lgetxattr(partPath.c_str(), kValidatorAttribute, value.data(), value.size());
  if (n <= 0) return {};
  value.resize(static_cast<std::size_t>(n));
  return IsSendableValidator(value) ? value : std::string();
}

void KeepPartValidator(const std::string& partPath, const std::string& validator) {
  if (!IsSendableValidator(validator)) return;
  ::lsetxattr(partPath.c_str(), kValidatorAttribute, validator.data(), validator.size(), 0);
}

}  // namespace modMain
