#pragma once
// The folder that holds the running executable.

#include <string>

namespace Platform {

// The folder of the running executable, UTF-8, without a trailing "/" (the root is "").
std::string AppPath();

// Makes AppPath() return `path` (a trailing "/" is dropped) until reset.
void SetAppPathForTesting(const std::string& path);
void ResetAppPathForTesting();

}  // namespace Platform
