#include "net/internet_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "id3/id3.h"
#include "platform/shell.h"
#include "platform/text_file.h"

namespace modInternetFile {
namespace {

constexpr std::int32_t kHeaderBufferSize = 255;
constexpr const char* kWebsiteError = "Error while trying to open website :(";

std::string QueryHeader(Platform::HINTERNET hRequest, std::int32_t infoLevel) {
  std::string buffer(kHeaderBufferSize, ' ');
  std::int32_t length = kHeaderBufferSize;
  std::int32_t index = 0;
  if (!Platform::HttpQueryInfo(hRequest, infoLevel, buffer, length, index)) return {};
  return StripAtNull(mdlID3::AnsiToUtf8(buffer));
}

// A folder of the user's own for OpenInBrowser's page, made for one call: mkdtemp gives a new
// name with mode 0700 and never takes over an existing folder or link, so nobody else can put
// or swap anything in it. The page and the folder go whatever way OpenInBrowser leaves.
class PrivatePageFolder {
 public:
  PrivatePageFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / "zorlarip-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = std::move(pattern);
  }
  PrivatePageFolder(const PrivatePageFolder&) = delete;
  PrivatePageFolder& operator=(const PrivatePageFolder&) = delete;
  ~PrivatePageFolder() {
    if (folder_.empty()) return;
    ::unlink(PagePath().c_str());  // failures are passed over
    ::rmdir(folder_.c_str());
  }

  // The page's path; empty when no folder could be made.
  std::string PagePath() const { return folder_.empty() ? std::string() : FixPath(folder_ + "/TempHtm.html"); }

 private:
  std::string folder_;
};

}  // namespace

std::string GetContentType(Platform::HINTERNET hRequest) {
  return QueryHeader(hRequest, Platform::HTTP_QUERY_CONTENT_TYPE);
}

std::string GetContentLength(Platform::HINTERNET hRequest) {
  return QueryHeader(hRequest, Platform::HTTP_QUERY_CONTENT_LENGTH);
}

std::string GetStatusCode(Platform::HINTERNET hRequest) {
  return QueryHeader(hRequest, Platform::HTTP_QUERY_STATUS_CODE);
}

std::string GetStatusText(Platform::HINTERNET hRequest) {
  return QueryHeader(hRequest, Platform::HTTP_QUERY_STATUS_TEXT);
}

std::intptr_t LaunchFile(const std::string& path, const Platform::ShellEvents& events) {
  return Platform::ShellExecute(nullptr, "", path, "", "", Platform::SW_SHOWNORMAL, events);
}

void OpenInBrowser(const std::string& address, const modInternetFile::WorkflowView& view) {
  // An installed program's folder is not writable by its users, so the page goes into a
  // private folder of the user's instead.
  const PrivatePageFolder folder;
  const std::string tempPath = folder.PagePath();

  // A file whose type is the web page type, for the desktop to name its browser. Without
  // a folder or a file the step is passed over: the lookup then finds no file and the user
  // sees the message.
  if (!tempPath.empty()) {
    try {
      Platform::SequentialWriter writer;
      writer.Open(tempPath, Platform::SequentialWriter::Mode::Replace);
      writer.WriteQuoted("<HTML><\\HTML>");
      writer.Close();
    } catch (const Platform::PlatformError&) {
    }
  }

  Platform::DesktopApp browser;
  std::intptr_t result = Platform::FindApplication(tempPath, "", browser);
  if (result > 32 && !browser.Program.empty()) {
    // The browser's own desktop entry starts it (a line that sets its environment first,
    // or runs it in a sandbox, works as it does from the desktop's menu), and the address
    // is its one URI, whatever characters it holds.
    result = Platform::LaunchApplication(browser, {address}, [&view] { view.Events(); });
  }
  if (result <= 32 && !view.Closing()) view.Message(kWebsiteError, Platform::MsgIcon::Error, Platform::kAppTitle);
}

}  // namespace modInternetFile
