/*
 * Implements FileDescriptor on top of the FileSystem table it holds, so every system call goes
 * through that layer. Reads and writes pass through Fully, which calls the layer again after each
 * partial transfer and after each interruption, until the count is reached, a call moves nothing,
 * or a real error occurs. Truncate and FlushData retry interruptions through Retried, while OpenAt
 * and FlushFolder loop on their own. The transfer, truncate and flush methods check fd_ first, so
 * a descriptor that is not open returns -1 or false without calling the layer.
 */
#include "id3/io/file_descriptor.h"

#include "id3/io/file_flags.h"
#include "id3/io/file_system.h"

namespace mdlID3 {

namespace {

// The layers return EINTR without retrying, so every loop in this file checks for it itself.
bool Interrupted(const std::error_code& error) { return error == std::errc::interrupted; }

// Repeats `once(at, count, done, error)`, one call transferring up to count bytes at `at`
// with done bytes through, until n bytes, the end of the file (a read of 0) or an error
// other than an interruption. The count transferred, or -1 on an error.
template <class Byte, class Once>
std::int64_t Fully(Byte* buffer, std::size_t n, Once once) {
  std::size_t done = 0;
  while (done < n) {
    std::error_code error;
    // `done` lets positioned calls advance: ReadAt(100, buf, 10) whose first read brings 4 bytes
    // asks next for 6 bytes at 104.
    const std::int64_t got = once(buffer + done, n - done, done, error);
    if (got < 0) {
      if (Interrupted(error)) continue;
      // An error after some bytes have moved still yields -1, and the partial count is dropped.
      return -1;
    }
    // A zero count ends the loop; for a write this leaves done below n, which Write and WriteAt
    // report as false.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// Repeats a call that a signal interrupted; true when it succeeded.
template <class Call>
bool Retried(Call call) {
  std::error_code error;
  do {
    error = call();
  } while (Interrupted(error));
  return !error;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check, Close would shut the descriptor that Release is about to hand back to this
  // same object.
  if (this != &other) {
    Close();
    fs_ = other.fs_;
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor FileDescriptor::Open(const FileSystem& fs, const std::string& path, int flags, unsigned mode,
                                    std::error_code* error) {
  return OpenAt(fs, AT_FDCWD, path, flags, mode, error);
}

FileDescriptor FileDescriptor::OpenAt(const FileSystem& fs, int folder, const std::string& name, int flags,
                                      unsigned mode, std::error_code* error) {
  int fd;
  std::error_code failure;
  do {
    // Cleared on each try, so a successful retry does not leave the earlier EINTR in *error.
    failure.clear();
    fd = fs.open(folder, name.c_str(), flags, mode, failure);
  } while (fd < 0 && Interrupted(failure));
  if (error != nullptr) *error = failure;
  // A failed open still keeps fs with fd -1, so IsOpen is false and Close does nothing.
  return FileDescriptor(fd, fs);
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::Close() {
  // fd_ is -1 before the layer's close runs, so the destructor or a second Close cannot close the
  // same number again.
  const int fd = Release();
  // Never retried: the layer's close releases the descriptor whatever it reports.
  return fd < 0 || !fs_->close(fd);
}

std::int64_t FileDescriptor::Read(void* buffer, std::size_t n) const {
  if (fd_ < 0) return -1;
  return Fully(static_cast<char*>(buffer), n, [this](char* out, std::size_t count, std::size_t, std::error_code& error) {
    // Position -1 selects read(2) at the current offset, so the done count is not needed.
    return fs_->read(fd_, out, count, -1, error);
  });
}

std::int64_t FileDescriptor::ReadAt(std::int64_t position, void* buffer, std::size_t n) const {
  if (fd_ < 0 || position < 0) return -1;
  return Fully(static_cast<char*>(buffer), n,
               [this, position](char* out, std::size_t count, std::size_t done, std::error_code& error) {
                 return fs_->read(fd_, out, count, position + static_cast<std::int64_t>(done), error);
               });
}

bool FileDescriptor::Write(const void* buffer, std::size_t n) const {
  if (fd_ < 0) return false;
  return Fully(static_cast<const char*>(buffer), n,
               [this](const char* in, std::size_t count, std::size_t, std::error_code& error) {
                 return fs_->write(fd_, in, count, -1, error);
               }) == static_cast<std::int64_t>(n);
}

bool FileDescriptor::WriteAt(std::int64_t position, const void* buffer, std::size_t n) const {
  if (fd_ < 0 || position < 0) return false;
  return Fully(static_cast<const char*>(buffer), n,
               [this, position](const char* in, std::size_t count, std::size_t done, std::error_code& error) {
                 return fs_->write(fd_, in, count, position + static_cast<std::int64_t>(done), error);
               }) == static_cast<std::int64_t>(n);
}

bool FileDescriptor::Truncate(std::int64_t size) const {
  if (fd_ < 0 || size < 0) return false;
  return Retried([&] { return fs_->truncate(fd_, size); });
}

bool FileDescriptor::FlushData() const {
  // The check on fd_ comes first, so a descriptor that is not open never reaches the layer.
  return fd_ >= 0 && Retried([this] { return fs_->flushData(fd_); });
}

bool FileDescriptor::FlushFolder() const {
  if (fd_ < 0) return false;
  std::error_code error;
  do {
    error = fs_->flush(fd_);
  } while (Interrupted(error));
  return !error || error == std::errc::invalid_argument;
}

}  // namespace mdlID3
