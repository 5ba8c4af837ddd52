// Whole-program benchmark: the real window (offscreen) downloads a 64 MiB song from the
// stand-in site, and curl fetches the same address to a file, in the same run. Reports
// curl's speed (which shows whether the site bounds the figure), the ratio of wall times,
// and how much the window's peak memory grew while it downloaded. The window's time runs
// from the click to the report, save prompt and tagging included.
//
// The stand-in runs in a child process, so the figures of this process are the window's
// own. The peak memory is read after a first download of a small song, which builds the
// dialog and the message box once. Usage: bench_download [megabytes] [rounds]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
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

#include "platform/app_path.h"
#include "support/modal_helper.h"
#include "support/save_dialog_filler.h"
#include "tools/standin-site/standin_site.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Peak resident memory of this process so far, in KiB.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Starts the stand-in in a child process serving song "bench" of about `megabytes` MiB;
// returns its port (0 on failure).
int StartSite(int megabytes, pid_t& child) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  child = fork();
  if (child == 0) {
    close(fds[0]);
    StandinSite::Server server;
    StandinSite::Song song;
    song.id = "bench";
    song.artist = "Bench Artist";
    song.title = "Bench Title";
    song.dirs = {"d/"};
    song.frames = static_cast<std::int32_t>(std::int64_t{megabytes} * 1024 * 1024 / 418);
    server.AddSong(song);
    song.id = "warmup";  // a small song for the first, unmeasured download
    song.frames = 10;
    server.AddSong(song);
    server.Mp3Body("bench");  // built now, so that no download pays for building it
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

double RunCurl(const std::string& url, const std::string& out) {
  std::vector<std::string> args = {"curl", "-s", "-o", out, url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 64;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  pid_t site = 0;
  const int port = StartSite(megabytes, site);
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

  frmMain form(root, "http://rip.example/");
  form.chkLaunch->setChecked(false);
  form.show();
  TestSupport::ModalBoxCloser boxes;
  TestSupport::SaveDialogFiller dialogs(boxes);
  QApplication::processEvents();

  // One download first, so that what the window builds once (the save dialog, the message
  // box, the caches of fonts and icons) is not counted as growth of a download.
  form.txtURL->setPlainText(QString::fromStdString(root + "song.php?id=warmup"));
  dialogs.Type(saveTo + "/warmup");
  form.cmdDescarga->click();
  std::filesystem::remove(saveTo + "/warmup.mp3");
  form.txtURL->setPlainText(QString::fromStdString(root + "song.php?id=bench"));

  std::vector<double> ours, theirs;
  const long peakBefore = PeakKiB();
  std::uintmax_t saved = 0, fetched = 0;
  for (int round = 0; round < rounds; ++round) {
    const double curl = RunCurl(root + "mp3/bench.mp3", saveTo + "/curl.mp3");
    if (curl < 0) {
      std::fprintf(stderr, "bench_download: curl failed\n");
      return 1;
    }
    theirs.push_back(curl);
    fetched = std::filesystem::file_size(saveTo + "/curl.mp3");

    dialogs.Type(saveTo + "/song");
    const std::size_t boxesBefore = boxes.Count();
    const auto start = Clock::now();
    form.cmdDescarga->click();
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    saved = std::filesystem::file_size(saveTo + "/song.mp3");
    if (boxes.Count() != boxesBefore + 1 ||
        boxes.Boxes().back().text.rfind("MP3 saved to your HD", 0) != 0) {
      std::fprintf(stderr, "bench_download: the window did not report a saved song\n");
      return 1;
    }
  }
  const long peakAfter = PeakKiB();
  kill(site, SIGTERM);
  waitpid(site, nullptr, 0);

  const double ourMedian = Median(ours), curlMedian = Median(theirs);
  const double megabytesFetched = static_cast<double>(fetched) / 1e6;
  std::printf("song: %.1f MiB (curl saved %ju bytes, the window %ju bytes with its tags)\n",
              fetched / 1048576.0, fetched, saved);
  std::printf("curl -o from the stand-in: %.0f MB/s (the site must not bound it: >= 300)\n",
              megabytesFetched / curlMedian);
  std::printf("wall time, median of %d: window %.3f s (%.0f MB/s), curl %.3f s, ratio %.2f (target <= 2)\n",
              rounds, ourMedian, megabytesFetched / ourMedian, curlMedian, ourMedian / curlMedian);
  std::printf("peak memory of the window's process: %.1f MiB before, %.1f MiB after, growth %.1f "
              "MiB (target <= 4)\n",
              peakBefore / 1024.0, peakAfter / 1024.0, (peakAfter - peakBefore) / 1024.0);
  return 0;
}
