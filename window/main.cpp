// Zorla Rip: saves songs of the Zorla site as tagged MP3 files. The program reads no
// command line and no settings; dirs.dat beside the executable is its only data.
#include <QApplication>

#include "window/artwork.h"
#include "window/frmMain.h"

int main(int /*argc*/, char** argv) {
  // Only the program's name reaches the toolkit: no option of the command line is read.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  QApplication::setApplicationName(QStringLiteral("ZorlaRip"));
  QApplication::setWindowIcon(WindowParts::MakeWindowIcon());
  frmMain form;
  form.show();
  return QApplication::exec();
}
