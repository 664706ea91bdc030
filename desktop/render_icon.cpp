// Writes the program's icon as PNG files into an icon theme folder, so that the
// installed desktop entry shows the picture the window draws:
//   tarvolin-render-icon <theme folder> <size>...
// writes <theme folder>/<size>x<size>/apps/tarvolin.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "ui/program_icon.h"

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const QStringList args = QGuiApplication::arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: tarvolin-render-icon <theme folder> <size>...\n");
    return 2;
  }
  for (qsizetype i = 2; i < args.size(); ++i) {
    bool ok = false;
    const int size = args[i].toInt(&ok);
    if (!ok || size <= 0) {
      std::fprintf(stderr, "not a size: %s\n", qPrintable(args[i]));
      return 2;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
    const QString file = folder + QStringLiteral("/tarvolin.png");
    if (!QDir().mkpath(folder) || !ui::ProgramIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
