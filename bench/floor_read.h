#pragma once
// The floor of reading a song's tags and audio properties: the system calls that no reader
// of the ID3v2 tag, the ID3v1 block and the first MPEG frame can do without. One open, fstat,
// the tag header, the tag, the first 4 KiB behind it, the last 128 bytes, one close; nothing
// decoded. A reader's time over this one's says what its decoding and extra reads cost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace benchfloor {

// Returns the count of bytes read, or -1 when the file cannot be opened.
inline long FloorRead(const std::string& path, std::vector<std::uint8_t>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  long total = 0;
  std::uint8_t header[10] = {};
  if (::fstat(fd, &st) == 0 && ::pread(fd, header, sizeof header, 0) == sizeof header) {
    total += sizeof header;
    std::size_t tag = 0;
    if (header[0] == 'I' && header[1] == 'D' && header[2] == '3')
      tag = (std::size_t{header[6]} << 21 | std::size_t{header[7]} << 14 | std::size_t{header[8]} << 7 | header[9]);
    buffer.resize(tag + 4096);
    if (tag > 0) total += ::pread(fd, buffer.data(), tag, 10);
    total += ::pread(fd, buffer.data() + tag, 4096, static_cast<off_t>(10 + tag));
    std::uint8_t v1[128];
    if (st.st_size >= 128) total += ::pread(fd, v1, sizeof v1, st.st_size - 128);
  }
  ::close(fd);
  return total;
}

}  // namespace benchfloor
