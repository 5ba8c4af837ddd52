#pragma once
// The error type of the download workflow. Its message is a plain description that the
// download command shows after "Error: ".
#include <stdexcept>
#include <string>

namespace modMain {

class DownloadError : public std::runtime_error {
 public:
  explicit DownloadError(const std::string& description) : std::runtime_error(description) {}
};

// The song's file could not be written (a full disk, a folder that refuses it): what stays
// on disk depends on how far the writes got, which the network's failures do not.
class WriteError : public DownloadError {
 public:
  explicit WriteError(const std::string& description) : DownloadError(description) {}
};

}  // namespace modMain
