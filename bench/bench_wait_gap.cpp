// How long the window goes without its events while the internet client waits: a read
// waits on a server that holds the rest of the body back for two seconds, and the wait hook
// notes when it is called and when it returns. Prints the longest and the mean gap from the
// wait's start or the hook's return to the next call, against the 100 ms the client
// promises. Usage: bench_wait_gap [stall milliseconds] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/inet.h"
#include "tools/standin-site/standin_site.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int stallMs = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  StandinSite::Server site;
  if (!site.Start()) {
    std::fprintf(stderr, "bench_wait_gap: the stand-in did not start\n");
    return 1;
  }
  StandinSite::Fault stall;
  stall.slowChunkBytes = 1000;
  stall.slowDelayMs = stallMs;
  site.SetFile("/stall.bin", std::string(2000, 'x'));
  site.SetFault("/stall.bin", stall);

  const Platform::HINTERNET session =
      Platform::InternetOpen("bench", Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
  std::vector<double> gaps;
  Clock::time_point last;
  Platform::SetInternetWaitHook([&] {
    gaps.push_back(Ms(Clock::now() - last));
    // A window's events take their own time; the gap is counted from their end.
    last = Clock::now();
  });
  double waited = 0;
  for (int round = 0; round < rounds; ++round) {
    const Platform::HINTERNET h = Platform::InternetOpenUrl(session, site.BaseUrl() + "stall.bin", "", 0, 0);
    char buffer[2048];
    std::int32_t n = 0;
    if (h == 0 || !Platform::InternetReadFile(h, buffer, sizeof buffer, n) || n != 1000) {
      std::fprintf(stderr, "bench_wait_gap: the first piece did not arrive\n");
      return 1;
    }
    const auto start = Clock::now();
    last = start;
    // This read waits out the stall.
    if (!Platform::InternetReadFile(h, buffer, sizeof buffer, n) || n <= 0) {
      std::fprintf(stderr, "bench_wait_gap: the second piece did not arrive\n");
      return 1;
    }
    waited += Ms(Clock::now() - start);
    Platform::InternetCloseHandle(h);
  }
  Platform::SetInternetWaitHook(nullptr);
  Platform::InternetCloseHandle(session);
  if (gaps.empty()) {
    std::fprintf(stderr, "bench_wait_gap: the hook never ran\n");
    return 1;
  }
  double sum = 0;
  for (double g : gaps) sum += g;
  std::printf("stall %d ms x %d rounds (%.0f ms waited): hook ran %zu times; gap from the wait's start or "
              "the hook's return to its next call: longest %.1f ms, mean %.1f ms (promise: %d ms)\n",
              stallMs, rounds, waited, gaps.size(), *std::max_element(gaps.begin(), gaps.end()),
              sum / static_cast<double>(gaps.size()), Platform::kWaitSliceMs);
  return 0;
}
