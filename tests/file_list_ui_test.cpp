// The file list offscreen: the Open command with its dialog and question, the
// folder scan on a real folder, and the remove command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>

#include "tests/support/form_peer.h"
#include "tests/support/list_entries.h"
#include "tests/support/window_fixture.h"
#include "ui/chosen_path.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::Shown;
using testing_support::WriteFile;

const QString kQuestion = QStringLiteral("Прочитать остальные файлы в этом же каталоге ?");
// In UTF-8 the byte 0xCF opens a two-byte sequence and needs a follower from 0x80 to 0xBF; 0xF0 is
// none, so the name cannot pass for UTF-8.
const std::string kWin1251Name = "\xCF\xF0.htm";  // "Пр.htm" in Windows-1251: no UTF-8

class FileListTest : public testing_support::WindowFixture {
 protected:
  FileListTest() {
    // Selecting an entry must not load it: the viewer shows what a test put there.
    form.CheckBox1->setChecked(false);
  }

  // A folder of pages and of things that are no pages.
  void MakeFolder() {
    // Five of these names are pages the scan lists; .hidden.htm ends in the right extension too,
    // yet the tests expect it to be left out.
    for (const std::string& name :
         {std::string("index.htm"), std::string("C.Htm"), std::string("b.HTML"),
          std::string(".hidden.htm"), std::string("note.txt"), std::string("Страница.HTM"),
          kWin1251Name}) {
      // Each page holds its own name, so the text in the viewer tells which file was loaded.
      WriteFile(dir / name, "<p>" + name + "</p>\r\n");
    }
    // The folder and the pipe carry the .htm extension, so a match by name alone would list them;
    // only their kind keeps them out.
    ASSERT_EQ(::mkdir((dir / "x.htm").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0644), 0);
  }

  // Queues the dialog's answer: the file picked as a user would, then OK.
  void Pick(const std::string& path) {
    // The path is captured by value because the answer runs later, when the command shows its
    // dialog and Pick has already returned.
    services.exec_answers.push_back([path](QDialog& dialog) {
      static_cast<QFileDialog&>(dialog).selectFile(ui::DialogText(path));
      return static_cast<int>(QDialog::Accepted);
    });
  }

  // Both answers must be queued before the action is triggered. This suits only a choice that
  // leads to the folder question; a test that cancels or picks no file queues the dialog's answer
  // alone, since no question would take the other one.
  void Open(const std::string& path, bool read_folder) {
    Pick(path);
    services.confirm_answers.push_back(read_folder);
    Find<QAction>("N2")->trigger();
  }

  std::vector<std::string> Entries() { return testing_support::ListedPaths(form); }

  // The row is scrolled into view first, because the click goes to a point of the viewport. A
  // failed ASSERT here ends this helper only, not the test that called it.
  void ClickEntry(int row) {
    ui::FileListBox* list = form.ListBox1;
    list->ScrollToRow(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
    ASSERT_EQ(form.SelectedIndex(), row);
  }

  // The key goes to whatever has the focus, so the tests click an entry before the first press.
  void PressF8() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8); }

  // Shows a file as the view command does.
  void ShowPage(const std::string& path) {
    // The page is loaded without touching the selection. The check that its text is not empty
    // keeps a later ViewerCleared from succeeding on a viewer that never showed anything.
    ASSERT_TRUE(TForm1Peer::ShowFile(form, path)) << path;
    ASSERT_FALSE(form.WorkingText().empty());
  }

  bool ViewerCleared() {
    return form.WorkingText().empty() && form.Memo1->toPlainText().isEmpty() &&
           form.GroupBox1->title() == QStringLiteral("Текст") && form.Label1->text().isEmpty();
  }
};

TEST_F(FileListTest, OpenWithOkListsTheChosenFileThenEachExtensionsMatches) {
  MakeFolder();
  form.Memo1->setPlainText(QStringLiteral("as it was"));
  Open(dir / "index.htm", true);

  // The chosen file comes first and again in its place in the scan, as duplicates are kept. The
  // raw name stands last among the HTM matches although its 0xCF is below the 0xD0 that opens
  // "Страница", so the order is not that of the plain bytes.
  const std::vector<std::string> want = {
      dir / "index.htm",  // the chosen file
      dir / "C.Htm",     dir / "index.htm", dir / "Страница.HTM", dir / kWin1251Name,  // HTM
      dir / "b.HTML",                                                                  // HTML
  };
  EXPECT_EQ(Entries(), want);
  // The non-UTF-8 name shows decoded as Windows-1251 and keeps its bytes.
  EXPECT_EQ(testing_support::Entry(form.ListBox1, 4).text(),
            QString::fromStdString(dir / "Пр.htm"));
  EXPECT_EQ(form.SelectedIndex(), -1);
  ASSERT_EQ(services.Kinds(), (std::vector{Shown::kExec, Shown::kConfirm}));
  EXPECT_EQ(services.log[0].text, "OD1");
  EXPECT_EQ(services.log[1].text, kQuestion);
  // The old list's page goes with it.
  EXPECT_EQ(form.Memo1->toPlainText(), "");
  EXPECT_EQ(form.GroupBox1->title(), "Текст");
  EXPECT_TRUE(form.Label1->text().isEmpty());
  EXPECT_FALSE(Find<QMenu>("N10")->menuAction()->isVisible());
}

TEST_F(FileListTest, ALinkToAFileOutsideTheFolderIsNotListedAndIsNamed) {
  testing_support::TempDir outside;
  WriteFile(outside / "authorized_keys", "ssh-ed25519 AAAA\n");
  WriteFile(dir / "index.htm", "<p>index</p>\r\n");
  // Two links with matching names: this one leads into another temporary folder, while alias.htm
  // has a relative target that resolves inside the scanned one. Only the second is listed, under
  // its own name and beside its target.
  ASSERT_EQ(::symlink((outside / "authorized_keys").c_str(), (dir / "keys.htm").c_str()), 0);
  ASSERT_EQ(::symlink("index.htm", (dir / "alias.htm").c_str()), 0);
  Open(dir / "index.htm", true);
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{dir / "index.htm", dir / "alias.htm", dir / "index.htm"}));
  ASSERT_EQ(services.Kinds(), (std::vector{Shown::kExec, Shown::kConfirm, Shown::kInformation}));
  EXPECT_EQ(services.log[2].text,
            QStringLiteral("Ссылки на файлы вне каталога не взяты в список (1):\n") +
                QString::fromStdString(dir / "keys.htm"));
}

TEST_F(FileListTest, CancelOnTheQuestionKeepsTheChosenFileAlone) {
  MakeFolder();
  Open(dir / "note.txt", true);
  // The chosen note.txt matches no extension line, so the six entries are itself and the five
  // pages found by the scan.
  EXPECT_EQ(Entries().front(), dir / "note.txt");
  EXPECT_EQ(Entries().size(), 6u);

  // The second Open replaces the six entries instead of adding to them.
  Open(dir / "C.Htm", false);
  EXPECT_EQ(Entries(), std::vector<std::string>{dir / "C.Htm"});
}

TEST_F(FileListTest, CancellingTheDialogChangesNothingAndItOpensAtTheLastChoice) {
  MakeFolder();
  Open(dir / "b.HTML", false);
  QString preset;
  services.exec_answers.push_back([&preset](QDialog& dialog) {
    preset = static_cast<QFileDialog&>(dialog).selectedFiles().value(0);
    return static_cast<int>(QDialog::Rejected);
  });
  Find<QAction>("N2")->trigger();
  EXPECT_EQ(preset, QString::fromStdString(dir / "b.HTML"));
  EXPECT_EQ(Entries(), std::vector<std::string>{dir / "b.HTML"});
  // The one question belongs to the first Open; a cancelled dialog asks nothing.
  EXPECT_EQ(services.Count(Shown::kConfirm), 1);
}

TEST_F(FileListTest, AChoiceThatIsNoFileEmptiesTheListWithAnError) {
  MakeFolder();
  for (const std::string& path : {dir / "missing.htm", dir / "x.htm", dir / "pipe.htm"}) {
    // The list is filled anew for each bad choice, so that its being emptied can be seen.
    Open(dir / "index.htm", false);
    ASSERT_EQ(Entries().size(), 1u);
    services.log.clear();
    Pick(path);
    Find<QAction>("N2")->trigger();
    EXPECT_TRUE(Entries().empty()) << path;
    ASSERT_EQ(services.Kinds(), (std::vector{Shown::kExec, Shown::kError})) << path;
    EXPECT_EQ(services.log[1].text, "Не найден файл : \"" + QString::fromStdString(path) + "\"");
  }
}

TEST_F(FileListTest, ExtensionLinesAreTrimmedUpCasedAndUsedInOrder) {
  for (const char* name : {"a.htm", "b.html", "c..htm", "d.hxm", "e.txt"}) {
    WriteFile(dir / name, "x");
  }
  struct Case {
    const char* lines;
    std::vector<const char*> found;  // after the chosen e.txt
  };
  // In the third case " .htm " is trimmed and loses its dot, finding a.htm and c..htm; "." and the
  // blank lines give nothing; "..htm" loses one dot only and finds c..htm once more, three entries
  // in all. In "h?m" the question mark stands for one character, so d.hxm matches and b.html does
  // not.
  const Case cases[] = {
      {"HTM\nHTML", {"a.htm", "c..htm", "b.html"}},
      {"HTML\nHTM", {"b.html", "a.htm", "c..htm"}},
      {" .htm \n.\n   \n\n..htm", {"a.htm", "c..htm", "c..htm"}},
      {"h?m", {"a.htm", "c..htm", "d.hxm"}},
      {"", {}},
      {"\n \n.", {}},
  };
  for (const Case& c : cases) {
    form.Memo4->setPlainText(QString::fromUtf8(c.lines));
    services.log.clear();
    Open(dir / "e.txt", true);
    std::vector<std::string> want = {dir / "e.txt"};
    for (const char* name : c.found) want.push_back(dir / name);
    EXPECT_EQ(Entries(), want) << c.lines;
    // The question is asked once even when no line is usable and the scan can find nothing.
    EXPECT_EQ(services.Count(Shown::kConfirm), 1) << c.lines;
  }
}

TEST_F(FileListTest, TheDialogListsEachFileTypeIgnoringCaseAndLeavesNothingBehind) {
  MakeFolder();
  WriteFile(dir / "README", "no dot in the name");
  // What the dialog lists under a file type, read from its own view.
  const auto listed = [](QFileDialog& dialog, int type, int want_rows) {
    // Chosen by keys, as a user would.
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    // The dialog opens on type 0, so Up leaves it there and Down moves to type 1.
    QTest::keyClick(types, type == 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(types->currentIndex(), type);
    auto* view = dialog.findChild<QListView*>("listView");
    QStringList names;
    // Qt's file system model reads the folder in the background, so the rows are polled for up to
    // 100 waits of 50 ms, about five seconds. On a timeout the names seen so far are returned and
    // the caller's comparison fails.
    for (int wait = 0; wait < 100; ++wait) {
      names.clear();
      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
      }
      if (names.size() >= want_rows) break;
      QTest::qWait(50);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
  };
  QStringList type_names, htm_pages, all_files;
  services.exec_answers.push_back([&](QDialog& shown) {
    auto& dialog = static_cast<QFileDialog&>(shown);
    EXPECT_EQ(dialog.objectName(), "OD1");
    EXPECT_EQ(dialog.windowTitle(), "Открыть HTML-страницу");
    EXPECT_EQ(dialog.defaultSuffix(), "HTM");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    for (int i = 0; i < types->count(); ++i) type_names << types->itemText(i);
    EXPECT_EQ(types->currentIndex(), 0);
    dialog.setDirectory(QString::fromStdString(dir.path()));
    dialog.show();
    // Five rows are the four pages with UTF-8 names and the folder x.htm; under the second type
    // note.txt and README make it seven.
    htm_pages = listed(dialog, 0, 5);
    all_files = listed(dialog, 1, 7);
    dialog.hide();
    dialog.selectFile(QString::fromStdString(dir / "README"));
    // The default suffix HTM must not be added to a chosen name that has no dot.
    EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(dir / "README")});
    return static_cast<int>(QDialog::Accepted);
  });
  services.confirm_answers.push_back(false);
  Find<QAction>("N2")->trigger();

  EXPECT_EQ(type_names, (QStringList{"HTML-страницы", "Все файлы"}));
  // Qt's dialog lists no name that is not valid UTF-8; the folder scan does.
  EXPECT_EQ(htm_pages, (QStringList{"b.HTML", "C.Htm", "index.htm", "x.htm", "Страница.HTM"}));
  EXPECT_EQ(all_files, (QStringList{"b.HTML", "C.Htm", "index.htm", "note.txt", "README", "x.htm",
                                    "Страница.HTM"}));
  EXPECT_EQ(Entries(), std::vector<std::string>{dir / "README"});
  // A dialog kept alive would go on watching the folder the batch rewrites.
  EXPECT_TRUE(form.findChildren<QFileDialog*>().isEmpty());
  EXPECT_TRUE(form.findChildren<QFileSystemModel*>().isEmpty());
}

TEST_F(FileListTest, RemovingTheShownEntryEmptiesTheViewer) {
  MakeFolder();
  Open(dir / "index.htm", true);
  ShowPage(dir / "C.Htm");
  ClickEntry(1);
  PressF8();
  EXPECT_TRUE(ViewerCleared());
  const std::vector<std::string> left = Entries();
  EXPECT_EQ(left.size(), 5u);
  EXPECT_EQ(std::count(left.begin(), left.end(), dir / "C.Htm"), 0);
  EXPECT_EQ(form.SelectedIndex(), -1);
  // Nothing is selected now: F8 again does nothing.
  PressF8();
  EXPECT_EQ(Entries().size(), 5u);
}

TEST_F(FileListTest, RemovingAnotherEntryLeavesTheViewerAlone) {
  MakeFolder();
  Open(dir / "index.htm", true);
  ShowPage(dir / "C.Htm");
  // Row 5 is b.HTML, the only HTML match and the last entry, so the raw name is last once it is
  // gone.
  ClickEntry(5);
  PressF8();
  EXPECT_EQ(form.WorkingText(), "<p>C.Htm</p>\r\n");
  EXPECT_EQ(form.GroupBox1->title(), QString::fromStdString(dir / "C.Htm"));
  EXPECT_EQ(Entries().size(), 5u);
  EXPECT_EQ(Entries().back(), dir / kWin1251Name);
  EXPECT_EQ(form.SelectedIndex(), -1);
}

// The viewer counts as showing an entry when the two paths are equal but for
// letter case and surrounding blanks, Cyrillic letters included; it never
// mistakes one letter for another.
TEST_F(FileListTest, TheShownEntryIsFoundRegardlessOfCaseAndBlanks) {
  struct Case {
    const char* shown;
    const char* entry;
    bool cleared;
  };
  // The pair и and Ш guards against folding UTF-8 bytes as if they were Windows-1251. The letters
  // are D0 B8 and D0 A8 in UTF-8, and B8 and A8 are ё and Ё in Windows-1251, so such a fold would
  // take them for one letter.
  const Case cases[] = {
      {"PAGE.HTM", "page.htm", true},
      {"page.htm ", "page.htm", true},
      {"СТРАНИЦА.htm", "страница.htm", true},
      {"ёж.htm", "ЁЖ.htm", true},
      {"и.htm", "Ш.htm", false},
      {"other.htm", "page.htm", false},
  };
  for (const Case& c : cases) {
    WriteFile(dir / c.shown, "shown\r\n");
    WriteFile(dir / c.entry, "entry\r\n");
    // Without the scan the list holds just this entry, so row 0 is the one removed and the list
    // ends empty whether or not the viewer is cleared.
    Open(dir / c.entry, false);
    ShowPage(dir / c.shown);
    ClickEntry(0);
    PressF8();
    EXPECT_EQ(ViewerCleared(), c.cleared) << c.shown << " / " << c.entry;
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(FileListTest, RemovingOneOfTwoEntriesOfTheShownFileEmptiesTheViewer) {
  MakeFolder();
  Open(dir / "index.htm", true);
  ShowPage(dir / "index.htm");
  ClickEntry(2);  // the scan's entry for the chosen file
  PressF8();
  // The viewer is matched by path, not by row: it empties although the first entry for the same
  // file stays in the list.
  EXPECT_TRUE(ViewerCleared());
  const std::vector<std::string> left = Entries();
  EXPECT_EQ(std::count(left.begin(), left.end(), dir / "index.htm"), 1);
  EXPECT_EQ(left.front(), dir / "index.htm");
}

TEST_F(FileListTest, ANameThatIsNoUtf8IsShownAndRemovedLikeAnyOther) {
  MakeFolder();
  Open(dir / "index.htm", true);
  // The later steps rely on row 4, so the test stops here if the scan's order changes.
  ASSERT_EQ(form.ListBox1->PathAt(4), dir / kWin1251Name);
  ShowPage(form.ListBox1->PathAt(4));
  // The caption shows the decoded name, while the entry and the file access keep the raw bytes.
  EXPECT_EQ(form.GroupBox1->title(), ui::DisplayPath(dir / kWin1251Name));
  EXPECT_EQ(form.WorkingText(), "<p>" + kWin1251Name + "</p>\r\n");
  ClickEntry(4);
  PressF8();
  EXPECT_TRUE(ViewerCleared());
  const std::vector<std::string> left = Entries();
  EXPECT_EQ(left.size(), 5u);
  EXPECT_EQ(std::count(left.begin(), left.end(), dir / kWin1251Name), 0);
}

}  // namespace
