// The About box: its texts and layout, its modal results, where it opens, and
// the "?" item showing the real box.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "tests/support/temp_dir.h"
#include "ui/About.h"
#include "ui/cnv1.h"
#include "ui/qt_services.h"

namespace {

// Runs the box modally through the production services; once it is up, checks
// it with inspect and closes it with close. Returns the modal result.
template <typename Inspect, typename Close>
int RunBox(ui::Services& services, TAboutBox& box, Inspect inspect, Close close) {
  bool ran = false;
  // Queued before Exec, which blocks until the box closes, so the checks run inside the modal
  // loop. Queued after it, they would find the box already gone.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(QApplication::activeModalWidget(), &box);
    EXPECT_TRUE(box.isVisible());
    inspect();
    ran = true;
    close();
  });
  const int result = services.Exec(box);
  // Without this flag, a box that returned before the timer fired would pass with none of its
  // checks made.
  EXPECT_TRUE(ran);
  EXPECT_FALSE(box.isVisible()) << "closing only hides the box";
  return result;
}

TEST(AboutBox, ShowsItsTextsWhereTheyBelong) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), "About");
  EXPECT_EQ(box.size(), QSize(298, 234));
  // Equal limits leave no size to drag to.
  EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "a fixed dialog border";
  EXPECT_FALSE(box.windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);

  EXPECT_EQ(box.Panel1->geometry(), QRect(8, 8, 281, 185));
  EXPECT_EQ(box.ProgramIcon->geometry(), QRect(8, 8, 65, 57));
  EXPECT_TRUE(box.ProgramIcon->hasScaledContents());
  EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());

  struct Label {
    QLabel* label;
    QPoint at;
    QString text;
  };
  const Label labels[] = {
      {box.ProductName, {88, 16}, "Tarvolin"},
      {box.Version, {88, 40}, "Версия  1.00 от 18.12.1998"},
      {box.Copyright, {8, 80}, "© Разработчики проекта Tarvolin"},
      {box.Label1, {8, 104}, "Связь: трекер проекта Tarvolin"},
  };
  // Positions count from the corner of Panel1, which the parent check confirms. The width check
  // catches text cut by its own label, and the contentsRect check catches a label that runs past
  // the panel.
  for (const Label& l : labels) {
    EXPECT_EQ(l.label->parent(), box.Panel1) << l.text.toStdString();
    EXPECT_EQ(l.label->pos(), l.at) << l.text.toStdString();
    EXPECT_EQ(l.label->text(), l.text);
    EXPECT_FALSE(l.label->wordWrap());
    EXPECT_GE(l.label->width(), l.label->sizeHint().width()) << "sized to its text";
    EXPECT_TRUE(box.Panel1->contentsRect().contains(l.label->geometry()))
        << l.text.toStdString() << " is cut off by the panel's edge";
  }
  EXPECT_EQ(box.Comments->text(),
            "Конвертация HTML-документов по списку :  Windows-1251 <=> Koi8-r");
  EXPECT_EQ(box.Comments->geometry(), QRect(8, 136, 265, 41));
  EXPECT_TRUE(box.Comments->wordWrap());
  EXPECT_EQ(box.Comments->alignment(), Qt::AlignCenter);

  EXPECT_EQ(box.OKButton->parent(), &box);
  EXPECT_EQ(box.OKButton->text(), "OK");
  // Centred under the panel: (298 - 75) / 2 is 111.5, taken as 111. The panel ends at 8 + 185 =
  // 193, above the button's top at 204.
  EXPECT_EQ(box.OKButton->geometry(), QRect(111, 204, 75, 25));
  EXPECT_TRUE(box.OKButton->isDefault());
}

// One box serves all four closings, so this also shows that a closed box can be run again with a
// fresh result.
TEST(AboutBox, OkAndEnterGiveOneTheCloseBoxAndEscGiveTwo) {
  ui::QtServices services;
  TAboutBox box;
  const auto nothing = [] {};
  // The key goes to the box, not to the button, so the default button has to take it.
  EXPECT_EQ(RunBox(services, box, nothing, [&] { QTest::keyClick(&box, Qt::Key_Return); }), 1);
  EXPECT_EQ(
      RunBox(services, box, nothing, [&] { QTest::mouseClick(box.OKButton, Qt::LeftButton); }), 1);
  EXPECT_EQ(RunBox(services, box, nothing, [&] { box.close(); }), 2);
  EXPECT_EQ(RunBox(services, box, nothing, [&] { QTest::keyClick(&box, Qt::Key_Escape); }), 2);
}

// "?" shows the one About box modally: centred on the screen the first time,
// where the user left it the next time.
TEST(AboutBox, QuestionMarkShowsItCentredFirstThenWhereItWasLeft) {
  testing_support::TempDir dir;
  ui::QtServices services;
  TForm1 form(services, dir.path());
  services.SetParent(&form);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TAboutBox& box = *form.AboutBox;
  EXPECT_FALSE(box.isVisible()) << "created hidden";

  // A spot near the corner, so that a second centring could not be mistaken for it.
  const QPoint moved_to(17, 23);
  bool first = false;
  // ASSERT_EQ leaves only this lambda, not the test. The flag is set past it and checked after
  // trigger, so a timer that never got that far is noticed.
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    const QPoint centre = form.screen()->availableGeometry().center();
    // Compares the centres with the window frame included. The slack of 2 allows one pixel each
    // way, as halves are lost when odd sizes are centred.
    EXPECT_LE((box.frameGeometry().center() - centre).manhattanLength(), 2);
    box.move(moved_to);
    first = true;
    QTest::keyClick(&box, Qt::Key_Return);
  });
  // The action runs the box modally, so trigger returns only after the timer above has closed it.
  form.findChild<QAction*>("AboutItem")->trigger();
  EXPECT_TRUE(first);
  EXPECT_FALSE(box.isVisible());

  bool second = false;
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    // The box was hidden in between, and showing it again must not centre it anew.
    EXPECT_EQ(box.pos(), moved_to);
    second = true;
    box.close();
  });
  form.findChild<QAction*>("AboutItem")->trigger();
  EXPECT_TRUE(second);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(form.AboutBox, &box) << "the same box both times";
}

}  // namespace
