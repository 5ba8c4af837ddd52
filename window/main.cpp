// Zorla Rip: saves songs of the Zorla site as tagged MP3 files. Its one argument, if any,
// is a song page address to put into the address box (a launcher or a file manager hands it
// one); it keeps no settings, and dirs.dat beside the executable is its only data.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "site_config.h"
#include "window/artwork.h"
#include "window/frmMain.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The toolkit ends the process with its own abort when it finds no window system; a user
// started from a terminal without one is told what to do instead. A platform named in
// QT_QPA_PLATFORM (offscreen, a Wayland or X11 choice) is the toolkit's to judge.
bool HasDisplay() { return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

// --help and --version answer before the toolkit starts, so that they work anywhere.
bool AnsweredHere(int argc, char** argv) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs("usage: zorlarip [URL]\n"
               "Opens the Zorla Rip window, with the song page address URL in its address box.\n"
               "\n"
               "  -h, --help  show this help\n"
               "  --version   show the version\n"
               "\n"
               "Without a display, zorlarip-get saves songs from a terminal.\n",
               stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zorlarip (Zorla Rip) %s\n", SiteConfig::kVersion);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredHere(argc, argv)) return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
  if (!HasDisplay()) {
    std::fputs("zorlarip: no display: start it in a desktop session, or use zorlarip-get in a terminal\n", stderr);
    return EXIT_FAILURE;
  }
  // Only the program's name reaches the toolkit: none of its options is taken from the
  // command line.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  QApplication::setApplicationName(QStringLiteral("ZorlaRip"));
  QApplication::setWindowIcon(WindowParts::MakeWindowIcon());
  frmMain form;
  form.TakeCommandLine(argc, argv);
  form.show();
  return QApplication::exec();
}
