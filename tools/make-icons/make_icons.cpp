// Writes the program's icon, drawn by the window's own artwork code, as the PNG files of an
// icon theme: OUTPUT_DIR/<n>x<n>/apps/NAME.png for each usual size. Run by the build.
//
//   make-icons OUTPUT_DIR NAME
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "window/artwork.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR NAME\n", argv[0]);
    return 2;
  }
  // The build may run without a display; painting into images needs none.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  QGuiApplication app(toolkitArgc, toolkitArgv);

  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (const int size : WindowParts::kIconSizes) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
    if (!QDir().mkpath(folder) || !WindowParts::MakeIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
