/*
 * Shows a beep and an error box for a program that failed to start or ended with a failure status.
 * A failed start is reported straight from the launcher's callback in RunCommand. A later exit
 * comes through the watcher set in the constructor, which queues the box to the receiver's thread.
 */
#include "ui/launch_reports.h"

#include "platform/launcher.h"
#include "ui/win1251_codec.h"

namespace ui {
namespace {

// What xdg-open's exit statuses mean, as its manual gives them.
QString OpenerReason(int status) {
  switch (status) {
    case 1:
      return QStringLiteral("ошибка в командной строке");
    case 2:
      return QStringLiteral("файл не найден");
    case 3:
      return QStringLiteral(
          "не найдена программа, которая открывает файлы этого типа (не задан браузер по "
          "умолчанию)");
    case 4:
      return QStringLiteral("программа не смогла открыть файл");
    default:
      return QStringLiteral("программа открытия завершилась с ошибкой");
  }
}

}  // namespace

QString ExitFailureText(const std::string& command_line, const std::string& program, int status) {
  // A status above 128 is read as 128 plus a signal number, so 137 gives signal 9; this test comes
  // first and holds for xdg-open as well.
  const QString reason = status > 128 ? QStringLiteral("прервана сигналом %1").arg(status - 128)
                         : program == "xdg-open"
                             ? OpenerReason(status)
                             : QStringLiteral("программа завершилась с ошибкой");
  return QStringLiteral("ОШИБКА ЗАПУСКА : %1\n%2 завершилась с кодом %3: %4")
      .arg(DisplayPath(command_line), DisplayPath(program))
      .arg(status)
      .arg(reason);
}

std::string LaunchFailureText(const std::string& command_line, int code) {
  return "ОШИБКА ЗАПУСКА : " + command_line + "  (КодОшибки=" + std::to_string(code).substr(0, 8) +
         ")";
}

LaunchReports::LaunchReports(Services& services)
    : services_(services), receiver_(std::make_unique<QObject>()) {
  QObject* receiver = receiver_.get();
  platform::SetExitWatcher(
      [this, receiver](const std::string& command_line, const std::string& program, int status) {
        // The text is built now and captured by value, because the queued call runs after these
        // references may be gone.
        const QString text = ExitFailureText(command_line, program, status);
        // The receiver is the call's context: Qt discards calls still queued for it once it is
        // destroyed, so they do not reach a LaunchReports that is gone.
        QMetaObject::invokeMethod(
            receiver,
            [this, text] {
              services_.ErrorBeep();
              services_.Error(text);
            },
            Qt::QueuedConnection);
      });
}

LaunchReports::~LaunchReports() {
  // The watcher holds this and the bare receiver pointer, so it is taken away before the members
  // are destroyed.
  platform::SetExitWatcher({});
}

bool LaunchReports::RunCommand(bool ShowError, const std::string& CmdLine, std::uint16_t CmdShow) {
  return platform::RunCommand(ShowError, CmdLine, CmdShow,
                              [this](const std::string& command_line, int code) {
                                services_.ErrorBeep();
                                services_.Error(DisplayPath(LaunchFailureText(command_line, code)));
                              });
}

}  // namespace ui
