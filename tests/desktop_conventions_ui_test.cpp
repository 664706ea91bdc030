// What a desktop user expects of the window: the list's menus can empty it, files named at start
// are listed, long paths keep their file names in sight, the status speaks Russian, and a document
// opener that fails says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/drag_splitter.h"
#include "tests/support/list_entries.h"
#include "tests/support/stand_in_program.h"
#include "tests/support/window_fixture.h"
#include "ui/manual.h"

namespace {

using testing_support::Shown;
using testing_support::WriteFile;

class DesktopConventionsTest : public testing_support::WindowFixture {
 protected:
  void RightClickRow(int row) {
    const QPoint at = form.ListBox1->RowRect(row).center();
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
  // The list's items show when it gets the focus with an entry selected.
  form.ListBox1->setCurrentRow(0);
  form.ListBox1->setFocus();
  RightClickRow(0);
  QTest::mouseClick(form.PopupMenu1, Qt::LeftButton, {},
                    form.PopupMenu1->actionGeometry(form.ClearList).center());
  EXPECT_EQ(form.ListBox1->count(), 0);
  EXPECT_EQ(form.Memo1->toPlainText(), "");
  EXPECT_EQ(form.GroupBox1->title(), "Текст");
  EXPECT_EQ(form.Label1->text(), "");
  EXPECT_EQ(form.EncodingLabel->text(), "");
}

// Files named at start are the list; joined to a restored list only when the
// user answers Да, and the question counts the restored pages, not entries.
TEST_F(DesktopConventionsTest, FilesNamedAtStartFormTheListUnlessJoined) {
  const std::string kept = Page("kept.htm", "<p>kept</p>\r\n");
  ASSERT_EQ(::mkdir((dir / "site").c_str(), 0755), 0);
  const std::string named = Page("named.htm", "<p>named</p>\r\n");
  Page("site/one.htm", "<p>1</p>\r\n");
  Page("site/notes.txt", "not a page\r\n");
  const std::vector<std::string> pages = {named, dir / "site/one.htm"};
  for (const bool join : {true, false}) {
    services.log.clear();
    testing_support::ListPaths(form, {kept, kept});
    services.confirm_answers.push_back(join);
    form.ListNamedFiles({named, dir / "site"});
    ASSERT_EQ(services.Kinds(), std::vector<Shown::Kind>{Shown::kYesNo}) << join;
    EXPECT_EQ(services.log[0].text, "Добавить к списку из 1 страниц?");
    std::vector<std::string> want = pages;
    if (join) want.insert(want.begin(), {kept, kept});
    EXPECT_EQ(testing_support::ListedPaths(form), want) << join;
    EXPECT_EQ(form.SelectedIndex(), join ? 2 : 0);
    EXPECT_EQ(form.GroupBox1->title(), QString::fromStdString(named));
    form.ListBox1->RemoveAll();
  }
  // With nothing restored there is nothing to ask.
  services.log.clear();
  form.ListNamedFiles({named});
  EXPECT_TRUE(services.log.empty());
  EXPECT_EQ(testing_support::ListedPaths(form), std::vector<std::string>{named});
}

// A relative name is listed (and so stored) from the root; a name of nothing
// is reported, and the names that are pages still form the list.
TEST_F(DesktopConventionsTest, NamedFilesAreListedFromTheRootAndMissingOnesReported) {
  const std::string named = Page("named.htm", "<p>named</p>\r\n");
  char* was = ::get_current_dir_name();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  form.ListNamedFiles({"named.htm", "./missing.htm"});
  ASSERT_EQ(::chdir(was), 0);
  std::free(was);
  EXPECT_EQ(testing_support::ListedPaths(form), std::vector<std::string>{named});
  ASSERT_EQ(services.Kinds(), std::vector<Shown::Kind>{Shown::kError});
  EXPECT_EQ(services.log[0].text,
            QString::fromStdString("Не найден файл : \"" + (dir / "missing.htm") + "\""));
  form.close();
  EXPECT_EQ(testing_support::ReadFile(dir / "~LFiles.txt"), named + "\r\n");
}

TEST_F(DesktopConventionsTest, ALongPathIsElidedInTheMiddleAndWhole) {
  std::string deep = dir.path();
  for (int i = 0; i < 6; ++i) {
    deep += "a-rather-long-folder-name-" + std::to_string(i) + "/";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  const std::string page = deep + "the-file-name.htm";
  WriteFile(page, "<p>x</p>\r\n");
  testing_support::ListPaths(form, {page});
  QApplication::processEvents();
  // Nothing scrolls sideways: each entry is painted as wide as the view, with
  // its text elided in the middle to fit.
  EXPECT_FALSE(form.ListBox1->horizontalScrollBar()->isVisible());
  EXPECT_EQ(form.ListBox1->horizontalScrollBar()->maximum(), 0);
  const QString whole = testing_support::Entry(form.ListBox1, 0).text();
  const QFontMetrics& metrics = form.ListBox1->fontMetrics();
  const int view = form.ListBox1->viewport()->width();
  // At the list's width and at others, down to less than the name needs.
  const int name = metrics.horizontalAdvance("the-file-name.htm");
  for (const int width : {view, 3000, name + 40, name}) {
    const QString shown = ui::ElidedPath(whole, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << width;
    EXPECT_TRUE(shown.endsWith("/the-file-name.htm") || shown == "the-file-name.htm" ||
                (width >= metrics.horizontalAdvance(whole) && shown == whole))
        << shown.toStdString() << " in " << width;
  }
  EXPECT_TRUE(
      ui::ElidedPath(whole, metrics, view).startsWith(QString::fromStdString(dir.path()).left(4)));
  const QString tiny = ui::ElidedPath(whole, metrics, metrics.horizontalAdvance("the-file"));
  EXPECT_TRUE(tiny.startsWith("th") && tiny.contains(QChar(0x2026)) && tiny.endsWith("tm"))
      << tiny.toStdString();
  EXPECT_EQ(testing_support::Entry(form.ListBox1, 0).toolTip(), QString::fromStdString(page));
}

// In a narrow list the folder gives way first: the file name stays whole, as
// painted, a mark beside it or not.
TEST_F(DesktopConventionsTest, ANarrowListKeepsTheFileNameWhole) {
  std::string deep = dir.path();
  for (const char* folder : {"mix", "mix", "mix", "mix"}) {
    deep += std::string(folder) + "/";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  const std::string page = deep + "01020000.html";
  WriteFile(page, "<p>x</p>\r\n");
  const std::string marked = deep + "01020001.html";
  // Windows-1251 text declaring KOI8-R: an entry with a mark.
  WriteFile(marked,
            "<meta charset=koi8-r><p>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! "
            "\xDD\xF2\xEE \xF2\xE5\xEA\xF1\xF2 \xED\xE0 \xF0\xF3\xF1\xF1\xEA\xEE\xEC.</p>\r\n");
  testing_support::ListPaths(form, {page, marked});
  form.resize(1600, 900);
  auto* splitter = form.findChild<QSplitter*>("ListSplitter");
  QApplication::processEvents();
  testing_support::DragSplitter(*splitter, 200);
  QTRY_VERIFY(!testing_support::Entry(form.ListBox1, 1).icon().isNull());
  QApplication::processEvents();
  ASSERT_LE(form.GroupBox2->width(), 210);
  for (const auto& [row, name] : {std::pair{0, "/01020000.html"}, std::pair{1, "/01020001.html"}}) {
    const QString shown = form.ListBox1->ShownText(row);
    EXPECT_TRUE(shown.endsWith(name)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(form.ListBox1->fontMetrics().horizontalAdvance(shown),
              form.ListBox1->viewport()->width());
  }
  EXPECT_EQ(form.ListBox1->textElideMode(), Qt::ElideNone) << "nothing elides it again";
}

// The rightmost dark pixel of a row as painted, or -1.
int TextEnd(const QImage& image, const QRect& row) {
  for (int x = row.right(); x >= row.left(); --x) {
    for (int y = row.top(); y <= row.bottom(); ++y) {
      if (qGray(image.pixel(x, y)) < 128) return x;
    }
  }
  return -1;
}

// Names of one width end in one column whether a mark stands beside them or
// not: a mark's room is kept on every entry.
TEST_F(DesktopConventionsTest, MarkedAndUnmarkedNamesLineUp) {
  const std::string plain = Page("01020000.html", "<p>x</p>\r\n");
  const std::string marked =
      Page("01020001.html",
           "<meta charset=koi8-r><p>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! "
           "\xDD\xF2\xEE \xF2\xE5\xEA\xF1\xF2 \xED\xE0 \xF0\xF3\xF1\xF1\xEA\xEE\xEC.</p>\r\n");
  testing_support::ListPaths(form, {plain, marked});
  form.resize(1600, 900);
  QTRY_VERIFY(!testing_support::Entry(form.ListBox1, 1).icon().isNull());
  ASSERT_TRUE(testing_support::Entry(form.ListBox1, 0).icon().isNull());
  form.ListBox1->clearSelection();
  form.ListBox1->setCurrentRow(-1);
  QApplication::processEvents();
  const QImage image = form.ListBox1->viewport()->grab().toImage();
  const qreal scale = image.devicePixelRatio();
  std::vector<int> ends;
  for (int row = 0; row < 2; ++row) {
    const QRect rect = form.ListBox1->RowRect(row);
    ends.push_back(TextEnd(image, QRect(rect.topLeft() * scale, rect.size() * scale)));
  }
  EXPECT_GT(ends[0], 0);
  EXPECT_EQ(ends[0], ends[1]);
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

// F1, from any control, opens the Russian manual shipped beside the program
// with the desktop's opener; Ctrl+Q closes the window as its close box does.
TEST_F(DesktopConventionsTest, F1OpensTheManualAndCtrlQQuits) {
  testing_support::StandInProgram opener;
  form.Memo1->setFocus();
  QTest::keyClick(form.Memo1, Qt::Key_F1);
  const auto run = opener.WaitForRun();
  ASSERT_TRUE(run.has_value());
  ASSERT_EQ(run->args.size(), 1u);
  EXPECT_EQ(run->args[0], ui::ManualPath());
  const std::string manual = testing_support::ReadFile(ui::ManualPath());
  EXPECT_NE(manual.find("<html lang=\"ru\">"), std::string::npos);
  EXPECT_NE(manual.find("<title>Tarvolin — справка</title>"), std::string::npos);
  EXPECT_TRUE(services.log.empty());

  ASSERT_TRUE(form.isVisible());
  QTest::keyClick(form.Memo1, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(std::filesystem::exists(dir / "Tarvolin.ini")) << "the state is stored";
}

}  // namespace
