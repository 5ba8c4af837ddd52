#pragma once
// The one error type of the platform layers. Its message is a plain description that a user
// can read after "Error: ".

#include <stdexcept>
#include <string>

namespace Platform {

class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Platform
