#include "net/internet_file.h"

#include <unistd.h>

#include <utility>

#include "id3/ansi_codec.h"
#include "platform/app_path.h"
#include "platform/msgbox.h"
#include "platform/shell.h"
#include "platform/text_file.h"

namespace modInternetFile {
namespace {

constexpr std::int32_t kHeaderBufferSize = 255;
constexpr std::size_t kBrowserBufferSize = 255;
constexpr const char* kWebsiteError = "Error while trying to open website :(";

std::string QueryHeader(Platform::HINTERNET hRequest, std::int32_t infoLevel) {
  std::string buffer(kHeaderBufferSize, ' ');
  std::int32_t length = kHeaderBufferSize;
  std::int32_t index = 0;
  if (!Platform::HttpQueryInfo(hRequest, infoLevel, buffer, length, index)) return {};
  return StripAtNull(mdlID3::AnsiToUtf8(buffer));
}

std::string TrimSpaces(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The temporary file goes whatever way OpenInBrowser leaves.
class TempFileRemover {
 public:
  explicit TempFileRemover(std::string path) : path_(std::move(path)) {}
  TempFileRemover(const TempFileRemover&) = delete;
  TempFileRemover& operator=(const TempFileRemover&) = delete;
  ~TempFileRemover() { ::unlink(path_.c_str()); }  // a failure is passed over

 private:
  std::string path_;
};

}  // namespace

std::string StripAtNull(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string FixPath(const std::string& path) {
  std::string fixed;
  fixed.reserve(path.size());
  for (const char c : path) {
    if ((c == '\\' || c == '/') && !fixed.empty() && fixed.back() == c) continue;
    fixed += c;
  }
  return fixed;
}

std::string GetContentType(Platform::HINTERNET hRequest) {
  return QueryHeader(hRequest, Platform::HTTP_QUERY_CONTENT_TYPE);
}

std::string GetContentLength(Platform::HINTERNET hRequest) {
  return QueryHeader(hRequest, Platform::HTTP_QUERY_CONTENT_LENGTH);
}

void LaunchFile(const std::string& path) {
  Platform::ShellExecute(nullptr, "", path, "", "", Platform::SW_SHOWNORMAL);
}

void OpenInBrowser(const std::string& address, QWidget* owner) {
  std::string browser(kBrowserBufferSize, ' ');
  const std::string tempPath = FixPath(Platform::AppPath() + "/TempHtm.html");
  const TempFileRemover remover(tempPath);

  // A file whose type is the web page type, for the desktop to name its browser. Whatever
  // already has the name (a link planted there included) is replaced, never written through.
  try {
    Platform::SequentialWriter writer;
    writer.Open(tempPath, Platform::SequentialWriter::Mode::Replace);
    writer.WriteQuoted("<HTML><\\HTML>");
    writer.Close();
  } catch (const Platform::PlatformError&) {
    // Passed over: the lookup below then finds no file and the user sees the message.
  }

  std::intptr_t result = Platform::FindExecutable(tempPath, "", browser);
  browser = TrimSpaces(browser);

  if (result > 32 && !browser.empty()) {
    // The address is one argument of the browser, whatever characters it holds.
    result = Platform::ShellExecuteArgs(owner, "open", browser, {address}, "", Platform::SW_SHOWNORMAL);
    if (result <= 32) Platform::ShowMessage(owner, kWebsiteError, Platform::MsgIcon::Error, Platform::kAppTitle);
  } else {
    Platform::ShowMessage(owner, kWebsiteError, Platform::MsgIcon::Error, Platform::kAppTitle);
  }
}

}  // namespace modInternetFile
