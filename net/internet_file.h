#pragma once
// Small services over the internet client and the desktop shell: tidying texts and paths,
// reading a response header, launching a file, opening a web address in the browser.

#include <string>

#include "net/file_name.h"
#include "platform/inet.h"
#include "platform/shell.h"
#include "net/workflow_view.h"

namespace modInternetFile {

// The agent name that the descriptor fetch and the general download send; the MP3 transfer
// sends none.
inline constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

// The response's Content-Type / Content-Length value (Content-Length exactly as sent), or
// empty text when the header is absent, its value has 255 bytes or more, or the handle is
// not an open request.
std::string GetContentType(Platform::HINTERNET hRequest);
std::string GetContentLength(Platform::HINTERNET hRequest);
// The response's status code as decimal text ("404") and its reason phrase ("Not Found");
// empty text when the response has no status line (ftp) or the handle is not a request.
std::string GetStatusCode(Platform::HINTERNET hRequest);
std::string GetStatusText(Platform::HINTERNET hRequest);

// Opens `path` with the program associated with its type and returns what
// Platform::ShellExecute returned (greater than 32 when a program was started). While the
// start is waited for, `events` runs at least every Platform::kShellSliceMs.
std::intptr_t LaunchFile(const std::string& path, const Platform::ShellEvents& events = {});

// Opens `address` in the default web browser: the application the desktop associates with
// web pages, started as the desktop starts it, with the address as its one URI. On failure
// shows "Error while trying to open website :(" through view.Message (nothing once the view
// is closing). While the start is waited for, view.Events runs.
void OpenInBrowser(const std::string& address, const modInternetFile::WorkflowView& view);

}  // namespace modInternetFile
