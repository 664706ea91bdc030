/*
 * Answers from scripted queues and logs what was asked. Confirm does both for YesNo and Ask as
 * well, which then amend the entry it has just appended, so nothing may be logged in between.
 */
#include "tests/support/fake_services.h"

#include <QDialog>
#include <algorithm>

namespace testing_support {

bool FakeServices::Confirm(const QString& text) {
  log.push_back({Shown::kConfirm, text});
  if (confirm_answers.empty()) return false;
  const bool answer = confirm_answers.front();
  confirm_answers.pop_front();
  return answer;
}

bool FakeServices::YesNo(const QString& text) {
  const bool answer = Confirm(text);
  log.back().kind = Shown::kYesNo;
  return answer;
}

ui::Answer FakeServices::Ask(const ui::Question& question) {
  const bool ok = Confirm(question.text);
  log.back().details = question.facts;
  log.back().offer = question.offer;
  bool taken = !question.offer.isEmpty();
  // Only a question with an offer uses up an offer answer; others leave the queue as it is.
  if (taken && !offer_answers.empty()) {
    taken = offer_answers.front();
    offer_answers.pop_front();
  }
  return {ok, taken};
}

int FakeServices::Exec(QDialog& dialog) {
  log.push_back({Shown::kExec, dialog.objectName()});
  if (exec_answers.empty()) return 0;
  // Taken off the queue before it runs, so that an Exec nested inside the answer gets the next
  // one.
  auto answer = std::move(exec_answers.front());
  exec_answers.pop_front();
  return answer(dialog);
}

std::vector<Shown::Kind> FakeServices::Kinds() const {
  std::vector<Shown::Kind> kinds;
  for (const Shown& s : log) kinds.push_back(s.kind);
  return kinds;
}

int FakeServices::Count(Shown::Kind kind) const {
  return static_cast<int>(
      std::count_if(log.begin(), log.end(), [kind](const Shown& s) { return s.kind == kind; }));
}

}  // namespace testing_support
