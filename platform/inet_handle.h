#pragma once
// The owner of one internet handle: closes it once, when told to or when it goes out of
// scope. Movable, never copied, so a handle has exactly one owner.

#include <utility>

#include "platform/inet.h"

namespace Platform {

class InetHandle {
 public:
  InetHandle() = default;
  explicit InetHandle(HINTERNET h) : h_(h) {}
  InetHandle(const InetHandle&) = delete;
  InetHandle& operator=(const InetHandle&) = delete;
  InetHandle(InetHandle&& other) noexcept : h_(std::exchange(other.h_, 0)) {}
  InetHandle& operator=(InetHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.h_, 0));
    return *this;
  }
  ~InetHandle() { Close(); }

  // Takes `h`, closing the handle held before.
  void Reset(HINTERNET h) {
    Close();
    h_ = h;
  }
  HINTERNET Get() const { return h_; }
  // Closes the handle if one is held; the owner holds none afterwards.
  void Close() {
    if (h_ != 0) InternetCloseHandle(std::exchange(h_, 0));
  }

 private:
  HINTERNET h_ = 0;
};

}  // namespace Platform
