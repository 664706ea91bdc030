// Start-up: the program folder, the application, the main window.
#include <QApplication>

#include "platform/paths.h"
#include "ui/cnv1.h"
#include "ui/program_icon.h"
#include "ui/qt_services.h"

int main(int argc, char* argv[]) {
  const std::string app_dir = platform::ProgramFolder();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarvolin"));
  QApplication::setWindowIcon(ui::ProgramIcon());

  ui::QtServices services;
  TForm1 form(services, app_dir);
  services.SetParent(&form);
  form.showMaximized();
  return QApplication::exec();
}
