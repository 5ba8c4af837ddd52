#pragma once
// A table of the program's file calls that is the system's, except at one call chosen by its
// number: there it fails the call with an error and goes on, or ends the process before it
// (a changing call). It counts the calls, so that a test learns how many there are to choose
// from. A plan comes as text, so that a command started by a test can take one from its
// environment:
//   "fail N ERRNO"  the Nth call of any kind fails with ERRNO
//   "kill N"        the process ends (status kEndedByFault) before the Nth changing call
//   "tear N"        the Nth write puts the first half of its bytes, and the process ends
//   "count PATH"    no fault; at the end "CALLS CHANGING WRITES" is written to PATH
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/file_calls.h"

namespace TestSupport {

inline constexpr int kEndedByFault = 86;

class FileCallFaults {
 public:
  explicit FileCallFaults(const std::string& plan) {
    std::istringstream in(plan);
    in >> mode_;
    if (mode_ == "count") {
      in >> countPath_;
    } else {
      in >> at_ >> error_;
    }
    const Platform::FileCalls& real = Platform::SystemFileCalls();
    calls_.open = [this, real](int folder, const char* path, int flags, unsigned mode) {
      // Creating is a change; opening what is there is not.
      if ((flags & O_CREAT) != 0) Changing();
      return Failed() ? -1 : real.open(folder, path, flags, mode);
    };
    calls_.read = [this, real](int fd, void* buffer, std::size_t n) {
      return Failed() ? ssize_t{-1} : real.read(fd, buffer, n);
    };
    calls_.write = [this, real](int fd, const void* buffer, std::size_t n) {
      Changing();
      if (mode_ == "tear" && ++writes_ == at_) {
        (void)real.write(fd, buffer, n / 2);
        std::_Exit(kEndedByFault);
      }
      if (mode_ == "count") ++writes_;
      return Failed() ? ssize_t{-1} : real.write(fd, buffer, n);
    };
    calls_.truncate = [this, real](int fd, off_t size) {
      Changing();
      return Failed() ? -1 : real.truncate(fd, size);
    };
    calls_.startWriteBack = [this, real](int fd) {
      if (!Failed()) real.startWriteBack(fd);
    };
    calls_.flushData = [this, real](int fd) { return Failed() ? -1 : real.flushData(fd); };
    calls_.flushFolder = [this, real](int fd) { return Failed() ? -1 : real.flushFolder(fd); };
    calls_.status = [this, real](int fd, struct stat& status) { return Failed() ? -1 : real.status(fd, status); };
    calls_.statusAt = [this, real](int folder, const char* name, struct stat& status) {
      return Failed() ? -1 : real.statusAt(folder, name, status);
    };
    calls_.getAttribute = [this, real](int fd, const char* name, void* value, std::size_t size) {
      return Failed() ? ssize_t{-1} : real.getAttribute(fd, name, value, size);
    };
    calls_.setAttribute = [this, real](int fd, const char* name, const void* value, std::size_t size) {
      Changing();
      return Failed() ? -1 : real.setAttribute(fd, name, value, size);
    };
    calls_.lock = [this, real](int fd) { return Failed() ? -1 : real.lock(fd); };
    calls_.rename = [this, real](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
      Changing();
      return Failed() ? -1 : real.rename(fromFolder, from, toFolder, to, flags);
    };
    calls_.link = [this, real](int fromFolder, const char* from, int toFolder, const char* to) {
      Changing();
      return Failed() ? -1 : real.link(fromFolder, from, toFolder, to);
    };
    calls_.unlink = [this, real](int folder, const char* name) {
      Changing();
      return Failed() ? -1 : real.unlink(folder, name);
    };
    // A close that fails has released the descriptor all the same, as the system's does.
    calls_.close = [this, real](int fd) {
      const int closed = real.close(fd);
      return Failed() ? -1 : closed;
    };
  }
  FileCallFaults(const FileCallFaults&) = delete;
  FileCallFaults& operator=(const FileCallFaults&) = delete;
  ~FileCallFaults() {
    if (mode_ != "count") return;
    if (std::FILE* out = std::fopen(countPath_.c_str(), "w")) {
      std::fprintf(out, "%ld %ld %ld\n", calls_count_, changing_, writes_);
      std::fclose(out);
    }
  }

  const Platform::FileCalls& Calls() const { return calls_; }

 private:
  void Changing() {
    ++changing_;
    if (mode_ == "kill" && changing_ == at_) std::_Exit(kEndedByFault);
  }
  bool Failed() {
    ++calls_count_;
    if (mode_ != "fail" || calls_count_ != at_) return false;
    errno = error_;
    return true;
  }

  std::string mode_;
  std::string countPath_;
  long at_ = 0;
  int error_ = EIO;
  long calls_count_ = 0;
  long changing_ = 0;
  long writes_ = 0;
  Platform::FileCalls calls_;
};

}  // namespace TestSupport
