#pragma once
// A file system for the tag library's operations that is the real one, except at one call
// chosen by its number: there it ends the process before the call, cuts a write after some
// bytes and ends the process, or fails the call with an error and goes on. It also counts
// the calls, so that a test learns how many there are to choose from.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "id3/io/file_flags.h"
#include "id3/io/file_system.h"

namespace seamtest {

// The exit status of a process the seam ended.
inline constexpr int kEndedBySeam = 86;

enum class Fault {
  None,
  Kill,  // end the process before the nth changing call
  Tear,  // let the nth write put `keep` bytes (fewer than it was asked) and end the process
  Fail,  // fail the nth call of any kind with `error`, and go on
};

// How many bytes a torn write keeps, by the length it was asked to write.
enum class Keep { First, Page, AllButOne };

struct Plan {
  Fault fault = Fault::None;
  long at = 0;  // 1-based number of the call of the kind the fault counts
  Keep keep = Keep::First;
  std::errc error = std::errc::io_error;
  // With Fail: count only the calls of this kind ("write", "flushData", ...).
  std::string only;
  // Refuses unnamed files, as a file system without them does: the named way is taken.
  bool noUnnamedFiles = false;
  // Called before each read with the count of reads before it.
  std::function<void(long)> beforeRead;
};

class FaultyFileSystem {
 public:
  explicit FaultyFileSystem(Plan plan) : plan_(std::move(plan)) {
    const mdlID3::FileSystem& real = mdlID3::SystemFileSystem();
    fs_.open = [this, real](int folder, const char* path, int flags, unsigned mode, std::error_code& error) {
      if (Failed("open", error)) return -1;
#ifdef O_TMPFILE  // a system without unnamed files has nothing to refuse
      if (plan_.noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return -1;
      }
#endif
      return real.open(folder, path, flags, mode, error);
    };
    fs_.read = [this, real](int fd, void* buffer, std::size_t n, std::int64_t position, std::error_code& error) {
      if (plan_.beforeRead) plan_.beforeRead(reads_);
      ++reads_;
      if (Failed("read", error)) return std::int64_t{-1};
      return real.read(fd, buffer, n, position, error);
    };
    fs_.write = [this, real](int fd, const void* buffer, std::size_t n, std::int64_t position,
                             std::error_code& error) {
      Changing();
      ++writes_;
      if (plan_.fault == Fault::Tear && writes_ == plan_.at) {
        const std::size_t keep = Kept(n);
        if (keep > 0) (void)real.write(fd, buffer, keep, position, error);
        std::_Exit(kEndedBySeam);
      }
      if (Failed("write", error)) return std::int64_t{-1};
      return real.write(fd, buffer, n, position, error);
    };
    fs_.truncate = [this, real](int fd, std::int64_t size) {
      Changing();
      return FailedOr("truncate", [&] { return real.truncate(fd, size); });
    };
    fs_.allocate = [this, real](int fd, int mode, std::int64_t position, std::int64_t length) {
      Changing();
      return FailedOr("allocate", [&] { return real.allocate(fd, mode, position, length); });
    };
    fs_.link = [this, real](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
      Changing();
      return FailedOr("link", [&] { return real.link(fromFolder, from, toFolder, to, flags); });
    };
    fs_.rename = [this, real](int fromFolder, const char* from, int toFolder, const char* to) {
      Changing();
      return FailedOr("rename", [&] { return real.rename(fromFolder, from, toFolder, to); });
    };
    fs_.unlink = [this, real](int folder, const char* name) {
      Changing();
      return FailedOr("unlink", [&] { return real.unlink(folder, name); });
    };
    fs_.flushData = [this, real](int fd) { return FailedOr("flushData", [&] { return real.flushData(fd); }); };
    fs_.flush = [this, real](int fd) { return FailedOr("flush", [&] { return real.flush(fd); }); };
    // A failed close has released the descriptor all the same, as the system's does.
    fs_.close = [this, real](int fd) {
      const std::error_code closed = real.close(fd);
      std::error_code error;
      return Failed("close", error) ? error : closed;
    };
    fs_.status = [this, real](int fd, mdlID3::FileStatus& status) {
      return FailedOr("status", [&] { return real.status(fd, status); });
    };
    fs_.statusAt = [this, real](int folder, const char* path, bool followLink, mdlID3::FileStatus& status) {
      return FailedOr("statusAt", [&] { return real.statusAt(folder, path, followLink, status); });
    };
    fs_.changeMode = [this, real](int fd, unsigned mode) {
      Changing();
      return FailedOr("changeMode", [&] { return real.changeMode(fd, mode); });
    };
    fs_.changeOwner = [this, real](int fd, std::uint32_t owner, std::uint32_t group) {
      Changing();
      return FailedOr("changeOwner", [&] { return real.changeOwner(fd, owner, group); });
    };
    fs_.endNonBlocking = [this, real](int fd) {
      return FailedOr("endNonBlocking", [&] { return real.endNonBlocking(fd); });
    };
    fs_.resolve = [this, real](const char* path, std::string& resolved) {
      return FailedOr("resolve", [&] { return real.resolve(path, resolved); });
    };
    fs_.volumeStatus = [this, real](int fd, mdlID3::VolumeStatus& status) {
      return FailedOr("volumeStatus", [&] { return real.volumeStatus(fd, status); });
    };
    fs_.listAttributes = [this, real](int fd, std::string& names) {
      return FailedOr("listAttributes", [&] { return real.listAttributes(fd, names); });
    };
    fs_.getAttribute = [this, real](int fd, const char* name, std::string& value) {
      return FailedOr("getAttribute", [&] { return real.getAttribute(fd, name, value); });
    };
    fs_.setAttribute = [this, real](int fd, const char* name, const std::string& value) {
      Changing();
      return FailedOr("setAttribute", [&] { return real.setAttribute(fd, name, value); });
    };
  }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  const mdlID3::FileSystem& Get() const { return fs_; }
  long calls() const { return calls_; }
  long changingCalls() const { return changing_; }
  long writes() const { return writes_; }
  // The kind of each call made, in order ("open", "read", "status", ...).
  const std::vector<std::string>& kinds() const { return kinds_; }
  // The kind of the call that was failed ("write", "flushData", ...), or empty.
  const std::string& failed() const { return failed_; }

 private:
  void Changing() {
    ++changing_;
    if (plan_.fault == Fault::Kill && changing_ == plan_.at) std::_Exit(kEndedBySeam);
  }

  bool Failed(const char* kind, std::error_code& error) {
    ++calls_;
    kinds_.emplace_back(kind);
    if (plan_.only == kind) ++ofKind_;
    const long counted = plan_.only.empty() ? calls_ : plan_.only == kind ? ofKind_ : 0;
    if (plan_.fault != Fault::Fail || counted != plan_.at) return false;
    failed_ = kind;
    error = std::make_error_code(plan_.error);
    return true;
  }

  template <class Call>
  std::error_code FailedOr(const char* kind, Call call) {
    std::error_code error;
    return Failed(kind, error) ? error : call();
  }

  std::size_t Kept(std::size_t n) const {
    if (n <= 1) return 0;
    switch (plan_.keep) {
      case Keep::First: return 1;
      case Keep::Page: return n > 4096 ? 4096 : n - 1;
      case Keep::AllButOne: return n - 1;
    }
    return 0;
  }

  Plan plan_;
  mdlID3::FileSystem fs_;
  long calls_ = 0, changing_ = 0, writes_ = 0, reads_ = 0, ofKind_ = 0;
  std::vector<std::string> kinds_;
  std::string failed_;
};

}  // namespace seamtest
