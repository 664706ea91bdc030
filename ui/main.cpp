// Start-up: the state folder, the application, the main window.
#include <QApplication>
#include <QTimer>

#include "platform/paths.h"
#include "platform/state_folder.h"
#include "ui/cnv1.h"
#include "ui/fit_screen.h"
#include "ui/program_icon.h"
#include "ui/qt_services.h"
#include "ui/qt_translation.h"

int main(int argc, char* argv[]) {
  const std::string state_dir =
      platform::StateFolder(platform::ProgramFolder(), TARVOLIN_INSTALL_MARKER);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarvolin"));
  QApplication::setDesktopFileName(QStringLiteral("tarvolin"));
  QApplication::setWindowIcon(ui::ProgramIcon());
  ui::InstallQtTranslation(app);

  ui::QtServices services;
  TForm1 form(services, state_dir);
  services.SetParent(&form);
  // Logging off or shutting down asks the same question as closing the window.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form] {
    bool can_close = true;
    form.Guard([&] { form.FormCloseQuery(can_close); });
  });
  form.showMaximized();
  // Without a window manager the window stays at its design size.
  QTimer::singleShot(500, &form, [&form] { ui::FillScreenUnlessMaximized(form); });
  return QApplication::exec();
}
