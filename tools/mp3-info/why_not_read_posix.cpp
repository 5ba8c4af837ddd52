// Why a path is no song to read, on POSIX systems: the open's or the status' own error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tools/mp3-info/scan.h"

namespace mp3info {

std::string WhyNotRead(const std::string& path) {
  // O_NONBLOCK: a named pipe must not hold the scan.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::generic_category().message(errno);
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  const int statError = errno;
  ::close(fd);
  if (!known) return std::generic_category().message(statError);
  if (S_ISDIR(status.st_mode)) return "is a folder: use -r";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return {};
}

}  // namespace mp3info
