// The view, browser and recode-for-view commands, the list's selection handler
// and its context items, driven with real keys, clicks and focus moves.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "tests/support/fake_services.h"
#include "tests/support/list_entries.h"
#include "tests/support/show_window.h"
#include "tests/support/stand_in_program.h"
#include "tests/support/temp_dir.h"
#include "textlib/cnv2.h"
#include "ui/cnv1.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::FakeServices;
using testing_support::Shown;
using testing_support::WriteFile;

// "Привет" in KOI8-R and in Windows-1251.
const std::string kKoiHello = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string kWinHello = "\xCF\xF0\xE8\xE2\xE5\xF2";

class ViewCommandsTest : public ::testing::Test {
 protected:
  ViewCommandsTest() : form(services, dir.path()) { testing_support::ShowActive(form); }

  // Writes a page into the test's folder and returns its path.
  std::string Page(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    return dir / name;
  }
  // Appends list entries as the program does, selecting nothing.
  void AddEntries(std::initializer_list<std::string> paths) {
    testing_support::ListPaths(form, paths);
  }
  void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint at = form.ListBox1->RowRect(row).center();
    QTest::mouseClick(form.ListBox1->viewport(), button, {}, at);
  }
  // A click below the last entry: the list takes the focus, the selection stays.
  void ClickListBlank() {
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      QPoint(5, form.ListBox1->viewport()->height() - 5));
  }
  // A right click through the window system, which follows the press with the
  // context menu event.
  void RightClickRow(int row) {
    const QPoint at = form.ListBox1->RowRect(row).center();
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {},
                      form.ListBox1->viewport()->mapTo(&form, at));
  }
  void ClickViewer() {
    QTest::mouseClick(form.Memo1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  }
  QString Viewer() const { return form.Memo1->toPlainText(); }
  QString Status() const { return form.Label1->text(); }
  // The six context items all in one state; returns it.
  bool ContextItemsShown() {
    const bool shown = form.Label2->isVisible();
    EXPECT_EQ(form.N10->menuAction()->isVisible(), shown);
    for (QAction* item :
         {form.N3, form.N4, form.N8, form.Win12511, form.ShowByContent, form.ClearList}) {
      EXPECT_EQ(item->isVisible(), shown) << item->objectName().toStdString();
    }
    return shown;
  }

  testing_support::TempDir dir;
  testing_support::StandInProgram opener;
  FakeServices services;
  TForm1 form;
};

// F4 shows the selected entry, whatever the auto-open option and wherever the
// focus is, while "СтрокаСписка" is hidden; with nothing selected it does nothing.
TEST_F(ViewCommandsTest, F4ShowsTheSelectedEntry) {
  const std::string a = Page("a.htm", "<p>a</p>");
  const std::string b = Page("b b.htm", "<p>b</p>");
  AddEntries({a, b});
  for (const bool auto_open : {false, true}) {
    form.CheckBox1->setChecked(auto_open);
    for (QWidget* focus : std::initializer_list<QWidget*>{form.ListBox1, form.Memo1}) {
      SCOPED_TRACE(testing::Message()
                   << "auto-open " << auto_open << " focus " << focus->objectName().toStdString());
      form.Memo1->clear();
      form.Label1->clear();
      form.ListBox1->setCurrentRow(-1);
      form.ListBox1->clearSelection();
      focus->setFocus(Qt::MouseFocusReason);
      ASSERT_FALSE(form.N10->menuAction()->isVisible());

      Press(Qt::Key_F4);
      EXPECT_TRUE(Viewer().isEmpty()) << "nothing selected";
      EXPECT_TRUE(Status().isEmpty());

      form.ListBox1->setCurrentRow(1);
      EXPECT_TRUE(Viewer().isEmpty()) << "a selection by the program opens nothing";
      Press(Qt::Key_F4);
      EXPECT_EQ(Viewer(), "<p>b</p>");
      EXPECT_EQ(Status().toStdString(), b);
      EXPECT_EQ(form.GroupBox1->title().toStdString(), b);
    }
  }
}

TEST_F(ViewCommandsTest, F4OnAMissingFileOrAFolderChangesNothing) {
  const std::string a = Page("a.htm", "<p>a</p>");
  AddEntries({a, dir / "gone.htm", dir.path()});
  form.ListBox1->setCurrentRow(0);
  Press(Qt::Key_F4);
  for (int row : {1, 2}) {
    form.ListBox1->setCurrentRow(row);
    Press(Qt::Key_F4);
    EXPECT_EQ(Viewer(), "<p>a</p>");
    EXPECT_EQ(Status().toStdString(), a);
  }
  EXPECT_TRUE(services.log.empty());
}

// The declaration still names KOI8-R after the first F2, so the second recodes
// again; F2 needs no selection; a Windows-1251 page is left alone.
TEST_F(ViewCommandsTest, F2RecodesAKoi8rTextEachTime) {
  form.CheckBox2->setChecked(false);
  const std::string head =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">\r\n";
  const std::string koi = Page("koi.htm", head + kKoiHello);
  const std::string win_text =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n" +
      kKoiHello;
  const std::string win = Page("win.htm", win_text);
  AddEntries({koi, win});
  form.ListBox1->setCurrentRow(0);
  Press(Qt::Key_F4);
  ASSERT_EQ(form.WorkingText(), head + kKoiHello);

  form.ListBox1->setCurrentRow(-1);
  form.ListBox1->clearSelection();
  Press(Qt::Key_F2);
  EXPECT_EQ(form.WorkingText(), head + kWinHello);
  EXPECT_TRUE(Viewer().endsWith("\nПривет"));
  Press(Qt::Key_F2);
  std::string twice = kWinHello;
  KoiToWinStr(twice);
  EXPECT_EQ(form.WorkingText(), head + twice);
  EXPECT_EQ(Status().toStdString(), koi) << "the status label stays";

  form.ListBox1->setCurrentRow(1);
  Press(Qt::Key_F4);
  Press(Qt::Key_F2);
  EXPECT_EQ(form.WorkingText(), win_text);
}

// With auto-open on, each entry the user selects with the mouse or the keys is
// shown; a selection the program makes runs nothing.
TEST_F(ViewCommandsTest, UserSelectionsOpenTheEntry) {
  std::vector<std::string> pages;
  for (const char* name : {"0.htm", "1.htm", "2.htm", "3.htm"}) {
    pages.push_back(Page(name, std::string("<p>") + name + "</p>"));
  }
  AddEntries({pages[0], pages[1], pages[2], pages[3]});
  const auto expect_shown = [&](int row, const char* how) {
    EXPECT_EQ(form.SelectedIndex(), row) << how;
    EXPECT_EQ(Viewer().toStdString(), "<p>" + std::to_string(row) + ".htm</p>") << how;
    EXPECT_EQ(Status().toStdString(), pages[row]) << how;
  };

  ClickViewer();
  Press(Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), form.ListBox1);
  EXPECT_TRUE(Viewer().isEmpty()) << "the focus alone selects nothing";
  Press(Qt::Key_Down);
  expect_shown(0, "first Down");
  ClickRow(2);
  expect_shown(2, "mouse");
  Press(Qt::Key_Up);
  expect_shown(1, "Up");
  Press(Qt::Key_End);
  expect_shown(3, "End");
  Press(Qt::Key_Home);
  expect_shown(0, "Home");
  Press(Qt::Key_PageDown);
  expect_shown(3, "PgDn");
  Press(Qt::Key_PageUp);
  expect_shown(0, "PgUp");

  form.ListBox1->setCurrentRow(2);
  EXPECT_EQ(Viewer(), "<p>0.htm</p>") << "a selection by the program";
  EXPECT_EQ(Status().toStdString(), pages[0]);
  form.ListBox1->RemoveAt(2);
  form.ListBox1->setCurrentRow(-1);
  EXPECT_EQ(Status().toStdString(), pages[0]);
}

TEST_F(ViewCommandsTest, UserSelectionEmptiesTheStatusLabelEvenWhenNothingOpens) {
  const std::string a = Page("a.htm", "<p>a</p>");
  const std::string b = Page("b.htm", "<p>b</p>");
  AddEntries({a, b, dir / "gone.htm"});
  ClickRow(0);
  ASSERT_EQ(Status().toStdString(), a);

  form.CheckBox1->setChecked(false);
  ClickRow(1);
  EXPECT_TRUE(Status().isEmpty()) << "auto-open off";
  EXPECT_EQ(Viewer(), "<p>a</p>");

  form.CheckBox1->setChecked(true);
  ClickRow(0);
  ASSERT_EQ(Status().toStdString(), a);
  Press(Qt::Key_End);
  EXPECT_EQ(form.SelectedIndex(), 2);
  EXPECT_TRUE(Status().isEmpty()) << "missing file";
  EXPECT_EQ(Viewer(), "<p>a</p>");
  EXPECT_EQ(form.GroupBox1->title().toStdString(), a);
  EXPECT_TRUE(services.log.empty());
}

// The items show when the list gets the focus from another control with an
// entry selected, or an entry is selected while it has the focus; they hide
// when the focus goes to another control.
TEST_F(ViewCommandsTest, ContextItemsFollowFocusMoves) {
  const std::string a = Page("a.htm", "<p>a</p>");
  AddEntries({a, Page("b.htm", "<p>b</p>")});
  form.CheckBox1->setChecked(false);

  ClickListBlank();
  EXPECT_FALSE(ContextItemsShown()) << "nothing selected";
  Press(Qt::Key_Down);
  EXPECT_FALSE(ContextItemsShown()) << "selected while the list has the focus";
  EXPECT_FALSE(form.ClearList->isVisible());
  ClickViewer();
  ASSERT_EQ(QApplication::focusWidget(), form.Memo1);
  EXPECT_FALSE(ContextItemsShown());
  ClickListBlank();
  EXPECT_TRUE(ContextItemsShown()) << "arrived with an entry selected";
  EXPECT_TRUE(form.ClearList->isVisible());
  EXPECT_TRUE(form.ShowByContent->isVisible());
  Press(Qt::Key_Down);
  EXPECT_TRUE(ContextItemsShown());
  Press(Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), form.ListBox1);
  EXPECT_FALSE(ContextItemsShown()) << "left with Tab";
  Press(Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), form.ListBox1);
  EXPECT_TRUE(ContextItemsShown()) << "back with Shift+Tab";
}

// A right click on the list gives it the focus, keeps its selection and opens
// the pop-up menu where the mouse is, with the items showing; closing the menu
// keeps them.
TEST_F(ViewCommandsTest, RightClickOnTheListOpensThePopUpWithItsItems) {
  AddEntries({Page("a.htm", "<p>a</p>"), Page("b.htm", "<p>b</p>")});
  form.CheckBox1->setChecked(false);
  ClickRow(0);
  ClickViewer();
  ASSERT_FALSE(ContextItemsShown());

  const QPoint at = form.ListBox1->RowRect(1).center();
  const QPoint click = form.ListBox1->viewport()->mapToGlobal(at);
  RightClickRow(1);
  ASSERT_TRUE(form.PopupMenu1->isVisible());
  EXPECT_EQ(form.PopupMenu1->pos(), click);
  EXPECT_EQ(form.SelectedIndex(), 1) << "the right button selects the entry under it";
  EXPECT_EQ(QApplication::focusWidget(), form.ListBox1);
  EXPECT_TRUE(ContextItemsShown());
  for (QAction* item : {form.N3, form.N8, form.Win12511, form.N4}) {
    EXPECT_FALSE(form.PopupMenu1->actionGeometry(item).isEmpty())
        << item->objectName().toStdString();
  }
  QTest::keyClick(form.PopupMenu1, Qt::Key_Escape);
  EXPECT_FALSE(form.PopupMenu1->isVisible());
  EXPECT_TRUE(ContextItemsShown()) << "the menu's closing is no loss of focus";

  // Below the entries nothing is selected, and the menu offers none of them.
  form.ListBox1->setCurrentRow(-1);
  form.ListBox1->clearSelection();
  ClickViewer();
  QTest::mouseClick(
      form.windowHandle(), Qt::RightButton, {},
      form.ListBox1->viewport()->mapTo(&form, QPoint(5, form.ListBox1->viewport()->height() - 5)));
  EXPECT_EQ(form.SelectedIndex(), -1);
  ASSERT_TRUE(form.PopupMenu1->isVisible());
  EXPECT_FALSE(ContextItemsShown());
  // No command at all: the separator is the only item shown.
  for (QAction* item : form.PopupMenu1->actions()) {
    EXPECT_TRUE(item->isSeparator() || !item->isVisible()) << item->objectName().toStdString();
  }
  QTest::keyClick(form.PopupMenu1, Qt::Key_Escape);
}

TEST_F(ViewCommandsTest, AModalBoxIsNoLossOfFocus) {
  AddEntries({Page("a.htm", "<p>a</p>")});
  ClickRow(0);
  ClickViewer();
  ClickListBlank();
  ASSERT_TRUE(ContextItemsShown());

  bool inspected = false;
  services.exec_answers.push_back([&](QDialog& box) {
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }));
      EXPECT_EQ(QApplication::activeModalWidget(), &box);
      EXPECT_NE(QApplication::focusWidget(), form.ListBox1);
      EXPECT_TRUE(ContextItemsShown()) << "while the box is up";
      inspected = true;
      box.reject();
    });
    return box.exec();
  });
  form.AboutItem->trigger();
  EXPECT_TRUE(inspected);
  // Offscreen there is no window manager to give the window back its activation.
  QApplication::setActiveWindow(&form);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_TRUE(ContextItemsShown()) << "after the box";
  EXPECT_EQ(QApplication::focusWidget(), form.ListBox1);
}

// Alt takes the keyboard to the menu bar, where "СтрокаСписка" must stay.
TEST_F(ViewCommandsTest, TheMenuBarsKeyboardModeIsNoLossOfFocus) {
  AddEntries({Page("a.htm", "<p>a</p>")});
  ClickRow(0);
  ClickViewer();
  ClickListBlank();
  ASSERT_TRUE(ContextItemsShown());
  QTest::keyClick(form.ListBox1, Qt::Key_Alt, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), form.MainMenu1);
  EXPECT_TRUE(ContextItemsShown());
  Press(Qt::Key_Escape);
  ASSERT_EQ(QApplication::focusWidget(), form.ListBox1);
  EXPECT_TRUE(ContextItemsShown());
}

// F3 and the pop-up item hand the selected path, unquoted behind "start ", to
// the launcher, which opens it with xdg-open as one argument.
TEST_F(ViewCommandsTest, BrowserCommandOpensTheSelectedEntry) {
  const std::string page = Page("my page;touch x;.htm", "<p>a</p>");
  AddEntries({page, dir / "gone.htm"});
  form.CheckBox1->setChecked(false);

  Press(Qt::Key_F3);
  EXPECT_FALSE(opener.HasRun()) << "nothing selected";

  ClickRow(0);
  ClickViewer();
  Press(Qt::Key_F3);
  auto run = opener.WaitForRun();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->args, std::vector<std::string>{page});

  RightClickRow(0);
  ASSERT_TRUE(form.PopupMenu1->isVisible());
  QTest::mouseClick(form.PopupMenu1, Qt::LeftButton, {},
                    form.PopupMenu1->actionGeometry(form.N8).center());
  run = opener.WaitForRun();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->args, std::vector<std::string>{page});
  EXPECT_TRUE(services.log.empty());
  EXPECT_EQ(Viewer(), "") << "the browser command shows nothing";
}

TEST_F(ViewCommandsTest, BrowserCommandReportsAFailedLaunch) {
  const std::string gone = dir / "gone page.htm";
  AddEntries({gone});
  form.CheckBox1->setChecked(false);
  ClickRow(0);
  Press(Qt::Key_F3);
  ASSERT_EQ(services.Kinds(), (std::vector<Shown::Kind>{Shown::kErrorBeep, Shown::kError}));
  EXPECT_EQ(services.log[1].text.toStdString(),
            "ОШИБКА ЗАПУСКА : start " + gone + "  (КодОшибки=2)");
  EXPECT_FALSE(opener.HasRun());
  EXPECT_EQ(form.SelectedIndex(), 0);
}

}  // namespace
