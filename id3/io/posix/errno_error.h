#pragma once
// Internal to the tag library: a POSIX call's failure as the file layers of Linux and of
// the portable POSIX layer give it, errno in the generic category.
#include <cerrno>
#include <system_error>

namespace mdlID3 {

inline std::error_code LastError() { return {errno, std::generic_category()}; }

// The error of a call that returns 0 on success and -1 with errno set on failure.
inline std::error_code Checked(int result) { return result == 0 ? std::error_code() : LastError(); }

}  // namespace mdlID3
