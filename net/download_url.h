#pragma once
// A whole web resource fetched into memory, for any caller, with a busy indicator.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/workflow_view.h"

namespace modInternetFile {

// 1 while DownloadURL runs, 0 at all other times. Window events run between the blocks of
// a download, so a handler can look here to see that one is under way.
extern std::int32_t Downloading;

inline constexpr std::size_t kMaxDownloadBytes = std::size_t{32} << 20;

// Fetches the body behind `address` (http, https or ftp), asking for `blockSize` bytes per
// read and running the view's events after every block. Returns the body byte for byte, or
// empty text when the transfer cannot be started. Nothing is shown to the user: callers
// tell failure by the empty result.
//
// When `queryText` holds more than spaces and the address is not ftp or gopher, the request
// is a GET of the address's path, "?" and `queryText` exactly as given (spaces go out as
// %20); the address's own query and fragment are dropped. Otherwise the address is opened
// as it is. An https address goes over TLS with the server's certificate checked on both
// roads.
//
// Once a response has been opened, `contentType` and `contentLength` receive its
// Content-Type and Content-Length values (empty text when it has none, as an ftp transfer
// has not); they keep what they held when no response was opened, so pass them empty to
// tell that case apart.
//
// A transfer that breaks off midway returns the bytes that arrived, as if the body had
// ended there. To tell: a body shorter than the number in `contentLength` is incomplete.
// A response sent without a Content-Length (chunked) cannot be told from a whole one.
//
// A `blockSize` of 0 or less makes the request and returns empty text, with the headers'
// values filled in, without reading the body.
//
// A body is held in memory, so at most kMaxDownloadBytes of it are read: one that goes on
// past that is not read further and gives empty text, with the headers' values filled in,
// rather than a part that could be taken for the whole.
std::string DownloadURL(const std::string& address, std::string& contentType, std::string& contentLength,
                        const std::string& queryText, std::int32_t blockSize,
                        const modInternetFile::WorkflowView& view);

}  // namespace modInternetFile
