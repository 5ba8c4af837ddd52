#include "download/leading_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace modMain {
namespace {

// Closes a file descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool StartsWithID3v2(const std::string& path) {
  char head[3] = {};
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return in.Get() >= 0 && ::read(in.Get(), head, 3) == 3 && head[0] == 'I' && head[1] == 'D' &&
         head[2] == '3';
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Appends the whole of `from` to the end of `to`.
bool AppendFile(const std::string& from, int to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0 || ::lseek(to, 0, SEEK_END) < 0) return false;
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.Get(), block.data(), block.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, block.data(), static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

bool PrependID3v2Tag(const std::string& path, const mdlID3::ID3Tag& tag) {
  if (StartsWithID3v2(path)) return mdlID3::WriteID3v2Tag(path, tag, 0, false, true);

  struct stat original {};
  if (::stat(path.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) return false;
  std::string temp = path + ".XXXXXX";
  Fd out(::mkstemp(temp.data()));
  if (out.Get() < 0) return false;
  // The new file is the tag (written by the tag library into the empty file) and the song.
  const bool written = mdlID3::WriteID3v2Tag(temp, tag, 0, false, true) &&
                       AppendFile(path, out.Get()) &&
                       ::fchmod(out.Get(), original.st_mode & 07777) == 0 &&
                       ::fsync(out.Get()) == 0 && out.Close();
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace modMain
