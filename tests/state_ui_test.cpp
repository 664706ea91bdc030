// The state kept between runs, through a real temporary state folder: what a
// first start shows, the four files a close writes, what the next start
// restores, and what happens when a state file cannot be read or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "tests/support/fake_services.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/list_entries.h"
#include "tests/support/temp_dir.h"
#include "ui/cnv1.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::FakeServices;
using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::TempDir;
using testing_support::WriteFile;

// The Windows-1251 bytes of UTF-8 text.
std::string Win1251(const char* utf8) {
  return ui::EncodeWin1251(QString::fromUtf8(utf8));
}

// Types text as key presses; QTest::keyClicks knows only ASCII keys.
void Type(QWidget* widget, const QString& text) {
  // The key code is unknown on purpose: the editor takes the character from the event's text, so
  // Cyrillic letters arrive as if typed. The widget should have the focus first, as callers
  // arrange.
  for (const QChar ch : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

std::vector<std::string> Entries(const TForm1& form) {
  return testing_support::ListedPaths(form);
}

// Sorted because directory iteration has no set order. It lists whatever the folder holds, so
// comparing the result with the expected names also catches a leftover temporary file.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh fixture, so folders, log and queued answers never carry over between
// tests. The forms are locals of the test bodies and therefore die before the services they were
// given.
class StateTest : public ::testing::Test {
 protected:
  StateTest() {
    // Three pages whose text differs from any saved text, so that a restore
    // that loaded the selected entry's file would show.
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) {
      pages.push_back(page_dir / name);
      WriteFile(pages.back(), std::string("text of ") + name + "\r\n");
    }
    // The exact bytes a close is expected to write for these three entries: CR LF after each path,
    // the last one included.
    list_bytes = pages[0] + "\r\n" + pages[1] + "\r\n" + pages[2] + "\r\n";
  }

  // Shows the window and waits until it is active, because focus and typed keys depend on that.
  // Checks with EXPECT, since ASSERT cannot be used in a function that returns a value. Tests that
  // look only at restored values construct TForm1 directly instead.
  std::unique_ptr<TForm1> Start(const std::string& state_dir) {
    auto form = std::make_unique<TForm1>(services, state_dir);
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
  }
  std::unique_ptr<TForm1> Start() { return Start(dir.path()); }

  // The click goes to the viewport, which is where a scrolling view receives its mouse events and
  // what the row's rectangle is measured in. The list's page must be the current one, so after
  // ClickOption switch back to page 0 first.
  void ClickEntry(TForm1& form, int row) {
    ui::FileListBox* list = form.ListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
  }
  // Brings the options page to the front so that the box can be clicked, and leaves it there. A
  // click toggles, so the result depends on the box's state before it.
  void ClickOption(TForm1& form, QCheckBox* box) {
    form.TN1->setCurrentIndex(1);
    QTest::mouseClick(box, Qt::LeftButton);
  }

  // Only the standard error reports, in order.
  std::vector<QString> Reports() const {
    std::vector<QString> reports;
    for (const Shown& s : services.log) {
      if (s.kind == Shown::kErrorReport) reports.push_back(s.text);
    }
    return reports;
  }

  TempDir dir;
  TempDir page_dir;
  FakeServices services;
  std::vector<std::string> pages;
  std::string list_bytes;
};

// What a close writes when nothing was changed and no settings file existed. The order of sections
// and keys is part of the expectation, and -1 stands for no selected entry.
constexpr char kDefaultSettings[] =
    "[ANY]\r\n"
    "YesAutoOpenHTML=1\r\n"
    "YesAutoDecodeHTML=1\r\n"
    "[FILES]\r\n"
    "FileNameMainHTML=\r\n"
    "IndexInListFiles=-1\r\n"
    "YesSaveFileWithLoCase=1\r\n";

TEST_F(StateTest, AFirstStartRunsOnTheDefaultsAndItsCloseWritesAllFourFiles) {
  auto form = Start();
  EXPECT_EQ(form->ListBox1->count(), 0);
  EXPECT_EQ(form->SelectedIndex(), -1);
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  EXPECT_EQ(form->GroupBox1->title(), "Текст : ");
  EXPECT_TRUE(form->Label1->text().isEmpty());
  EXPECT_EQ(form->Memo4->toPlainText(), "HTM\nHTML\n");
  EXPECT_TRUE(form->CheckBox1->isChecked());
  EXPECT_TRUE(form->CheckBox2->isChecked());
  EXPECT_TRUE(form->CheckBox3->isChecked()) << "ticked although the design leaves it unticked";
  EXPECT_EQ(form->RG1Index(), -1);
  EXPECT_TRUE(services.log.empty()) << "missing state files are not reported";

  EXPECT_TRUE(form->close());
  EXPECT_EQ(FolderNames(dir.path()),
            (std::vector<std::string>{"Tarvolin.ini", "~HTML.txt", "~LExt.txt", "~LFiles.txt"}));
  // An empty list and an empty viewer still produce their files, with zero bytes. The next start
  // below must read the empty list file as no entries, not as one blank entry.
  EXPECT_EQ(ReadFile(dir / "~LFiles.txt"), "");
  EXPECT_EQ(ReadFile(dir / "~HTML.txt"), "");
  EXPECT_EQ(ReadFile(dir / "~LExt.txt"), "HTM\r\nHTML\r\n");  // each line with its break
  EXPECT_EQ(ReadFile(dir / "Tarvolin.ini"), kDefaultSettings);

  // The first window is closed but not yet destroyed here. The second one gets its state from the
  // folder alone.
  auto next = Start();
  EXPECT_EQ(next->ListBox1->count(), 0);
  EXPECT_EQ(next->SelectedIndex(), -1);
  EXPECT_EQ(next->Memo4->toPlainText(), "HTM\nHTML\n");
  EXPECT_TRUE(services.log.empty());
}

TEST_F(StateTest, TheSettingsFileOfTheWorkedExample) {
  // These paths are used only as list text, and the settings file holds just two keys. The close
  // has to add the missing ones and keep FileNameMainHTML, which nothing in the test changes.
  WriteFile(dir / "~LFiles.txt", "C:\\WEB\\A.HTM\r\nC:\\WEB\\B.HTM\r\nC:\\WEB\\C.HTM\r\n");
  WriteFile(dir / "Tarvolin.ini",
            "[ANY]\r\nYesAutoOpenHTML=0\r\n[FILES]\r\nFileNameMainHTML=C:\\WEB\\INDEX.HTM\r\n");
  auto form = Start();
  // Must hold before the clicks, because they toggle: the first box goes from 0 to 1, while the
  // second, ticked by default, goes to 0.
  ASSERT_FALSE(form->CheckBox1->isChecked());
  ClickOption(*form, form->CheckBox1);
  ClickOption(*form, form->CheckBox2);
  form->TN1->setCurrentIndex(0);
  ClickEntry(*form, 1);
  ASSERT_EQ(form->SelectedIndex(), 1);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(ReadFile(dir / "Tarvolin.ini"),
            "[ANY]\r\n"
            "YesAutoOpenHTML=1\r\n"
            "YesAutoDecodeHTML=0\r\n"
            "[FILES]\r\n"
            "FileNameMainHTML=C:\\WEB\\INDEX.HTM\r\n"
            "IndexInListFiles=1\r\n"
            "YesSaveFileWithLoCase=1\r\n");
}

// The viewer holds a page declaring KOI8-R in Windows-1251 letters, as a page
// shown recoded for reading does; it comes back as it was, not recoded again,
// and the selected entry's file is not loaded over it.
TEST_F(StateTest, ARestartRestoresWhatTheLastCloseLeft) {
  WriteFile(dir / "~LFiles.txt", list_bytes);
  auto form = Start();
  // With automatic opening on by default, this click puts the entry's file in the viewer.
  // Selecting everything before typing makes the typed text replace it, so the saved text differs
  // from the file of the selected entry.
  ClickEntry(*form, 1);
  form->Memo1->setFocus();
  form->Memo1->selectAll();
  QTest::keyClicks(form->Memo1, "<meta charset=koi8-r>");
  QTest::keyClick(form->Memo1, Qt::Key_Return);
  Type(form->Memo1, QString::fromUtf8("Привет, мир"));
  form->TN1->setCurrentIndex(1);
  form->Memo4->setFocus();
  form->Memo4->moveCursor(QTextCursor::End);  // on the empty line after the last break
  QTest::keyClicks(form->Memo4, ".txt");
  ClickOption(*form, form->CheckBox3);
  form->findChild<QRadioButton*>("RG1Item1")->click();
  ASSERT_EQ(form->RG1Index(), 1);
  EXPECT_TRUE(form->close());

  // The Return key becomes CR LF in the saved bytes. No break follows the last line because none
  // was typed, so a save that ended every line with one would fail here.
  const std::string text = Win1251("<meta charset=koi8-r>\r\nПривет, мир");
  EXPECT_EQ(ReadFile(dir / "~LFiles.txt"), list_bytes);
  EXPECT_EQ(ReadFile(dir / "~HTML.txt"), text);
  EXPECT_EQ(ReadFile(dir / "~LExt.txt"), "HTM\r\nHTML\r\n.txt");
  EXPECT_EQ(ReadFile(dir / "Tarvolin.ini"),
            "[ANY]\r\nYesAutoOpenHTML=1\r\nYesAutoDecodeHTML=1\r\n[FILES]\r\nFileNameMainHTML=\r\n"
            "IndexInListFiles=1\r\nYesSaveFileWithLoCase=0\r\n");

  auto next = Start();
  EXPECT_EQ(Entries(*next), pages);
  EXPECT_EQ(next->SelectedIndex(), 1);
  EXPECT_EQ(next->GroupBox1->title(), ui::DisplayPath(pages[1]));
  EXPECT_EQ(next->Label1->text(), ui::DisplayPath(pages[1]));
  // The same text in two forms: the editor holds Unicode with LF between lines, while the working
  // text holds Windows-1251 bytes with CR LF.
  EXPECT_EQ(next->Memo1->toPlainText(), QString::fromUtf8("<meta charset=koi8-r>\nПривет, мир"));
  EXPECT_EQ(next->WorkingText(), text);
  EXPECT_EQ(next->Memo4->toPlainText(), "HTM\nHTML\n.txt");
  EXPECT_TRUE(next->CheckBox1->isChecked());
  EXPECT_TRUE(next->CheckBox2->isChecked());
  EXPECT_FALSE(next->CheckBox3->isChecked());
  EXPECT_EQ(next->RG1Index(), -1) << "the target encoding is not kept";
  EXPECT_EQ(next->TN1->currentIndex(), 0) << "nor the page shown";
  EXPECT_TRUE(services.log.empty());

  EXPECT_TRUE(next->close());
  EXPECT_EQ(ReadFile(dir / "~HTML.txt"), text) << "a second round trip changes nothing";
  EXPECT_EQ(ReadFile(dir / "~LFiles.txt"), list_bytes);
}

TEST_F(StateTest, EveryLineOfTheListFileIsAnEntry) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> entries;
  };
  // CR LF, a lone CR and a lone LF each count as one break. So LF then CR are two breaks with a
  // blank entry between them, and CR CR LF is a lone CR followed by one pair. A final break ends
  // the last entry without starting another. The zero-byte case passes its length of 9, since a
  // plain literal would be cut at the zero and the bytes after it would never reach the file.
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF alone", "a\nb\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"no final break", "a\r\nb", {"a", "b"}},
      {"blank lines", "a\r\n\r\nb\r\n\r\n", {"a", "", "b", ""}},
      {"LF then CR", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"only a break", "\r\n", {""}},
      {"empty", "", {}},
      {"zero byte ends it", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {"blanks and duplicates kept", " a \r\n a \r\n", {" a ", " a "}},
      {"bytes that are not UTF-8", "\xE0\xE1.htm\r\n", {"\xE0\xE1.htm"}},
  };
  // The folder is shared by all cases. Only the list file is rewritten for each; the other files
  // are what the previous close left, and as nothing is ever selected, the stored index stays -1.
  for (const Case& c : cases) {
    WriteFile(dir / "~LFiles.txt", c.bytes);
    auto form = Start();
    EXPECT_EQ(Entries(*form), c.entries) << c.name;
    EXPECT_EQ(form->SelectedIndex(), -1) << c.name;
    EXPECT_TRUE(form->close());
    // The close writes breaks in one form whatever was read: LF then CR between a and b comes back
    // as a, a blank line and b, each ended by CR LF. An empty list gives an empty file.
    std::string written;
    for (const std::string& entry : c.entries) written += entry + "\r\n";
    EXPECT_EQ(ReadFile(dir / "~LFiles.txt"), written) << c.name;
  }
  EXPECT_TRUE(services.log.empty());
}

TEST_F(StateTest, SettingsValuesAndTheirDefaults) {
  struct Case {
    const char* any;    // lines of [ANY]
    const char* files;  // lines of [FILES]
    bool auto_open;
    bool lower_case;
    int selected;
  };
  // A switch is off only for the number 0; 2, a word or an empty value leaves it on. An index may
  // be decimal or hexadecimal with $ or 0x, and blanks before it are accepted. With three entries
  // only 0 to 2 select one, so 3 gives -1. 4294967297 is 2^32 + 1 and would become 1 if cut to 32
  // bits, yet it must select nothing.
  const Case cases[] = {
      {"YesAutoOpenHTML=0\r\n", "", false, true, -1},
      {"YesAutoOpenHTML=2\r\n", "", true, true, -1},
      {"YesAutoOpenHTML=false\r\n", "", true, true, -1},
      {"YesAutoOpenHTML=\r\n", "", true, true, -1},
      {"yesautoopenhtml = 0\r\n", "", false, true, -1},
      {"", "YesSaveFileWithLoCase=0\r\n", true, false, -1},
      {"", "YesSaveFileWithLoCase=$10\r\n", true, true, -1},
      {"", "IndexInListFiles=0\r\n", true, true, 0},
      {"", "IndexInListFiles=2\r\n", true, true, 2},
      {"", "IndexInListFiles=3\r\n", true, true, -1},
      {"", "IndexInListFiles=5\r\n", true, true, -1},
      {"", "IndexInListFiles=-1\r\n", true, true, -1},
      {"", "IndexInListFiles=$1\r\n", true, true, 1},
      {"", "IndexInListFiles=0x2\r\n", true, true, 2},
      {"", "IndexInListFiles=  1\r\n", true, true, 1},
      {"", "IndexInListFiles=1x\r\n", true, true, -1},
      {"", "IndexInListFiles=4294967297\r\n", true, true, -1},
      {"", "IndexInListFiles=$FFFFFFFF\r\n", true, true, -1},
      {"", "", true, true, -1},
  };
  WriteFile(dir / "~LFiles.txt", list_bytes);
  WriteFile(dir / "~HTML.txt", "saved text\r\n");
  for (const Case& c : cases) {
    const std::string settings = std::string("[ANY]\r\n") + c.any + "[FILES]\r\n" + c.files;
    WriteFile(dir / "Tarvolin.ini", settings);
    // Neither shown nor closed: the constructor alone has to restore everything checked below.
    auto form = std::make_unique<TForm1>(services, dir.path());
    EXPECT_EQ(form->CheckBox1->isChecked(), c.auto_open) << settings;
    EXPECT_TRUE(form->CheckBox2->isChecked()) << settings;
    EXPECT_EQ(form->CheckBox3->isChecked(), c.lower_case) << settings;
    EXPECT_EQ(form->SelectedIndex(), c.selected) << settings;
    const QString shown = c.selected < 0 ? QString() : ui::DisplayPath(pages[c.selected]);
    EXPECT_EQ(form->GroupBox1->title(), c.selected < 0 ? QString("Текст : ") : shown) << settings;
    EXPECT_EQ(form->Label1->text(), shown) << settings;
    // The saved text must stay even in the cases that select an entry with automatic opening on.
    // Loading that entry would show "text of" and the page's name instead.
    EXPECT_EQ(form->Memo1->toPlainText(), "saved text\n") << settings;
  }
  EXPECT_TRUE(services.log.empty());
}

TEST_F(StateTest, LinesWrittenByHandInTheSettingsFileSurviveAClose) {
  // Mixes what a hand-edited file may contain: other letter case, blanks around names and values,
  // a quoted value, a foreign section, comments, and both CR LF and LF.
  WriteFile(dir / "Tarvolin.ini",
            "; my settings\r\n"
            "[Any]\r\n"
            "  yesautoopenhtml = 0 \r\n"
            "\r\n"
            "[Window]\r\n"
            "Left=10\r\n"
            "[files]\n"
            "FileNameMainHTML = \"/home/u/my page.htm\"\n"
            "# the end\n");
  auto form = Start();
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_TRUE(form->close());
  // Sections and keys are found whatever their case. Section headings stay as typed, while known
  // keys are rewritten in place in their standard spelling, without the blanks or quotes. Missing
  // keys go right after the section's last key, so YesAutoDecodeHTML lands before the blank line
  // and the last two before the closing comment. Every line now ends in CR LF.
  EXPECT_EQ(ReadFile(dir / "Tarvolin.ini"),
            "; my settings\r\n"
            "[Any]\r\n"
            "YesAutoOpenHTML=0\r\n"
            "YesAutoDecodeHTML=1\r\n"
            "\r\n"
            "[Window]\r\n"
            "Left=10\r\n"
            "[files]\r\n"
            "FileNameMainHTML=/home/u/my page.htm\r\n"
            "IndexInListFiles=-1\r\n"
            "YesSaveFileWithLoCase=1\r\n"
            "# the end\r\n");
}

// Each state file is restored on its own: one that cannot be read is reported,
// everything else still comes back.
TEST_F(StateTest, AStateFileThatCannotBeReadIsReportedAndTheRestRestored) {
  struct Case {
    const char* name;
    const char* broken;  // the state file that cannot be read
    void (*make)(const std::string& path);
    const char* report;  // with the path in front, or nothing
  };
  // The large file is only extended to 64 MiB plus one byte, 67108865 in all, so it exceeds the
  // limit by one without its content being written out. The folder case has no report: a folder
  // under the name counts as a missing file, and the default extensions appear.
  const Case cases[] = {
      {"a link", "~LFiles.txt",
       [](const std::string& path) {
         // Never followed: it leads to a file whose reading fails, even for root.
         std::filesystem::create_symlink("/proc/self/mem", path);
       },
       "Cannot open file "},
      {"too large for the viewer", "~HTML.txt",
       [](const std::string& path) {
         WriteFile(path, "");
         ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>((64 << 20) + 1)), 0);
       },
       "Text exceeds memo capacity"},
      {"a folder is no file", "~LExt.txt",
       [](const std::string& path) { std::filesystem::create_directory(path); }, nullptr},
  };
  for (const Case& c : cases) {
    // A new folder for each case, because a link or folder left by one case would get in the way
    // of the next.
    TempDir state;
    WriteFile(state / "~LFiles.txt", list_bytes);
    WriteFile(state / "~HTML.txt", "saved text");
    WriteFile(state / "~LExt.txt", "TXT");
    WriteFile(state / "Tarvolin.ini",
              "[ANY]\r\nYesAutoOpenHTML=0\r\n[FILES]\r\nIndexInListFiles=2\r\n");
    // The name must be free first: creating a link fails when it exists, and creating a folder
    // would not replace the file.
    std::filesystem::remove(state / c.broken);
    c.make(state / c.broken);
    // The services outlive each case's window, so earlier reports would otherwise be counted
    // again.
    services.log.clear();
    auto form = std::make_unique<TForm1>(services, state.path());

    const std::string broken = c.broken;
    std::vector<QString> want;
    if (c.report != nullptr) {
      // A message ending in a blank is completed with the file's path; the other one is compared
      // as it stands.
      const std::string message = c.report;
      want.push_back(ui::ErrorReportText(
          QString::fromStdString(message.back() == ' ' ? message + (state / c.broken) : message)));
    }
    EXPECT_EQ(Reports(), want) << c.name;
    const bool list_ok = broken != "~LFiles.txt";
    EXPECT_EQ(Entries(*form), list_ok ? pages : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(form->Memo1->toPlainText(), broken == "~HTML.txt" ? "" : "saved text") << c.name;
    EXPECT_EQ(form->Memo4->toPlainText(), broken == "~LExt.txt" ? "HTM\nHTML\n" : "TXT") << c.name;
    EXPECT_FALSE(form->CheckBox1->isChecked()) << c.name << ": the settings are still read";
    // The stored index is 2, but without the list there is no entry for it to select.
    EXPECT_EQ(form->SelectedIndex(), list_ok ? 2 : -1) << c.name;
  }
}

// Links planted under the state files' names, and a second name of one: the
// start reads nothing of where they lead (each link is reported), and the
// close replaces the names themselves and writes nothing there.
TEST_F(StateTest, LinksPlantedUnderTheStateNamesAreNeitherReadNorFollowed) {
  TempDir outside;
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"~LFiles.txt", list_bytes}, {"~HTML.txt", "the user's secret\r\n"}, {"~LExt.txt", "KEY"}};
  for (const auto& [name, bytes] : planted) {
    WriteFile(outside / name, bytes);
    ASSERT_EQ(::symlink((outside / name).c_str(), (dir / name).c_str()), 0);
  }
  const std::string settings = "[ANY]\r\nYesAutoOpenHTML=0\r\nsecret=1\r\n";
  WriteFile(outside / "Tarvolin.ini", settings);
  // A hard link, unlike the symbolic ones above, looks like an ordinary file when opened. The
  // start must still pass over it, and silently: the expected reports below name only the three
  // symbolic links.
  ASSERT_EQ(::link((outside / "Tarvolin.ini").c_str(), (dir / "Tarvolin.ini").c_str()), 0);
  auto form = Start();
  std::vector<QString> links;
  for (const auto& [name, bytes] : planted) {
    links.push_back(
        ui::ErrorReportText(QString::fromStdString("Cannot open file " + (dir / name))));
  }
  EXPECT_EQ(Reports(), links);
  EXPECT_EQ(Entries(*form), std::vector<std::string>{});
  EXPECT_EQ(form->Memo1->toPlainText(), "");
  EXPECT_EQ(form->Memo4->toPlainText(), "HTM\nHTML\n");
  EXPECT_TRUE(form->CheckBox1->isChecked()) << "the settings' second name was read";
  // Drops the reports of the start, so that the next check covers the close alone.
  services.log.clear();
  form->close();
  EXPECT_TRUE(Reports().empty());
  for (const auto& [name, bytes] : planted) {
    EXPECT_EQ(ReadFile(outside / name), bytes) << name;
    struct stat st;
    // lstat looks at the name itself. stat would follow a remaining link to the regular file
    // outside, and the check would pass although nothing had been replaced.
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  // Both names shared one file, so writing in place would have changed this one as well. Its being
  // unchanged shows that the close put a new file under the name, and the next check that no
  // foreign line was carried over.
  EXPECT_EQ(ReadFile(outside / "Tarvolin.ini"), settings);
  EXPECT_EQ(ReadFile(dir / "Tarvolin.ini").find("secret"), std::string::npos);
}

// A state folder that cannot be written: the close reports the failure with
// the standard error report and the window closes all the same.
TEST_F(StateTest, AFailingSaveIsReportedAndTheWindowStillCloses) {
  // An ordinary file stands where a folder is needed, so any path below it fails even for root,
  // whom missing permissions would not stop. Reading there counts as files not being present,
  // hence the silent start.
  WriteFile(dir / "plain", "");
  const std::string state = dir / "plain/state/";
  auto form = Start(state);
  EXPECT_TRUE(services.log.empty());
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  // One report only: the list file is saved first, and its failure ends the saving instead of
  // producing a report for each file.
  EXPECT_EQ(Reports(), std::vector<QString>{
                           QString::fromStdString("Cannot create file " + state + "~LFiles.txt.")});
}

TEST_F(StateTest, ASettingsFileThatCannotBeWrittenIsReportedAfterTheOtherFiles) {
  // A folder under the settings file's name blocks the write but not the start, which reports
  // nothing: the single report expected below comes from the close.
  std::filesystem::create_directory(dir / "Tarvolin.ini");
  WriteFile(dir / "~LFiles.txt", list_bytes);
  auto form = Start();
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Reports(), std::vector<QString>{QString::fromStdString("Unable to write to " +
                                                                   (dir / "Tarvolin.ini") + ".")});
  EXPECT_EQ(ReadFile(dir / "~LFiles.txt"), list_bytes);
  EXPECT_EQ(ReadFile(dir / "~LExt.txt"), "HTM\r\nHTML\r\n");  // each line with its break
}

// A write that falls short (here: the file size limit) leaves the previous
// file whole, and the files after it are not touched.
TEST_F(StateTest, AWriteThatFallsShortLeavesThePreviousFileWhole) {
  WriteFile(dir / "~HTML.txt", "old text\r\n");
  WriteFile(dir / "~LExt.txt", "OLD");
  WriteFile(dir / "Tarvolin.ini", "[ANY]\r\nYesAutoOpenHTML=0\r\n");
  auto form = Start();
  form->Memo1->moveCursor(QTextCursor::End);
  // 100000 characters are far beyond the 4096 bytes allowed below, while the empty list file,
  // saved before the text, still fits.
  form->Memo1->insertPlainText(QString(100000, QChar('x')));

  // Kept outside the block so that the result is checked after the limit is gone. The limit holds
  // for the whole process and would also hit test output that goes to a file.
  bool closed = false;
  {
    const testing_support::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    closed = form->close();
  }

  EXPECT_TRUE(closed);
  EXPECT_EQ(Reports(), std::vector<QString>{"Stream write error."});
  // This file did not exist before the close, so its presence shows that the saving got past the
  // list and failed at the text.
  EXPECT_EQ(ReadFile(dir / "~LFiles.txt"), "");
  EXPECT_EQ(ReadFile(dir / "~HTML.txt"), "old text\r\n");
  EXPECT_EQ(ReadFile(dir / "~LExt.txt"), "OLD");
  // Had the saving gone on after the failure, this file would have gained the keys it lacks.
  EXPECT_EQ(ReadFile(dir / "Tarvolin.ini"), "[ANY]\r\nYesAutoOpenHTML=0\r\n");
  EXPECT_EQ(FolderNames(dir.path()),
            (std::vector<std::string>{"Tarvolin.ini", "~HTML.txt", "~LExt.txt", "~LFiles.txt"}))
      << "no temporary file is left";
}

}  // namespace
