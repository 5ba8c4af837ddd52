#pragma once
#include <stdexcept>
#include <string>

namespace mdlID3 {

// The one exception type of the tag library; its message reads well after "Error: ".
class ID3Error : public std::runtime_error {
 public:
  explicit ID3Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace mdlID3
