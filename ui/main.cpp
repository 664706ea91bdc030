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
#include "ui/start_args.h"
#include "ui/win1251_codec.h"

#include <algorithm>
#include <cstdio>

namespace {

std::vector<std::string> ArgsOf(int argc, char* argv[]) {
  return {argv + std::min(argc, 1), argv + argc};
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before any window: a terminal without a display can ask too.
  if (const auto early = ui::ParseStartArgs(ArgsOf(argc, argv));
      early.action == ui::StartArgs::Action::kHelp ||
      early.action == ui::StartArgs::Action::kVersion) {
    const bool help = early.action == ui::StartArgs::Action::kHelp;
    std::fputs((help ? ui::HelpText() : ui::VersionText()).c_str(), stdout);
    return 0;
  }
  std::string state_problem;
  const std::string state_dir =
      platform::StateFolder(platform::ProgramFolder(), TARVOLIN_INSTALL_MARKER, &state_problem);
  QApplication app(argc, argv);
  // Qt has taken its own options out of argv; the rest are ours, as bytes.
  const ui::StartArgs args = ui::ParseStartArgs(ArgsOf(argc, argv));
  if (args.action == ui::StartArgs::Action::kError) {
    std::fprintf(stderr, "tarvolin: неизвестный параметр %s\n%s", args.unknown.c_str(),
                 "Справка: tarvolin --help\n");
    return 2;
  }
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
  if (!state_problem.empty()) {
    services.Information(QStringLiteral("Состояние хранится не в папке программы (") +
                         ui::DisplayPath(state_problem) + QStringLiteral("), а в ") +
                         ui::DisplayPath(state_dir));
  }
  // Any question about the files named comes over the window.
  form.ListNamedFiles(args.paths);
  // Without a window manager the window stays at its design size.
  QTimer::singleShot(500, &form, [&form] { ui::FillScreenUnlessMaximized(form); });
  return QApplication::exec();
}
