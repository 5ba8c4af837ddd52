#pragma once
// How far this process's resident memory rose above where it stood when the measurement
// started: the kernel's high-water mark, reset through /proc/self/clear_refs.
#include <cstdint>
#include <fstream>
#include <string>

namespace TestSupport {

// A "VmRSS:" / "VmHWM:" figure of /proc/self/status in bytes, or -1.
inline std::int64_t ProcStatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size())) * 1024;
  return -1;
}

class PeakMemoryGrowth {
 public:
  // Starts measuring; false when this system cannot reset the high-water mark.
  bool Start() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    start_ = ProcStatusBytes("VmRSS:");
    return clear.good() && start_ >= 0 && ProcStatusBytes("VmHWM:") <= start_ + kSlack;
  }
  // The highest resident size since Start, less the size at Start.
  std::int64_t Bytes() const { return ProcStatusBytes("VmHWM:") - start_; }

 private:
  static constexpr std::int64_t kSlack = 1 << 20;  // pages touched while reading the figure
  std::int64_t start_ = -1;
};

}  // namespace TestSupport
