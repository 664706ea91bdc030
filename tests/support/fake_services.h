// A scripted stand-in for the window's services: records every box and beep,
// answers confirmations and dialogs as the test says.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "ui/services.h"

namespace testing_support {

struct Shown {
  enum Kind {
    kInformation,
    kConfirm,
    kYesNo,
    kError,
    kPlain,
    kErrorReport,
    kBeep,
    kErrorBeep,
    kExec
  };
  Kind kind;
  QString text;          // the box's text, or the dialog's objectName for kExec
  QString details = {};  // or a question's facts, or a report's informative text
  QString offer = {};
  QString informative = {};  // a plain box's
};

class FakeServices : public ui::Services {
 public:
  // Answers for the next confirmations, in order; true means OK. When none is
  // queued, a confirmation is answered with Cancel.
  std::deque<bool> confirm_answers;
  // Whether the offers of the next questions are left ticked; when none is
  // queued, an offer is taken as shown (ticked).
  std::deque<bool> offer_answers;
  // Runs for each Exec in place of the modal loop and returns its result; when
  // none is queued, Exec returns 0 (rejected).
  std::deque<std::function<int(QDialog&)>> exec_answers;
  std::vector<Shown> log;

  void Information(const QString& text) override { log.push_back({Shown::kInformation, text}); }
  bool Confirm(const QString& text) override;
  // Answered from confirm_answers too; Нет when none is queued.
  bool YesNo(const QString& text) override;
  ui::Answer Ask(const ui::Question& question) override;
  void Error(const QString& text) override { log.push_back({Shown::kError, text}); }
  void Plain(const QString& text, const QString& details = {},
             const QString& informative = {}) override {
    log.push_back({Shown::kPlain, text, details, {}, informative});
  }
  void ErrorReport(const QString& text, const QString& informative = {}) override {
    log.push_back({Shown::kErrorReport, ui::ErrorReportText(text), informative});
  }
  int Exec(QDialog& dialog) override;
  void Beep() override { log.push_back({Shown::kBeep, {}}); }
  void ErrorBeep() override { log.push_back({Shown::kErrorBeep, {}}); }

  // The kinds of what was shown, in order.
  std::vector<Shown::Kind> Kinds() const;
  // How many entries of the given kind were shown.
  int Count(Shown::Kind kind) const;
};

}  // namespace testing_support
