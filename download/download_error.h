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

}  // namespace modMain
