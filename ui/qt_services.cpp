/*
 * Shows the window's questions and reports as modal message boxes. MakeMessageBox builds each box;
 * its callers add details, a check box or other captions, run it and compare the clicked button
 * with the default one. Each box has a default and an Esc button, so closing it counts as a
 * definite answer.
 */
#include "ui/qt_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QPushButton>

namespace ui {
namespace {

// Room on a title bar beside its caption: the icon and the window's buttons.
constexpr int kTitleBarRoom = 160;

}  // namespace

// Compares character codes: a message ending in a letter or digit gains the stop, one ending in
// ".", ")" or "!" stays as it is. An empty one has no last character to look at and stays empty.
QString ErrorReportText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

std::unique_ptr<QMessageBox> MakeMessageBox(BoxKind kind, const QString& text, QWidget* parent,
                                            const QString& informative) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setText(text);
  // Set before the spacer below: the box lays its grid out anew for it.
  if (!informative.isEmpty()) box->setInformativeText(informative);
  // Left to itself, Qt guesses the format and would take a text with tags in it for markup.
  box->setTextFormat(Qt::PlainText);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  switch (kind) {
    case BoxKind::kInformation:
      box->setWindowTitle(QStringLiteral("Information"));
      box->setIcon(QMessageBox::Information);
      break;
    case BoxKind::kConfirm: {
      box->setWindowTitle(QStringLiteral("Confirm"));
      box->setIcon(QMessageBox::Question);
      QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
      // Replaces OK as the Esc button set above: Esc or closing the box must not confirm.
      box->setEscapeButton(cancel);
      break;
    }
    case BoxKind::kError:
      box->setWindowTitle(QStringLiteral("Error"));
      box->setIcon(QMessageBox::Critical);
      break;
    case BoxKind::kPlain:
      box->setWindowTitle(kAppTitle);
      box->setIcon(QMessageBox::NoIcon);
      break;
    case BoxKind::kErrorReport:
      box->setWindowTitle(kAppTitle);
      box->setIcon(QMessageBox::Critical);
      break;
  }
  // A box narrower than its caption would show it cut: a spacer across the
  // box's grid holds it wide enough for the caption and the title bar's buttons.
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  // Needs the caption chosen by the switch: one 120 pixels wide asks for 120 + 160 = 280.
  const int width = box->fontMetrics().horizontalAdvance(box->windowTitle()) + kTitleBarRoom;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                grid->rowCount(), 0, 1, grid->columnCount());
  return box;
}

// Gives 1 for the default button and 2 otherwise. A box with OK alone gives 1 even when closed by
// Esc, as OK is its Esc button too.
int QtServices::Show(BoxKind kind, const QString& text, const QString& details,
                     const QString& informative) {
  auto box = MakeMessageBox(kind, text, parent_, informative);
  if (!details.isEmpty()) box->setDetailedText(details);
  box->exec();
  return box->clickedButton() == box->defaultButton() ? 1 : 2;
}

void QtServices::Information(const QString& text) {
  Show(BoxKind::kInformation, text);
}
bool QtServices::Confirm(const QString& text) {
  return Show(BoxKind::kConfirm, text) == 1;
}
// Only the captions differ from Confirm; the buttons keep their roles, so Esc still means no.
bool QtServices::YesNo(const QString& text) {
  auto box = MakeMessageBox(BoxKind::kConfirm, text, parent_);
  // The confirmation's own buttons, renamed: the question is one of yes or no.
  box->defaultButton()->setText(QStringLiteral("Да"));
  box->escapeButton()->setText(QStringLiteral("Нет"));
  box->exec();
  return box->clickedButton() == box->defaultButton();
}
Answer QtServices::Ask(const Question& question) {
  auto box = MakeMessageBox(BoxKind::kConfirm, question.text, parent_, question.facts);
  if (!question.offer.isEmpty()) {
    auto* offer = new QCheckBox(question.offer);
    offer->setChecked(true);
    box->setCheckBox(offer);
  }
  box->exec();
  // The tick is reported whichever button was pressed, so offer_taken can be true while ok is
  // false: look at ok first. Without an offer there is no check box, and it stays false.
  return {box->clickedButton() == box->defaultButton(),
          box->checkBox() != nullptr && box->checkBox()->isChecked()};
}
void QtServices::Error(const QString& text) {
  Show(BoxKind::kError, text);
}
void QtServices::Plain(const QString& text, const QString& details, const QString& informative) {
  Show(BoxKind::kPlain, text, details, informative);
}
void QtServices::ErrorReport(const QString& text, const QString& informative) {
  auto box = MakeMessageBox(BoxKind::kErrorReport, ErrorReportText(text), parent_, informative);
  box->exec();
}
int QtServices::Exec(QDialog& dialog) {
  return dialog.exec();
}
void QtServices::Beep() {
  QApplication::beep();
}
void QtServices::ErrorBeep() {
  QApplication::beep();
}

}  // namespace ui
