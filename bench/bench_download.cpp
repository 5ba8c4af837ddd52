// Whole-program benchmark: the real window (offscreen) downloads a song from a server on
// loopback, and curl fetches the same address to a file in the same run, once as it is and
// once followed by an fdatasync of its file: the floor of a job that leaves the song on the
// disk. Sizes 64, 16 and 512 MiB, so that the cost per MiB shows whether anything grows with
// the song. Servers: the stand-in site, and Debian's nginx when it is installed, an
// independent server that shows whether a figure is the stand-in's.
//
// The window's time runs from the save prompt's answer to the report's appearance: the
// transfer, the tag writes and the analysis of the saved file. With it: the longest time
// the window went without running its events in that span, and how much its peak memory
// grew. The stand-in and nginx run in processes of their own, so the figures of this
// process are the window's. Songs are saved in the temporary folder (TMPDIR, else /tmp); the
// file system there is printed, since a song saved on tmpfs or overlayfs gets its leading
// tag by a copy of the whole song.
//
// Usage: bench_download [MiB] [rounds]   (one size instead of the three; rounds default 3)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/job_clock.h"
#include "bench/private_nginx.h"
#include "platform/app_path.h"
#include "support/modal_helper.h"
#include "support/save_dialog_filler.h"
#include "tools/standin-site/standin_site.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string SongId(const std::string& server, int mebibytes) { return server + std::to_string(mebibytes); }

std::int32_t FramesFor(int mebibytes) {
  return static_cast<std::int32_t>(std::int64_t{mebibytes} * 1024 * 1024 / 418);
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when absent.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  return -1;
}

// Makes the peak resident memory start again from what is resident now, so that each size
// reports its own growth. False when the kernel does not allow it.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Starts the stand-in in a child process, serving the songs "s<MiB>" for every size, and,
// when `nginxBase` is not empty, the songs "n<MiB>" whose descriptors point at nginx, with
// the same bytes written into `nginxFolder`; returns its port (0 on failure).
int StartSite(const std::vector<int>& sizes, const std::string& nginxBase, const std::string& nginxFolder,
              pid_t& child) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  child = fork();
  if (child == 0) {
    close(fds[0]);
    StandinSite::Server server;
    StandinSite::Song song;
    song.artist = "Bench Artist";
    song.title = "Bench Title";
    song.dirs = {"d/"};
    for (const int mebibytes : sizes) {
      song.id = SongId("s", mebibytes);
      song.frames = FramesFor(mebibytes);
      server.AddSong(song);
      const std::string body = server.Mp3Body(song.id);  // built now, not during a download
      if (nginxBase.empty()) continue;
      const std::string file = SongId("n", mebibytes) + ".mp3";
      std::ofstream(nginxFolder + "/" + file, std::ios::binary) << body;
      StandinSite::Song there = song;
      there.id = SongId("n", mebibytes);
      there.descriptorBody = StandinSite::BuildDescriptor(there, nginxBase + file);
      server.AddSong(there);
    }
    song.id = "warmup";  // a small song for the first, unmeasured download
    song.frames = 10;
    server.AddSong(song);
    int port = server.Start() ? server.Port() : 0;
    if (write(fds[1], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) _exit(1);
    close(fds[1]);
    for (;;) pause();
  }
  close(fds[1]);
  int port = 0;
  if (read(fds[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) port = 0;
  close(fds[0]);
  return port;
}

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time this process has used so far, its threads included.
double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// curl's wall time fetching `url` to `out`, the processor time it used, and the time of the
// fdatasync of the file after it; false when curl failed.
bool RunCurl(const std::string& url, const std::string& out, double& seconds, double& cpuSeconds,
             double& flushSeconds) {
  std::vector<std::string> args = {"curl", "-s", "-o", out, url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto fetched = Clock::now();
  cpuSeconds = CpuSeconds(usage);
  const int fd = open(out.c_str(), O_WRONLY | O_CLOEXEC);
  const bool flushed = fd >= 0 && fdatasync(fd) == 0;
  if (fd >= 0) close(fd);
  seconds = std::chrono::duration<double>(fetched - start).count();
  flushSeconds = std::chrono::duration<double>(Clock::now() - fetched).count();
  return flushed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string FileSystemOf(const std::string& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs (the leading tag copies the song)";
    case 0x794C7630: return "overlayfs (the leading tag copies the song)";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
      return hex;
    }
  }
}

struct Figures {
  std::vector<double> window, curl, flushed;
  std::vector<double> windowCpu, curlCpu;  // processor time, less bound to the machine's load
  double longestGapMs = 0;
  std::string gapFrom, gapTo;  // the status line at the longest gap's start and end
  double growthMiB = 0;
  std::uintmax_t saved = 0, fetched = 0;
};

class Runner {
 public:
  Runner(frmMain& form, TestSupport::ModalBoxCloser& boxes, TestSupport::SaveDialogFiller& dialogs,
        std::string siteRoot, std::string saveTo)
      : form_(form),
        boxes_(boxes),
        dialogs_(dialogs),
        clock_([&form] { return form.lblStatus->text(); }),
        root_(std::move(siteRoot)),
        saveTo_(std::move(saveTo)) {}

  // One download by the window, unmeasured: what the window builds once (the save dialog,
  // the message box, the caches of fonts and icons) is not growth of a download.
  void WarmUp() {
    Download("warmup");
    std::filesystem::remove(saveTo_ + "/song.mp3");
  }

  // `rounds` of curl and of the window fetching the song `id` from `mp3Url`; false when a
  // download failed.
  bool Measure(const std::string& id, const std::string& mp3Url, int rounds, Figures& f) {
    const long residentBefore = StatusKiB("VmRSS");
    const bool reset = ResetPeakMemory();
    const long peakBefore = reset ? residentBefore : StatusKiB("VmHWM");
    for (int round = 0; round < rounds; ++round) {
      // Each run starts with nothing of the runs before waiting to be written back.
      sync();
      double curl = 0, curlCpu = 0, flush = 0;
      if (!RunCurl(mp3Url, saveTo_ + "/curl.mp3", curl, curlCpu, flush)) {
        std::fprintf(stderr, "bench_download: curl failed on %s\n", mp3Url.c_str());
        return false;
      }
      f.curl.push_back(curl);
      f.curlCpu.push_back(curlCpu);
      f.flushed.push_back(curl + flush);
      f.fetched = std::filesystem::file_size(saveTo_ + "/curl.mp3");
      std::filesystem::remove(saveTo_ + "/curl.mp3");

      sync();
      const double cpuBefore = OwnCpuSeconds();
      if (!Download(id)) return false;
      f.windowCpu.push_back(OwnCpuSeconds() - cpuBefore);
      f.window.push_back(clock_.Seconds());
      if (clock_.LongestGapMs() > f.longestGapMs) {
        f.longestGapMs = clock_.LongestGapMs();
        f.gapFrom = clock_.LongestGapFrom().toStdString();
        f.gapTo = clock_.LongestGapTo().toStdString();
      }
      f.saved = std::filesystem::file_size(saveTo_ + "/song.mp3");
      std::filesystem::remove(saveTo_ + "/song.mp3");
    }
    f.growthMiB = static_cast<double>(StatusKiB("VmHWM") - peakBefore) / 1024;
    return true;
  }

 private:
  bool Download(const std::string& id) {
    form_.txtURL->setPlainText(QString::fromStdString(root_ + "song.php?id=" + id));
    dialogs_.Type(saveTo_ + "/song");
    const std::size_t boxesBefore = boxes_.Count();
    form_.cmdDescarga->click();
    if (boxes_.Count() != boxesBefore + 1 || boxes_.Boxes().back().text.rfind("MP3 saved to your HD", 0) != 0 ||
        clock_.Seconds() < 0) {
      std::fprintf(stderr, "bench_download: the window did not report a saved song (%s)\n",
                   boxes_.Count() > boxesBefore ? boxes_.Boxes().back().text.c_str() : "no message");
      return false;
    }
    return true;
  }

  frmMain& form_;
  TestSupport::ModalBoxCloser& boxes_;
  TestSupport::SaveDialogFiller& dialogs_;
  Bench::JobClock clock_;
  std::string root_, saveTo_;
};

void Print(const char* server, int mebibytes, int rounds, const Figures& f) {
  const double window = Median(f.window), curl = Median(f.curl), flushed = Median(f.flushed);
  const double megabytes = static_cast<double>(f.fetched) / 1e6;
  std::printf("%s, %d MiB (%ju bytes; the window saved %ju with its tags), median of %d:\n", server, mebibytes,
              f.fetched, f.saved, rounds);
  std::printf("  window %.3f s (%.0f MB/s, %.2f ms per MiB), curl %.3f s (%.0f MB/s), ratio %.2f\n", window,
              megabytes / window, window * 1000 / mebibytes, curl, megabytes / curl, window / curl);
  std::printf("  processor time: window %.3f s (the whole click, locating and the save prompt included), "
              "curl %.3f s\n",
              Median(f.windowCpu), Median(f.curlCpu));
  std::printf("  flush: curl with fdatasync %.3f s, ratio %.2f (target <= 1.5)\n", flushed, window / flushed);
  std::printf("  memory growth %.1f MiB (target < 4), longest event gap %.1f ms (target < 50 when idle), "
              "from \"%s\" to \"%s\"\n",
              f.growthMiB, f.longestGapMs, f.gapFrom.c_str(), f.gapTo.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> sizes = argc > 1 ? std::vector<int>{std::atoi(argv[1])} : std::vector<int>{64, 16, 512};
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (sizes[0] <= 0) {
    std::fprintf(stderr, "usage: bench_download [MiB] [rounds]\n");
    return 2;
  }

  // nginx's worker runs as nobody when the benchmark runs as root: its folder must be open.
  QTemporaryDir nginxDir;
  std::filesystem::permissions(nginxDir.path().toStdString(), std::filesystem::perms(0755));
  Bench::PrivateNginx nginx(nginxDir.path().toStdString());
  std::string why;
  const bool withNginx = nginx.Start(why);
  if (!withNginx)
    std::printf("nginx: skipped (%s; apt-get install nginx-light to measure against it)\n", why.c_str());

  pid_t site = 0;
  const int port = StartSite(sizes, withNginx ? nginx.BaseUrl() : "", nginx.Folder(), site);
  if (port == 0) {
    std::fprintf(stderr, "bench_download: the stand-in did not start\n");
    return 1;
  }
  const std::string root = "http://127.0.0.1:" + std::to_string(port) + "/";

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QTemporaryDir appDir, saveDir;
  { std::ofstream(appDir.path().toStdString() + "/dirs.dat") << "d/\n"; }
  Platform::SetAppPathForTesting(appDir.path().toStdString());
  const std::string saveTo = saveDir.path().toStdString();
  std::printf("songs saved in %s, on %s\n", saveTo.c_str(), FileSystemOf(saveTo).c_str());

  frmMain form(root, "http://rip.example/");
  form.chkLaunch->setChecked(false);
  form.show();
  TestSupport::ModalBoxCloser boxes;
  TestSupport::SaveDialogFiller dialogs(boxes);
  QApplication::processEvents();
  Runner bench(form, boxes, dialogs, root, saveTo);
  bench.WarmUp();

  struct Server {
    const char* name;
    const char* prefix;
    std::string base;
  };
  std::vector<Server> servers = {{"stand-in", "s", root + "mp3/"}};
  if (withNginx) servers.push_back({"nginx", "n", nginx.BaseUrl()});
  int status = 0;
  for (const Server& server : servers) {
    for (const int mebibytes : sizes) {
      const std::string id = SongId(server.prefix, mebibytes);
      Figures figures;
      if (!bench.Measure(id, server.base + id + ".mp3", rounds, figures)) {
        status = 1;
        continue;
      }
      Print(server.name, mebibytes, rounds, figures);
    }
  }
  kill(site, SIGTERM);
  waitpid(site, nullptr, 0);
  return status;
}
