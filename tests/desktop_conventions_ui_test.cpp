// What a desktop user expects of the window: the list's menus can empty it, files named at start
// are listed, long paths keep their file names in sight, the status speaks Russian, and a document
// opener that fails says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>

#include "tests/support/list_entries.h"
#include "tests/support/stand_in_program.h"
#include "tests/support/window_fixture.h"

namespace {

using testing_support::Shown;
using testing_support::WriteFile;

// Drives the window with simulated clicks and keys and checks what it then shows. The base fixture
// supplies the form, a temporary folder and services that log dialogs and beeps. Page writes a
// file into that folder and returns its path, which a test then puts on the list through ListPaths
// or ListNamedFiles. Rows are chosen by right click or the Down key, so the window's own handlers
// fill the viewer, the title and the encoding label.
class DesktopConventionsTest : public testing_support::WindowFixture {
 protected:
  void RightClickRow(int row) {
    // visualItemRect answers in viewport coordinates, but the click is sent to the top-level
    // window, so the point is mapped to the form below. Going through the window lets Qt deliver
    // the event itself, which is how a right click comes to open a context menu.
    const QPoint at = form.ListBox1->visualItemRect(form.ListBox1->item(row)).center();
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {},
                      form.ListBox1->viewport()->mapTo(&form, at));
  }
  std::string Page(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    return dir / name;
  }
};

TEST_F(DesktopConventionsTest, ClearListEmptiesTheListAndTheViewer) {
  const std::string a = Page("a.htm", "<p>a</p>\r\n");
  testing_support::ListPaths(form, {a, a});
  // The menu has to be open before the next click, which is aimed at the place of ClearList inside
  // it.
  RightClickRow(0);
  QTest::mouseClick(form.PopupMenu1, Qt::LeftButton, {},
                    form.PopupMenu1->actionGeometry(form.ClearList).center());
  EXPECT_EQ(form.ListBox1->count(), 0);
  EXPECT_EQ(form.Memo1->toPlainText(), "");
  // This is the title when no file is shown; otherwise it is the path of the file.
  EXPECT_EQ(form.GroupBox1->title(), "Текст");
  EXPECT_EQ(form.Label1->text(), "");
  EXPECT_EQ(form.EncodingLabel->text(), "");
}

TEST_F(DesktopConventionsTest, FilesNamedAtStartAreListedAndTheFirstShown) {
  const std::string kept = Page("kept.htm", "<p>kept</p>\r\n");
  testing_support::ListPaths(form, {kept});
  ASSERT_EQ(::mkdir((dir / "site").c_str(), 0755), 0);
  const std::string named = Page("named.htm", "<p>named</p>\r\n");
  Page("site/one.htm", "<p>1</p>\r\n");
  Page("site/notes.txt", "not a page\r\n");
  // Covers three kinds of argument: a file is listed, a folder gives its pages but not notes.txt,
  // and a path that does not exist adds no row.
  form.ListNamedFiles({named, dir / "site", dir / "missing.htm"});
  EXPECT_EQ(testing_support::ListedPaths(form),
            (std::vector<std::string>{kept, named, dir / "site/one.htm"}));
  // The new files go after the kept one, which holds index 0, so the first of them is at 1.
  EXPECT_EQ(form.SelectedIndex(), 1);
  EXPECT_EQ(form.GroupBox1->title(), QString::fromStdString(named));
}

TEST_F(DesktopConventionsTest, ALongPathIsElidedInTheMiddleAndWhole) {
  std::string deep = dir.path();
  for (int i = 0; i < 6; ++i) {
    // Six steps of 28 characters, slash included, add 168 to the path. mkdir makes one level at a
    // time, so each folder is created before the next is named.
    deep += "a-rather-long-folder-name-" + std::to_string(i) + "/";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  const std::string page = deep + "the-file-name.htm";
  WriteFile(page, "<p>x</p>\r\n");
  testing_support::ListPaths(form, {page});
  // Lets the pending layout and paint events run, so that the scroll bar and the viewport width
  // read below are settled.
  QApplication::processEvents();
  // Nothing scrolls sideways: each entry is painted as wide as the view, with
  // its text elided in the middle to fit.
  EXPECT_FALSE(form.ListBox1->horizontalScrollBar()->isVisible());
  EXPECT_EQ(form.ListBox1->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(form.ListBox1->textElideMode(), Qt::ElideMiddle);
  const QString whole = form.ListBox1->item(0)->text();
  const QFontMetrics& metrics = form.ListBox1->fontMetrics();
  const int view = form.ListBox1->viewport()->width();
  // At the list's width and at others, down to less than the name needs.
  const int name = metrics.horizontalAdvance("the-file-name.htm");
  // At name + 40 pixels there is room for little besides the file name, and at exactly name just
  // for the name without its slash.
  for (const int width : {view, 3000, name + 40, name}) {
    const QString shown = ui::ElidedPath(whole, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << width;
    // Accepts the elided path ending in the full file name, the bare name, or the whole path if
    // the width can hold it.
    EXPECT_TRUE(shown.endsWith("/the-file-name.htm") || shown == "the-file-name.htm" ||
                (width >= metrics.horizontalAdvance(whole) && shown == whole))
        << shown.toStdString() << " in " << width;
  }
  // At the list's width the beginning of the path survives as well, so the cut is in the middle
  // and not at the front.
  EXPECT_TRUE(
      ui::ElidedPath(whole, metrics, view).startsWith(QString::fromStdString(dir.path()).left(4)));
  // Too narrow even for the file name, which is then itself cut in the middle around an ellipsis,
  // U+2026.
  const QString tiny = ui::ElidedPath(whole, metrics, metrics.horizontalAdvance("the-file"));
  EXPECT_TRUE(tiny.startsWith("th") && tiny.contains(QChar(0x2026)) && tiny.endsWith("tm"))
      << tiny.toStdString();
  EXPECT_EQ(form.ListBox1->item(0)->toolTip(), QString::fromStdString(page));
}

TEST_F(DesktopConventionsTest, TheEncodingPanelSpeaksRussian) {
  const std::string ascii = Page("ascii.htm", "<p>plain</p>\r\n");
  // C0 and C1 never occur in valid UTF-8, and two letters are too few to choose among the
  // eight-bit encodings.
  const std::string unknown = Page("unknown.htm", "<p>\xC0\xC1</p>\r\n");
  testing_support::ListPaths(form, {ascii, unknown});
  form.ListBox1->setFocus();
  // With no current row, the first Down goes to row 0, the ASCII page; the second reaches the
  // unknown one.
  QTest::keyClick(form.ListBox1, Qt::Key_Down);
  EXPECT_EQ(form.EncodingLabel->text(),
            "Кодировка: не объявлена, по содержимому: только латиница (ASCII)");
  QTest::keyClick(form.ListBox1, Qt::Key_Down);
  EXPECT_EQ(form.EncodingLabel->text(), "Кодировка: не объявлена, по содержимому: не определяется");
}

// xdg-open with no program for the document exits 3 after it has started; the
// window then says so, with the reason.
TEST_F(DesktopConventionsTest, AnOpenerThatFailsAfterStartingIsReported) {
  testing_support::StandInProgram opener;
  opener.ExitWith(3);
  const std::string page = Page("page.htm", "<p>a</p>\r\n");
  testing_support::ListPaths(form, {page});
  form.CheckBox1->setChecked(false);
  form.ListBox1->setFocus();
  QTest::keyClick(form.ListBox1, Qt::Key_Down);
  QTest::keyClick(form.ListBox1, Qt::Key_F3);
  ASSERT_TRUE(opener.WaitForRun().has_value());
  // The exit code arrives only after the start has succeeded, so the test keeps the event loop
  // turning for up to ten seconds until the dialog is logged.
  QTRY_COMPARE_WITH_TIMEOUT(services.Count(Shown::kError), 1, 10000);
  EXPECT_EQ(services.Kinds(), (std::vector<Shown::Kind>{Shown::kErrorBeep, Shown::kError}));
  // Entry 0 of the log is the beep, so the error text is in entry 1.
  EXPECT_EQ(services.log[1].text,
            QString::fromStdString("ОШИБКА ЗАПУСКА : start " + page +
                                   "\nxdg-open завершилась с кодом 3: не найдена программа, "
                                   "которая открывает файлы этого типа (не задан браузер по "
                                   "умолчанию)"));
}

}  // namespace
