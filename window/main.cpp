// Zorla Rip: saves songs of the Zorla site as tagged MP3 files. Its one argument, if any,
// is a song page address to put into the address box (a launcher or a file manager hands it
// one); it keeps no settings, and dirs.dat beside the executable is its only data.
#include <QApplication>

#include "window/artwork.h"
#include "window/frmMain.h"

int main(int argc, char** argv) {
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
