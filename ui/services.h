// Everything the window asks of the user or the desktop outside its own
// controls: modal boxes, modal dialogs and the beeps. Production shows real
// boxes; tests hand the window a scripted stand-in.
#pragma once

#include <QString>

class QDialog;

namespace ui {

// A confirmation with the facts it rests on, shown under its question, and
// an offer the user may take or leave (a check box, ticked at first).
struct Question {
  QString text;
  QString facts;
  QString offer;  // none when empty
};
struct Answer {
  bool ok = false;
  bool offer_taken = false;
};

class Services {
 public:
  virtual ~Services() = default;

  // "Information" box with the information icon and OK.
  virtual void Information(const QString& text) = 0;
  // "Confirm" box with the question icon, OK (default) and Cancel (Esc);
  // true only for OK.
  virtual bool Confirm(const QString& text) = 0;
  // A question with the buttons "Да" (default) and "Нет" (Esc); true only for Да.
  virtual bool YesNo(const QString& text) = 0;
  // Confirm with facts and an offer; ok only for OK.
  virtual Answer Ask(const Question& question) = 0;
  // "Error" box with the stop icon and OK.
  virtual void Error(const QString& text) = 0;
  // Box captioned with the application title, no icon, OK; the informative
  // text, when not empty, stands under the text, and details are there to unfold.
  virtual void Plain(const QString& text, const QString& details = {},
                     const QString& informative = {}) = 0;
  // The standard error report: application title, error icon, OK; the
  // informative text, when not empty, stands under the message.
  virtual void ErrorReport(const QString& text, const QString& informative = {}) = 0;
  // Runs a dialog of the window modally and returns its result code.
  virtual int Exec(QDialog& dialog) = 0;
  // The system's default sound and its error sound.
  virtual void Beep() = 0;
  virtual void ErrorBeep() = 0;
};

// The application title: the caption of plain boxes and of the error report.
inline const QString kAppTitle = QStringLiteral("Конвертация HTML");

// The report's text: the message with a full stop added when its last
// character has a code above that of ".".
QString ErrorReportText(const QString& message);

}  // namespace ui
