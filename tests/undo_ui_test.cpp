// The window's "Отменить последнее перекодирование" and its fit to a screen
// that cannot maximise it, offscreen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "convert/batch_runner.h"
#include "convert/journal/content_hash.h"
#include "convert/run_setup.h"
#include "platform/journal_files.h"

#include "tests/support/list_entries.h"
#include "tests/support/window_fixture.h"
#include "ui/fit_screen.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::TempDir;
using testing_support::WriteFile;

// "Привет" in KOI8-R.
const std::string kKoiPage = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";

// Drives the window's batch and undo against a journal in a temporary folder of its own. Answers
// are queued in services before an action is triggered, because the action runs to its end inside
// trigger(); what was shown is then read from services.log. The window belongs to the base class,
// so it is already built when the constructor body points XDG_STATE_HOME at state.
class UndoWindowTest : public testing_support::WindowFixture {
 protected:
  // Members are initialised before the body runs, so state exists here although it is declared
  // further down.
  UndoWindowTest() { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }

  void List(const std::string& path) { testing_support::ListPaths(form, {path}); }

  // Clicks the first entry, so that it is shown, then runs the batch with
  // lower-cased names.
  void ShowFirstAndRunLowerCasing() {
    // The click goes through the viewport at the middle of the first row, so the list must already
    // hold an entry. A failed ASSERT below leaves this helper only; the test that called it goes
    // on.
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      form.ListBox1->visualRect(form.ListBox1->model()->index(0, 0)).center());
    ASSERT_EQ(form.SelectedIndex(), 0);
    ASSERT_EQ(Status(), form.ListBox1->PathAt(0));
    Find<QCheckBox>("CheckBox3")->setChecked(true);
    form.SetRG1Index(0);
    // One answer for the one question the batch asks. It must be queued before the trigger, which
    // returns only when the batch is over.
    services.confirm_answers = {true};
    Find<QAction>("N6")->trigger();
  }

  std::string Status() { return Find<QLabel>("Label1")->text().toStdString(); }

  TempDir state;
  TempDir site;
  ui::FileListBox* list = Find<ui::FileListBox>("ListBox1");
};

// One page comes back and one, edited after the batch, is left alone; the list has to follow the
// first and keep the second under its new name.
TEST_F(UndoWindowTest, TakesTheLastBatchBackAndTheListFollows) {
  const QList<QAction*> file_menu = Find<QMenu>("N1")->actions();
  // The size is asserted first, since the lines below index the actions up to 4.
  ASSERT_EQ(file_menu.size(), 7);
  EXPECT_EQ(file_menu[2]->objectName(), "N6");
  EXPECT_EQ(file_menu[3]->objectName(), "UndoLast");
  EXPECT_EQ(file_menu[3]->text(), QStringLiteral("Отменить последнее перекодирование"));
  EXPECT_EQ(file_menu[4]->objectName(), "UndoChoose");

  WriteFile(site / "Index.HTM", kKoiPage);
  WriteFile(site / "Notes.HTM", "<p>notes\n");
  ::chmod((site / "Notes.HTM").c_str(), 0600);
  List(site / "Index.HTM");
  List(site / "Notes.HTM");
  Find<QCheckBox>("CheckBox3")->setChecked(true);
  form.SetRG1Index(0);
  services.confirm_answers = {true};
  Find<QAction>("N6")->trigger();
  ASSERT_EQ(form.ListBox1->PathAt(0), site / "index.htm");
  ASSERT_EQ(form.ListBox1->PathAt(1), site / "notes.htm");

  // Cancel leaves everything as the batch left it.
  services.log.clear();
  // The batch used up the one queued answer and none is added, so this question is declined.
  file_menu[3]->trigger();
  ASSERT_EQ(services.Count(Shown::kConfirm), 1);
  EXPECT_EQ(form.ListBox1->PathAt(0), site / "index.htm");

  // The bytes no longer match what the batch wrote, so the undo must keep this file, leave its row
  // at notes.htm and name it in the report.
  WriteFile(site / "notes.htm", "edited\n");
  services.log.clear();
  services.confirm_answers = {true};
  file_menu[3]->trigger();
  EXPECT_EQ(ReadFile(site / "Index.HTM"), kKoiPage);
  EXPECT_EQ(form.ListBox1->PathAt(0), site / "Index.HTM");
  EXPECT_EQ(testing_support::Entry(list, 0).text(), ui::DisplayPath(site / "Index.HTM"));
  EXPECT_EQ(ReadFile(site / "notes.htm"), "edited\n");
  EXPECT_EQ(form.ListBox1->PathAt(1), site / "notes.htm");
  ASSERT_EQ(services.log.back().kind, Shown::kPlain);
  EXPECT_TRUE(services.log.back().text.contains(ui::DisplayPath(site / "notes.htm")))
      << services.log.back().text.toStdString();
  // One of two pages came back, so the count is 1 and the text lacks the "Готово !!!" that opens
  // the report of a complete undo.
  EXPECT_TRUE(services.log.back().text.startsWith(QStringLiteral("Восстановлено файлов: 1")));
}

// Another program's run, newer than the window's, over a folder of its own.
std::string RunElsewhere(const std::string& folder) {
  // The folder must end in a slash, as the name is simply appended. Lower-casing is not asked for,
  // so the page is still Other.HTM after the run and callers can read it by that name.
  WriteFile(folder + "Other.HTM", kKoiPage);
  convert::UndoJournal journal(convert::JournalRoot());
  const convert::RunOptions settings{.target = convert::Charset::kWindows1251};
  convert::RecodeFiles(
      {folder + "Other.HTM"}, settings, 1, {}, [](std::size_t, const convert::FileReport&) {},
      &journal);
  // The id is copied out before the journal is destroyed at the return, which ends the run, so the
  // window later meets a finished run and not a live one.
  return journal.Id();
}

TEST_F(UndoWindowTest, TheMenuItemTakesTheWindowsOwnRunAndNamesItsFolder) {
  WriteFile(site / "Index.HTM", kKoiPage);
  List(site / "Index.HTM");
  form.SetRG1Index(0);
  services.confirm_answers = {true};
  Find<QAction>("N6")->trigger();
  TempDir elsewhere;
  // This run is made after the window's batch. An undo that simply took the newest run in the
  // journal would restore Other.HTM and fail the checks below.
  RunElsewhere(elsewhere.path());

  services.log.clear();
  services.confirm_answers = {true};
  Find<QAction>("UndoLast")->trigger();
  ASSERT_EQ(services.Count(Shown::kConfirm), 1);
  // The question is the second entry of the log, not the first; showing one more or one fewer
  // thing before it shifts this index.
  const QString question = services.log[1].text;
  EXPECT_TRUE(question.contains(ui::DisplayPath(site.path()))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("(файлов: 1)"))) << question.toStdString();
  EXPECT_EQ(ReadFile(site / "Index.HTM"), kKoiPage);
  EXPECT_NE(ReadFile(elsewhere / "Other.HTM"), kKoiPage) << "another program's run is its own";

  // The chooser lists it, newest first, and takes it back.
  services.log.clear();
  services.confirm_answers = {true};
  // The window's own run left the journal when it was undone, so a single row remains. It must be
  // selected already, since the answer accepts without choosing a row; otherwise it rejects, and
  // Other.HTM stays converted.
  services.exec_answers = {[](QDialog& dialog) {
    auto* runs = dialog.findChild<QListWidget*>("UndoRunList");
    EXPECT_EQ(runs->count(), 1);
    return runs->count() == 1 && runs->currentRow() == 0 ? QDialog::Accepted : QDialog::Rejected;
  }};
  Find<QAction>("UndoChoose")->trigger();
  EXPECT_EQ(ReadFile(elsewhere / "Other.HTM"), kKoiPage);
  EXPECT_EQ(services.log.back().kind, Shown::kPlain);
}

// The journal's dialog is as wide as its caption and its runs, the folder of
// a run deep in the tree included.
TEST_F(UndoWindowTest, TheJournalDialogFitsItsCaptionAndItsRuns) {
  // The path keeps its closing slash at each step, so both the next folder and the file name in
  // RunElsewhere can be appended to it.
  std::string deep = site.path();
  for (int i = 0; i < 1; ++i) {
    deep += "a-folder-of-the-site-" + std::to_string(i) + "/";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  RunElsewhere(deep);
  bool inspected = false;
  services.exec_answers = {[&](QDialog& dialog) {
    // The queued answer stands in for the user, so the dialog is shown and its events are
    // processed here; before that its widths are not those of a finished layout.
    dialog.show();
    QApplication::processEvents();
    auto* runs = dialog.findChild<QListWidget*>("UndoRunList");
    EXPECT_EQ(dialog.windowTitle(), "Журнал перекодирований");
    EXPECT_GE(dialog.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 100);
    const QString run = runs->item(0)->text();
    EXPECT_TRUE(run.contains(ui::DisplayPath(deep))) << run.toStdString();
    // The viewport is measured and not the list itself, because the list's frame and scroll bar
    // take up width in which no text shows.
    EXPECT_GE(runs->viewport()->width(), runs->fontMetrics().horizontalAdvance(run));
    inspected = true;
    return static_cast<int>(QDialog::Rejected);
  }};
  Find<QAction>("UndoChoose")->trigger();
  // The expectations inside the answer count only if it ran; without this flag a dialog that never
  // opened would pass.
  EXPECT_TRUE(inspected);
}

// A cancelled undo must leave both the page and its run as they were, so that the run can still be
// undone later.
TEST_F(UndoWindowTest, AnUndoCanBeCancelledBetweenPages) {
  TempDir elsewhere;
  RunElsewhere(elsewhere.path());
  services.confirm_answers = {true};
  services.exec_answers = {[](QDialog&) { return QDialog::Accepted; }};
  // The cancel lands at the first repaint, before any page.
  QTimer::singleShot(0, [this] {
    // If the box were missing when the timer fires, nothing would be cancelled, the page would
    // come back and the next check would fail.
    if (auto* progress = form.findChild<QProgressDialog*>("UndoProgress")) progress->cancel();
  });
  Find<QAction>("UndoChoose")->trigger();
  EXPECT_NE(ReadFile(elsewhere / "Other.HTM"), kKoiPage);
  EXPECT_EQ(convert::JournalRunIds(convert::JournalRoot()).size(), 1U) << "still to be undone";
  EXPECT_TRUE(services.log.back().text.startsWith(QStringLiteral("Восстановлено файлов: 0")));
}

// An interrupted run says how many files it wrote, and its undo puts back as
// many; the undo's progress box speaks Russian under the application's title.
TEST_F(UndoWindowTest, AnInterruptedRunAndItsUndoCountTheSameFiles) {
  std::vector<std::string> pages;
  for (int i = 0; i < 40; ++i) {
    pages.push_back(site / ("p" + std::to_string(i) + ".htm"));
    WriteFile(pages.back(), kKoiPage);
  }
  testing_support::ListPaths(form, pages);
  form.SetRG1Index(0);
  services.confirm_answers = {true};
  // A zero timer fires on each turn of the event loop while the batch runs, and the tenth turn
  // clicks the cancel button. Testing for exactly 10 makes it click once, however many turns
  // follow.
  QTimer pump;
  int turns = 0;
  QObject::connect(&pump, &QTimer::timeout, [&] {
    if (++turns == 10)
      QTest::mouseClick(form.findChild<QPushButton*>("BatchCancel"), Qt::LeftButton);
  });
  pump.start(0);
  Find<QAction>("N6")->trigger();
  pump.stop();
  ASSERT_EQ(services.log.back().kind, Shown::kPlain);
  ASSERT_TRUE(services.log.back().text.startsWith("Прервано !!!"))
      << services.log.back().text.toStdString();
  // How far the batch gets by the tenth turn is not fixed, so the number is taken from the disk: a
  // converted page differs from kKoiPage. With 12 such pages the report must end in ": 12 из 40",
  // and the undo must restore 12.
  int converted = 0;
  for (const std::string& page : pages) converted += ReadFile(page) != kKoiPage ? 1 : 0;
  // The bounds prove a real interruption: at least one page written and at least one left.
  ASSERT_GT(converted, 0);
  ASSERT_LT(converted, 40);
  const QString written = QStringLiteral("Записано файлов (их можно отменить): %1").arg(converted);
  EXPECT_TRUE(services.log.back().informative.endsWith(written))
      << services.log.back().informative.toStdString();
  EXPECT_TRUE(services.log.back().text.endsWith(QStringLiteral(": %1 из 40").arg(converted)))
      << services.log.back().text.toStdString();

  services.log.clear();
  services.confirm_answers = {true};
  bool inspected = false;
  // Queued before the trigger, this runs from the event loop while the undo's box is open. A
  // failed ASSERT leaves only the lambda, so inspected stays false and the test still fails after
  // the trigger.
  QTimer::singleShot(0, [&] {
    auto* progress = form.findChild<QProgressDialog*>("UndoProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "Конвертация HTML");
    EXPECT_GE(progress->width(),
              progress->fontMetrics().horizontalAdvance("Конвертация HTML") + 100)
        << "its title shows whole";
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Отмена");
    inspected = true;
  });
  Find<QAction>("UndoLast")->trigger();
  EXPECT_TRUE(inspected);
  EXPECT_EQ(services.log.back().text,
            QStringLiteral("Готово !!! Восстановлено файлов: %1").arg(converted));
  for (const std::string& page : pages) EXPECT_EQ(ReadFile(page), kKoiPage) << page;
}

// A page listed twice is one page: the run does it once and counts it once,
// its undo puts back as many as the run wrote, and the status panel names the
// selected page as it is named after each, not as it was before.
TEST_F(UndoWindowTest, APageListedTwiceCountsOnceAndTheStatusFollowsItsName) {
  // Three rows stand for two files. Both counts must be 2, while both rows of Index.HTM must
  // change name, after the run and again after the undo.
  WriteFile(site / "Index.HTM", kKoiPage);
  WriteFile(site / "Notes.HTM", kKoiPage);
  testing_support::ListPaths(form, {site / "Index.HTM", site / "Notes.HTM", site / "Index.HTM"});
  ShowFirstAndRunLowerCasing();
  ASSERT_EQ(services.log.back().text, "Готово !!!");
  const QString facts = services.log.back().informative;
  EXPECT_TRUE(facts.startsWith("Перекодировано: 2\nПерекодировать было нечего: 0\nПропущено: 0\n"))
      << facts.toStdString();
  EXPECT_TRUE(facts.endsWith("Записано файлов (их можно отменить): 2")) << facts.toStdString();
  // Two pages give two lines with one line break between them; a third line for the repeated page
  // would make it two.
  EXPECT_EQ(services.log.back().details.count(u'\n'), 1)
      << services.log.back().details.toStdString();
  EXPECT_EQ(testing_support::ListedPaths(form),
            (std::vector<std::string>{site / "index.htm", site / "notes.htm", site / "index.htm"}));
  // The selection is read again because the run need not leave the first row selected; it is
  // checked before PathAt uses it as an index.
  const int selected = form.SelectedIndex();
  ASSERT_GE(selected, 0);
  EXPECT_EQ(Status(), form.ListBox1->PathAt(selected));

  services.log.clear();
  services.confirm_answers = {true};
  Find<QAction>("UndoLast")->trigger();
  EXPECT_EQ(services.log.back().text, QStringLiteral("Готово !!! Восстановлено файлов: 2"));
  EXPECT_EQ(testing_support::ListedPaths(form),
            (std::vector<std::string>{site / "Index.HTM", site / "Notes.HTM", site / "Index.HTM"}));
  EXPECT_EQ(Status(), form.ListBox1->PathAt(form.SelectedIndex()));
  EXPECT_EQ(ReadFile(site / "Index.HTM"), kKoiPage);
}

// A file that is no page (a zero byte) is renamed without being shown: the
// status panel names it by its new name once the run is over.
TEST_F(UndoWindowTest, TheStatusNamesARenamedFileTheRunDidNotShowByItsNewName) {
  // The length is given because a plain C string would end at the zero byte, after 4 bytes. The 8
  // bytes are the 7 written out and the literal's own closing zero.
  WriteFile(site / "Zero.HTM", std::string("<p>a\0b\n", 8));
  testing_support::ListPaths(form, {site / "Zero.HTM"});
  ShowFirstAndRunLowerCasing();
  ASSERT_EQ(testing_support::ListedPaths(form), std::vector<std::string>{site / "zero.htm"});
  EXPECT_EQ(Status(), site / "zero.htm");
}

// Lower-cased names: pages below the listed folder that link to renamed files
// follow them, in their own encoding and line breaks, through the journal, so
// the undo takes them back too; the question says how many there are.
TEST_F(UndoWindowTest, PagesBelowTheFolderFollowTheRenamesAndComeBackWithTheUndo) {
  // Only One.htm should change: it has two links to renamed files and one to other.htm, which
  // keeps its name. The other page has no such link, and notes.txt has one but is not a page.
  ASSERT_EQ(::mkdir((site / "Glavy").c_str(), 0755), 0);
  WriteFile(site / "Index.HTM", kKoiPage);
  WriteFile(site / "Chapter.HTM", kKoiPage);
  const std::string linking =
      "<meta charset=koi8-r>\n<a href=\"../Chapter.HTM\">\xF0\xD2\xC9</a>\n"
      "<a href='../Index.HTM#top'>i</a> <a href=\"other.htm\">o</a>\n";
  WriteFile(site / "Glavy/One.htm", linking);
  WriteFile(site / "Glavy/other.htm", "<p>no links to renamed files</p>\n");
  WriteFile(site / "Glavy/notes.txt", "<a href=\"../Chapter.HTM\">not a page</a>\n");
  testing_support::ListPaths(form, {site / "Index.HTM", site / "Chapter.HTM"});
  Find<QCheckBox>("CheckBox3")->setChecked(true);
  form.SetRG1Index(0);
  services.confirm_answers = {true};
  Find<QAction>("N6")->trigger();

  ASSERT_EQ(services.Count(Shown::kConfirm), 1);
  // The question is the third entry from the end, as two more follow it before the batch is over,
  // the last being the final report.
  const Shown& question = services.log[services.log.size() - 3];
  EXPECT_TRUE(
      question.details.contains("Страниц со ссылками на переименованные файлы вне списка: 1"))
      << question.details.toStdString();
  // Only the file names inside the links differ: the KOI8-R letters, the charset, the quotes, the
  // #top and the bare line feeds stay, since this page is not itself converted.
  EXPECT_EQ(ReadFile(site / "Glavy/One.htm"),
            "<meta charset=koi8-r>\n<a href=\"../chapter.htm\">\xF0\xD2\xC9</a>\n"
            "<a href='../index.htm#top'>i</a> <a href=\"other.htm\">o</a>\n");
  EXPECT_EQ(ReadFile(site / "Glavy/notes.txt"), "<a href=\"../Chapter.HTM\">not a page</a>\n");
  const Shown& done = services.log.back();
  ASSERT_EQ(done.text, "Готово !!!");
  EXPECT_TRUE(done.informative.contains("Исправлено ссылок на переименованные файлы: 2"))
      << done.informative.toStdString();
  EXPECT_TRUE(done.informative.contains("Страниц вне списка с исправленными ссылками: 1"));
  // The two listed pages and One.htm make 3, the number the undo reports further down.
  EXPECT_TRUE(done.informative.endsWith("Записано файлов (их можно отменить): 3"));
  EXPECT_TRUE(done.details.contains(
      QString::fromStdString("исправлены ссылки (2) " + (site / "Glavy/One.htm"))))
      << done.details.toStdString();

  services.confirm_answers = {true};
  Find<QAction>("UndoLast")->trigger();
  EXPECT_EQ(services.log.back().text, "Готово !!! Восстановлено файлов: 3");
  EXPECT_EQ(ReadFile(site / "Glavy/One.htm"), linking);
  EXPECT_EQ(ReadFile(site / "Chapter.HTM"), kKoiPage);
}

TEST_F(UndoWindowTest, AtItsStartTheWindowPutsBackAPageAKillLeftCut) {
  const std::string page = site / "Shared.htm";
  WriteFile(page, kKoiPage);
  // The second name makes this a page that is rewritten where it stands, so the cut text shows
  // under both names and both must get the old bytes back.
  ASSERT_EQ(::link(page.c_str(), (site / "second-name").c_str()), 0);
  {
    convert::UndoJournal journal(convert::JournalRoot());
    // Begin notes the page with its old hash and new bytes, and Done is never called. When the
    // block closes, the journal holds a page begun but not finished, over a file cut after 4 of
    // the 7 bytes of "written".
    journal.Begin(page, page, convert::ContentHash(kKoiPage), "written", true);
    platform::RewriteInPlace(page, "writ");  // where a kill stopped it
  }
  testing_support::FakeServices other_services;
  TempDir other_state;
  // The fixture's window was built before this run existed, so a second one is needed to see what
  // a start does.
  TForm1 other(other_services, other_state.path());
  EXPECT_EQ(ReadFile(page), kKoiPage);
  EXPECT_EQ(ReadFile(site / "second-name"), kKoiPage);
  ASSERT_FALSE(other_services.log.empty());
  const Shown& report = other_services.log.back();
  EXPECT_EQ(report.kind, Shown::kPlain);
  EXPECT_TRUE((report.text + report.details).contains(ui::DisplayPath(page)))
      << report.text.toStdString();
}

// The journal folder is new and empty, so one information message must appear, with no question
// before it.
TEST_F(UndoWindowTest, NothingToUndoIsSaidSo) {
  Find<QAction>("UndoLast")->trigger();
  ASSERT_EQ(services.log.size(), 1U);
  EXPECT_EQ(services.log[0].kind, Shown::kInformation);
}

TEST(FillScreen, AWindowLeftAtItsDesignSizeTakesTheAvailableArea) {
  QWidget window;
  window.setGeometry(192, 107, 435, 300);
  window.show();
  ui::FillScreenUnlessMaximized(window);
  const QRect available = window.screen()->availableGeometry();
  // At least three quarters of the available width, multiplied out to stay in whole numbers. On a
  // screen 800 wide the frame must reach 600, which the design width of 435 does not.
  EXPECT_GE(window.frameGeometry().width() * 4, available.width() * 3);
  EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().x();
  window.showMaximized();
  // The geometry is taken after maximising, so the second call must leave a maximised window
  // exactly as it is.
  const QRect maximised = window.geometry();
  ui::FillScreenUnlessMaximized(window);
  EXPECT_EQ(window.geometry(), maximised);
}

}  // namespace
