#include "net/song_info.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdint>
#include <exception>
#include <optional>

#include "platform/ansi.h"
#include "platform/events.h"
#include "platform/inet.h"
#include "platform/msgbox.h"
#include "window/frmMain.h"

namespace modInternetFile {
namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
constexpr std::int32_t kBlockSize = 2048;

// Closes an internet handle when it goes out of scope, unless closed before.
class InetHandle {
 public:
  InetHandle() = default;
  InetHandle(const InetHandle&) = delete;
  InetHandle& operator=(const InetHandle&) = delete;
  ~InetHandle() { Close(); }
  void Reset(Platform::HINTERNET h) {
    Close();
    h_ = h;
  }
  Platform::HINTERNET Get() const { return h_; }
  void Close() {
    if (h_ != 0) Platform::InternetCloseHandle(h_);
    h_ = 0;
  }

 private:
  Platform::HINTERNET h_ = 0;
};

// One step of a routine that passes its failures over.
template <typename Step>
void RunStep(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
    // The step failed; its target keeps what it had and the next step runs.
  }
}

// 1-based position of `marker` in `text` at or after position `start`; 0 when absent or when
// `start` lies beyond the text.
std::int64_t InStr(std::int64_t start, const std::string& text, const std::string& marker) {
  if (start < 1 || start > static_cast<std::int64_t>(text.size()) + 1) return 0;
  const auto found = text.find(marker, static_cast<std::size_t>(start - 1));
  return found == std::string::npos ? 0 : static_cast<std::int64_t>(found) + 1;
}

// The `length` characters of `text` from 1-based position `start` (fewer at the end of the
// text, none beyond it). A negative length or a start before 1 is no part at all.
std::optional<std::string> Mid(const std::string& text, std::int64_t start, std::int64_t length) {
  if (start < 1 || length < 0) return std::nullopt;
  if (start > static_cast<std::int64_t>(text.size())) return std::string();
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

void SetStatus(frmMain& form, const char* text) {
  form.lblStatus->setText(QString::fromLatin1(text));
}

// Cuts the value that starts `offset` characters after `marker` and runs up to the next
// double quote, and puts it into `box`; the box keeps its text when there is no such value.
void CutInto(QLineEdit* box, const std::string& content, const std::string& marker,
             std::int64_t offset) {
  const std::int64_t at = InStr(1, content, marker);
  const std::int64_t quote = InStr(at + offset, content, "\"");
  if (const auto value = Mid(content, at + offset, quote - at - offset)) {
    box->setText(Platform::AnsiToQString(*value));
  }
}

}  // namespace

std::string GetSongInfo(frmMain& form, std::string address) {
  std::string content;
  std::string result;
  InetHandle hOpen;
  InetHandle hFile;

  RunStep([&] { Platform::DoEvents(); });
  RunStep([&] {
    hOpen.Reset(Platform::InternetOpen(kAgent, Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0));
  });
  RunStep([&] { SetStatus(form, "Opening HTML..."); });
  RunStep([&] {
    hFile.Reset(Platform::InternetOpenUrl(hOpen.Get(), address, "",
                                          Platform::INTERNET_FLAG_RELOAD, 0));
  });
  RunStep([&] { Platform::DoEvents(); });

  if (hOpen.Get() == 0) {
    RunStep([&] {
      Platform::ShowMessage(&form, "Error Trying Connection!", Platform::MsgIcon::Error);
    });
    return std::string();
  }

  std::string buffer(kBlockSize, ' ');
  // Appends the next block; false at the end of the body or when the read fails.
  auto readBlock = [&]() {
    std::int32_t bytesRead = 0;
    if (!Platform::InternetReadFile(hFile.Get(), buffer.data(), kBlockSize, bytesRead) ||
        bytesRead <= 0) {
      return false;
    }
    content.append(buffer.data(), static_cast<std::size_t>(bytesRead));
    return true;
  };
  RunStep([&] {
    readBlock();
    Platform::DoEvents();
  });
  RunStep([&] {
    while (readBlock()) {
      SetStatus(form, "Getting HTML...");
      Platform::DoEvents();
    }
  });

  RunStep([&] { hFile.Close(); });
  RunStep([&] { hOpen.Close(); });
  RunStep([&] { SetStatus(form, "Searching MP3 Path..."); });

  const std::int64_t pathAt = InStr(1, content, "<song path=");
  const std::int64_t mp3At = InStr(1, content, ".mp3");
  RunStep([&] {
    if (const auto path = Mid(content, pathAt + 12, mp3At - pathAt - 8)) result = *path;
  });

  if (form.chkID3->isChecked() && pathAt != 0) {
    RunStep([&] { CutInto(form.txtArtista, content, "artist=", 8); });
    RunStep([&] { CutInto(form.txtTitulo, content, "title=", 7); });
  }
  return result;
}

}  // namespace modInternetFile
