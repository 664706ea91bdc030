/*
 * Routes two kinds of launch failure to the same services: those reported through the
 * LaunchReporter overrides, and exit statuses that arrive through the exit watcher. The watcher
 * composes the text where it is called, then queues the beep and the box to receiver_, which
 * belongs to the thread that built this object. Both hooks are global, so several instances must
 * be destroyed in the reverse order of their creation for the right reporter to come back.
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
  // By the shell's convention a status above 128 is 128 plus a signal number: 139 gives signal 11.
  // This is tested first, so it also holds for xdg-open.
  const QString reason = status > 128 ? QStringLiteral("прервана сигналом %1").arg(status - 128)
                         : program == "xdg-open"
                             ? OpenerReason(status)
                             : QStringLiteral("программа завершилась с ошибкой");
  return QStringLiteral("ОШИБКА ЗАПУСКА : %1\n%2 завершилась с кодом %3: %4")
      .arg(DisplayPath(command_line), DisplayPath(program))
      .arg(status)
      .arg(reason);
}

LaunchReports::LaunchReports(Services& services)
    : services_(services),
      previous_(textlib::SetLaunchReporter(this)),
      receiver_(std::make_unique<QObject>()) {
  QObject* receiver = receiver_.get();
  platform::SetExitWatcher(
      [this, receiver](const std::string& command_line, const std::string& program, int status) {
        const QString text = ExitFailureText(command_line, program, status);
        // The text is captured by value because the call returns before the lambda runs. With
        // receiver as the context, calls still queued when it is destroyed are dropped.
        QMetaObject::invokeMethod(
            receiver,
            [this, text] {
              ErrorBeep();
              services_.Error(text);
            },
            Qt::QueuedConnection);
      });
}

LaunchReports::~LaunchReports() {
  // The destructor's body runs before the members go, so the watcher is removed while receiver_
  // still exists.
  platform::SetExitWatcher({});
  textlib::SetLaunchReporter(previous_);
}

void LaunchReports::ErrorBeep() {
  services_.ErrorBeep();
}

void LaunchReports::ErrorBox(const std::string& text) {
  services_.Error(DisplayPath(text));
}

}  // namespace ui
