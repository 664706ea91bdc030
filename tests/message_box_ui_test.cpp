// The real boxes of the production services, inspected live from a timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "ui/open_dialog.h"
#include "ui/qt_services.h"
#include "ui/qt_translation.h"

namespace {

using ui::BoxKind;

// What a live box must show. List buttons in alphabetical order, because InspectLiveBox sorts the
// captions it finds before comparing them. The default text is the message the tests pass in, so
// only a box that alters its message needs its own.
struct Expected {
  BoxKind kind;
  const char* caption;
  QMessageBox::Icon icon;
  QStringList buttons;
  QString text = QStringLiteral("текст");
};

// Opens the box of the kind through QtServices, checks it once it is up, and
// closes it with the given key; returns what the services call returned.
template <typename Call>
void InspectLiveBox(const Expected& want, Qt::Key close_key, Call call) {
  bool inspected = false;
  // The services call blocks until its box closes, so the check has to be queued before it. The
  // zero timer then fires inside the box's own event loop, while the box is the active modal
  // widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed assertion here leaves only the lambda, so inspected stays false and the check after
    // call() fails as well.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(want.caption));
    EXPECT_EQ(box->icon(), want.icon);
    EXPECT_EQ(box->text(), want.text);
    QStringList captions;
    for (auto* b : box->buttons()) captions << b->text();
    captions.sort();
    EXPECT_EQ(captions, want.buttons);
    EXPECT_EQ(box->defaultButton()->text(), "OK");
    // Only a box with two buttons has a Cancel apart from OK for Esc to press.
    if (want.buttons.size() == 2) {
      EXPECT_EQ(box->escapeButton()->text(), "Cancel");
    }
    // Wide enough for the caption, with room for the title bar's icon and buttons.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100)
        << want.caption;
    inspected = true;
    // Comes last, since the key closes the box and lets call() return.
    QTest::keyClick(box, close_key);
  });
  call();
  // Without this, a call that showed no box would pass with nothing checked.
  EXPECT_TRUE(inspected);
}

TEST(MessageBoxes, EachKindHasItsCaptionIconAndButtons) {
  ui::QtServices services;
  const Expected info{BoxKind::kInformation, "Information", QMessageBox::Information, {"OK"}};
  const Expected confirm{BoxKind::kConfirm, "Confirm", QMessageBox::Question, {"Cancel", "OK"}};
  const Expected error{BoxKind::kError, "Error", QMessageBox::Critical, {"OK"}};
  const Expected plain{BoxKind::kPlain, "Конвертация HTML", QMessageBox::NoIcon, {"OK"}};
  // The message goes in as "текст" and ends in a letter, so the box shows "текст.".
  const Expected report{
      BoxKind::kErrorReport, "Конвертация HTML", QMessageBox::Critical, {"OK"}, "текст."};

  InspectLiveBox(info, Qt::Key_Return, [&] { services.Information("текст"); });
  InspectLiveBox(error, Qt::Key_Escape, [&] { services.Error("текст"); });
  InspectLiveBox(plain, Qt::Key_Return, [&] { services.Plain("текст"); });
  InspectLiveBox(report, Qt::Key_Return, [&] { services.ErrorReport("текст"); });

  // Each answer differs from the value held before it: false turns true on Enter, then true turns
  // false on Esc, so neither check can pass on a stale value.
  bool answer = false;
  InspectLiveBox(confirm, Qt::Key_Return, [&] { answer = services.Confirm("текст"); });
  EXPECT_TRUE(answer) << "Enter presses the default button OK";
  InspectLiveBox(confirm, Qt::Key_Escape, [&] { answer = services.Confirm("текст"); });
  EXPECT_FALSE(answer) << "Esc answers Cancel";
}

// Qt's own texts come in Russian; the boxes keep the captions and buttons they set.
TEST(MessageBoxes, QtsOwnTextsAreRussianTheBoxesKeepTheirs) {
  // Installed before the dialog and the menu are built, so that they are created with the Russian
  // texts.
  ASSERT_TRUE(ui::InstallQtTranslation(*QCoreApplication::instance()));
  const QRegularExpression cyrillic(QStringLiteral("[А-Яа-я]"));
  const std::unique_ptr<QFileDialog> dialog = ui::MakeOpenDialog(nullptr);
  EXPECT_TRUE(dialog->findChild<QLabel*>("fileNameLabel")->text().contains(cyrillic));
  QLineEdit edit;
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  // Guards front(), which must not be called on an empty list.
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_TRUE(menu->actions().front()->text().contains(cyrillic));

  ui::QtServices services;
  const Expected confirm{BoxKind::kConfirm, "Confirm", QMessageBox::Question, {"Cancel", "OK"}};
  // The exact comparison with "OK" and "Cancel" would fail if the translation reached these
  // buttons.
  InspectLiveBox(confirm, Qt::Key_Escape, [&] { services.Confirm("текст"); });
  const Expected plain{BoxKind::kPlain, "Конвертация HTML", QMessageBox::NoIcon, {"OK"}};
  InspectLiveBox(plain, Qt::Key_Return, [&] { services.Plain("текст"); });
}

TEST(MessageBoxes, ErrorReportAddsAFullStopAfterALetterOrDigit) {
  EXPECT_EQ(ui::ErrorReportText("Stream write error"), "Stream write error.");
  // The last character is the digit 1, which takes a full stop just as a letter does.
  EXPECT_EQ(ui::ErrorReportText("Cannot create file /a/b1"), "Cannot create file /a/b1.");
  EXPECT_EQ(ui::ErrorReportText("done."), "done.");
  EXPECT_EQ(ui::ErrorReportText("done!"), "done!");
  // An empty text has no last character to judge and stays empty.
  EXPECT_EQ(ui::ErrorReportText(""), "");
}

}  // namespace
