// The real boxes of the production services, inspected live from a timer.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/qt_services.h"

namespace {

using ui::BoxKind;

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
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(want.caption));
    EXPECT_EQ(box->icon(), want.icon);
    EXPECT_EQ(box->text(), want.text);
    QStringList captions;
    for (auto* b : box->buttons()) captions << b->text();
    captions.sort();
    EXPECT_EQ(captions, want.buttons);
    EXPECT_EQ(box->defaultButton()->text(), "OK");
    if (want.buttons.size() == 2) EXPECT_EQ(box->escapeButton()->text(), "Cancel");
    inspected = true;
    QTest::keyClick(box, close_key);
  });
  call();
  EXPECT_TRUE(inspected);
}

TEST(MessageBoxes, EachKindLooksAsTheConventionsSay) {
  ui::QtServices services;
  const Expected info{BoxKind::kInformation, "Information", QMessageBox::Information, {"OK"}};
  const Expected confirm{BoxKind::kConfirm, "Confirm", QMessageBox::Question, {"Cancel", "OK"}};
  const Expected error{BoxKind::kError, "Error", QMessageBox::Critical, {"OK"}};
  const Expected plain{BoxKind::kPlain, "Конвертация HTML", QMessageBox::NoIcon, {"OK"}};
  const Expected report{
      BoxKind::kErrorReport, "Конвертация HTML", QMessageBox::Critical, {"OK"}, "текст."};

  InspectLiveBox(info, Qt::Key_Return, [&] { services.Information("текст"); });
  InspectLiveBox(error, Qt::Key_Escape, [&] { services.Error("текст"); });
  InspectLiveBox(plain, Qt::Key_Return, [&] { services.Plain("текст"); });
  InspectLiveBox(report, Qt::Key_Return, [&] { services.ErrorReport("текст"); });

  bool answer = false;
  InspectLiveBox(confirm, Qt::Key_Return, [&] { answer = services.Confirm("текст"); });
  EXPECT_TRUE(answer) << "Enter presses the default button OK";
  InspectLiveBox(confirm, Qt::Key_Escape, [&] { answer = services.Confirm("текст"); });
  EXPECT_FALSE(answer) << "Esc answers Cancel";
}

TEST(MessageBoxes, ErrorReportAddsAFullStopAfterALetterOrDigit) {
  EXPECT_EQ(ui::ErrorReportText("Stream write error"), "Stream write error.");
  EXPECT_EQ(ui::ErrorReportText("Cannot create file /a/b1"), "Cannot create file /a/b1.");
  EXPECT_EQ(ui::ErrorReportText("done."), "done.");
  EXPECT_EQ(ui::ErrorReportText("done!"), "done!");
  EXPECT_EQ(ui::ErrorReportText(""), "");
}

}  // namespace
