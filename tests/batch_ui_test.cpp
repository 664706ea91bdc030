// The window's batch, offscreen: the boxes and beeps in order, the files on
// disk, the list and the viewer afterwards, and what the window allows while a
// run goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "tests/support/fake_services.h"
#include "tests/support/list_entries.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"
#include "ui/cnv1.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::FakeServices;
using testing_support::FolderEntries;
using testing_support::kHelloKoi;
using testing_support::kHelloWin;
using testing_support::kKoiPage;
using testing_support::kKoiPageAs1251;
using testing_support::Page;
using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::TempDir;
using testing_support::WriteFile;

// The inode under path: a file replaced through a temporary file gets a new one.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

class BatchTest : public ::testing::Test {
 protected:
  BatchTest() : form(services, state.path()) {
    form.show();
    QApplication::setActiveWindow(&form);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    list = form.findChild<ui::FileListBox*>("ListBox1");
    auto_recode = form.findChild<QCheckBox*>("CheckBox2");
    lower_case = form.findChild<QCheckBox*>("CheckBox3");
    lower_case->setChecked(false);
  }

  void List(const std::vector<std::string>& paths) { testing_support::ListPaths(form, paths); }

  // Runs the batch with OK as the answer. during(n) is called each time the run
  // lets the window work, n counting from 0 (before the first file).
  void Run(const std::function<void(int)>& during = {}) {
    services.confirm_answers = {true};
    QTimer pump;
    int n = 0;
    if (during) {
      pump.setInterval(0);
      QObject::connect(&pump, &QTimer::timeout, [&] { during(n++); });
      pump.start();
    }
    form.findChild<QAction*>("N6")->trigger();
  }

  QString Viewer() const { return form.findChild<QPlainTextEdit*>("Memo1")->toPlainText(); }
  QString FrameCaption() const { return form.findChild<QGroupBox*>("GroupBox1")->title(); }
  QString StatusText() const { return form.findChild<QLabel*>("Label1")->text(); }

  TempDir state;
  TempDir dir;
  FakeServices services;
  TForm1 form;
  ui::FileListBox* list = nullptr;
  QCheckBox* auto_recode = nullptr;
  QCheckBox* lower_case = nullptr;
};

TEST_F(BatchTest, AnEmptyListDoesNothingAtAll) {
  for (int target : {-1, 0}) {
    form.SetRG1Index(target);
    Run();
    EXPECT_TRUE(services.log.empty()) << target;
  }
}

TEST_F(BatchTest, WithoutATargetOnlyTheInformationBoxShows) {
  WriteFile(dir / "a.htm", kKoiPage);
  List({dir / "a.htm"});
  Run();
  ASSERT_EQ(services.Kinds(), std::vector<Shown::Kind>{Shown::kInformation});
  EXPECT_EQ(services.log[0].text, "Вы не задали кодировку");
  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPage);
}

TEST_F(BatchTest, AnsweringCancelTouchesNothing) {
  WriteFile(dir / "a.htm", kKoiPage);
  const ino_t inode = InodeOf(dir / "a.htm");
  List({dir / "a.htm"});
  form.SetRG1Index(0);
  services.confirm_answers = {false};
  form.findChild<QAction*>("N6")->trigger();
  EXPECT_EQ(services.Kinds(), (std::vector<Shown::Kind>{Shown::kBeep, Shown::kConfirm}));
  EXPECT_EQ(services.log[1].text, "Вы желаете перекодировать ?");
  EXPECT_EQ(InodeOf(dir / "a.htm"), inode);
  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPage);
  EXPECT_TRUE(auto_recode->isChecked());
  EXPECT_EQ(form.SelectedIndex(), -1);
}

// Every listed file is written, converted or not; missing files and files
// holding a zero byte are left alone and named in the final box.
TEST_F(BatchTest, ConvertsTheListAndNamesTheSkippedFiles) {
  const std::string zero = std::string("<meta charset=koi8-r>\n") + kHelloKoi + '\0' + "tail";
  WriteFile(dir / "koi.htm", kKoiPage);
  WriteFile(dir / "win.htm", Page("windows-1251", kHelloWin));
  WriteFile(dir / "plain.htm", "<p>no declaration\n");
  WriteFile(dir / "zero.htm", zero);
  WriteFile(dir / "last.htm", Page("koi8-r", kHelloKoi, "\r"));
  const ino_t plain_inode = InodeOf(dir / "plain.htm");
  List({dir / "koi.htm", dir / "win.htm", dir / "missing.htm", dir / "plain.htm", dir / "koi.htm",
        dir / "zero.htm", dir / "last.htm"});
  form.SetRG1Index(0);
  auto_recode->setChecked(true);
  std::vector<std::string> shown_during;
  Run([&](int) { shown_during.push_back(auto_recode->isChecked() ? "on" : "off"); });

  EXPECT_EQ(ReadFile(dir / "koi.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "win.htm"), Page("windows-1251", kHelloWin, "\r\n"));
  EXPECT_EQ(ReadFile(dir / "plain.htm"), "<p>no declaration\r\n");
  EXPECT_NE(InodeOf(dir / "plain.htm"), plain_inode);  // written although unconverted
  EXPECT_EQ(ReadFile(dir / "zero.htm"), zero);
  EXPECT_EQ(ReadFile(dir / "last.htm"), kKoiPageAs1251);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.htm"));
  EXPECT_EQ(FolderEntries(dir.path()).size(), 5u);  // no temporary file left

  ASSERT_EQ(services.Kinds(),
            (std::vector<Shown::Kind>{Shown::kBeep, Shown::kConfirm, Shown::kBeep, Shown::kPlain}));
  // "Готово !!!" with the run's counts, the skipped files and why, and
  // every file in the report; koi.htm, listed twice, is one page.
  EXPECT_EQ(services.log[3].text, "Готово !!!");
  const std::string missing = (dir / "missing.htm") + ": файл не найден";
  const std::string zero_skipped = (dir / "zero.htm") + ": содержит нулевой байт, оставлен как был";
  EXPECT_EQ(services.log[3].informative.toStdString(),
            "Перекодировано: 2\n"
            "Перекодировать было нечего: 2\n"
            "Пропущено: 2\n"
            "    " +
                missing +
                "\n"
                "    " +
                zero_skipped +
                "\n"
                "Переименовано файлов: 0\n"
                "Символов записано ссылками: 0\n"
                "Исправлено ссылок на переименованные файлы: 0\n"
                "Записано файлов (их можно отменить): 4");
  EXPECT_EQ(services.log[3].details.toStdString(),
            "перекодирован " + (dir / "koi.htm") + "\n" + "записан без перекодирования " +
                (dir / "win.htm") + "\n" + "пропущен " + missing + "\n" +
                "записан без перекодирования " + (dir / "plain.htm") + "\n" + "пропущен " +
                zero_skipped + "\n" + "перекодирован " + (dir / "last.htm"));
  EXPECT_FALSE(shown_during.empty());
  for (const std::string& state : shown_during) EXPECT_EQ(state, "off");
  EXPECT_TRUE(auto_recode->isChecked());

  EXPECT_EQ(form.SelectedIndex(), 6);
  EXPECT_EQ(Viewer().toStdString(), ui::DecodeWin1251(kKoiPageAs1251).toStdString());
  EXPECT_EQ(FrameCaption(), QString::fromStdString(dir / "last.htm"));
  EXPECT_EQ(StatusText(), QString::fromStdString(dir / "last.htm"));
  EXPECT_EQ(list->count(), 7);
}

TEST_F(BatchTest, WithNothingSkippedTheBoxReadsDoneAlone) {
  WriteFile(dir / "a.htm", Page("windows-1251", kHelloWin));
  List({dir / "a.htm"});
  form.SetRG1Index(1);
  auto_recode->setChecked(false);
  Run();
  EXPECT_EQ(ReadFile(dir / "a.htm"), Page("KOI8-R", kHelloKoi, "\r\n"));
  ASSERT_EQ(services.log.size(), 4u);
  EXPECT_EQ(services.log[3].text, "Готово !!!");
  EXPECT_FALSE(auto_recode->isChecked());
}

// The box names the first skipped files; its details name every one.
TEST_F(BatchTest, EverySkippedFileIsInTheReportsDetails) {
  std::vector<std::string> paths;
  QStringList lines;
  for (int i = 0; i < 12; ++i) {
    paths.push_back(dir / ("gone" + std::to_string(i) + ".htm"));
    lines << QString::fromStdString(paths.back()) + ": файл не найден";
  }
  List(paths);
  form.SetRG1Index(0);
  Run();
  ASSERT_EQ(services.log.size(), 4u);
  const QStringList facts = services.log[3].informative.split('\n');
  ASSERT_GE(facts.size(), 7);
  EXPECT_EQ(facts[2], "Пропущено: 12");
  EXPECT_EQ(facts.mid(3, 3),
            QStringList({"    " + lines[0], "    " + lines[1], "    " + lines[2]}));
  EXPECT_EQ(facts[6], "    … и ещё 9 (все — в отчёте)");
  QStringList report;
  for (const QString& line : lines) report << "пропущен " + line;
  EXPECT_EQ(services.log[3].details, report.join('\n'));
}

// A name whose lower case is longer than a name may be cannot be created.
TEST_F(BatchTest, AFileThatCannotBeSavedEndsTheRunThere) {
  std::string upper_name;
  std::string lower_name;
  for (int i = 0; i < 125; ++i) {
    upper_name += "\xC8\xBA";      // U+023A, two bytes
    lower_name += "\xE2\xB1\xA5";  // U+2C65, three bytes
  }
  upper_name += ".htm";
  lower_name += ".htm";
  WriteFile(dir / "first.htm", kKoiPage);
  WriteFile(dir / upper_name, kKoiPage);
  WriteFile(dir / "third.htm", kKoiPage);
  const ino_t third_inode = InodeOf(dir / "third.htm");
  List({dir / "first.htm", dir / "missing.htm", dir / upper_name, dir / "third.htm"});
  form.SetRG1Index(0);
  lower_case->setChecked(true);
  auto_recode->setChecked(true);
  Run();

  EXPECT_EQ(ReadFile(dir / "first.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / upper_name), kKoiPage);
  EXPECT_EQ(ReadFile(dir / "third.htm"), kKoiPage);
  EXPECT_EQ(InodeOf(dir / "third.htm"), third_inode);
  EXPECT_EQ(FolderEntries(dir.path()),
            (std::vector<std::string>{"first.htm", "third.htm", upper_name}));
  // The standard report alone, telling how far the run got and what it
  // skipped on the way.
  ASSERT_EQ(services.Kinds(),
            (std::vector<Shown::Kind>{Shown::kBeep, Shown::kConfirm, Shown::kErrorReport}));
  EXPECT_EQ(services.log[2].text,
            QString::fromStdString("Cannot create file " + (dir / lower_name) + "."));
  EXPECT_EQ(services.log[2].details,
            QString::fromStdString("Обработано файлов: 2 из 4, не начато: 1\n" +
                                   (dir / "missing.htm") + ": файл не найден"));
  EXPECT_TRUE(auto_recode->isChecked());
  EXPECT_EQ(form.SelectedIndex(), 2);
  EXPECT_EQ(FrameCaption(), QString::fromStdString(dir / upper_name));
  EXPECT_FALSE(form.BatchRunning());
  EXPECT_TRUE(form.findChild<QFrame*>("Panel4")->isEnabled());
}

TEST_F(BatchTest, LowerCaseNamesRenameTheFileAndTheEntryFollows) {
  ASSERT_EQ(::mkdir((dir / "Web").c_str(), 0755), 0);
  WriteFile(dir / "Web/Index.HTM", kKoiPage);
  WriteFile(dir / "Web/Other.htm", "mine\n");
  WriteFile(dir / "Web/other.htm", "theirs\n");
  List({dir / "Web/Index.HTM", dir / "Web/Other.htm"});
  form.SetRG1Index(0);
  lower_case->setChecked(true);
  Run();

  EXPECT_EQ(ReadFile(dir / "Web/index.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "Web/Other.htm"), "mine\n");
  EXPECT_EQ(ReadFile(dir / "Web/other.htm"), "theirs\n");
  EXPECT_EQ(FolderEntries(dir / "Web"),
            (std::vector<std::string>{"Other.htm", "index.htm", "other.htm"}));
  EXPECT_EQ(form.ListBox1->PathAt(0), dir / "Web/index.htm");
  EXPECT_EQ(testing_support::Entry(list, 0).text(), QString::fromStdString(dir / "Web/index.htm"));
  EXPECT_EQ(form.ListBox1->PathAt(1), dir / "Web/Other.htm");
  ASSERT_EQ(services.log.size(), 3u);
  EXPECT_EQ(services.log[2].details, "Обработано файлов: 1 из 2, не начато: 0");
  EXPECT_EQ(services.log[2].text,
            QString::fromStdString("Cannot create file " + (dir / "Web/other.htm") +
                                   ": a different file has that name."));
}

// A listed page whose links count from a <base href> elsewhere keeps them, and
// the end box names it among the pages whose links were not followed.
TEST_F(BatchTest, LinksLeftForABaseElsewhereAreNamed) {
  ASSERT_EQ(::mkdir((dir / "Web").c_str(), 0755), 0);
  WriteFile(dir / "Web/Other.HTM", kKoiPage);
  const std::string based = "<base href=\"http://example.org/\"><a href=\"Other.HTM\">o</a>\r\n";
  WriteFile(dir / "Web/based.htm", based);
  List({dir / "Web/Other.HTM", dir / "Web/based.htm"});
  form.SetRG1Index(0);
  lower_case->setChecked(true);
  Run();
  EXPECT_EQ(ReadFile(dir / "Web/based.htm"), based);
  const QString facts = services.log.back().informative;
  EXPECT_TRUE(facts.contains(QString::fromStdString(
      "Ссылки не исправлены на страницах: 1\n    " + (dir / "Web/based.htm") +
      ": ссылки отсчитываются от <base href> вне сайта, оставлены как есть")))
      << facts.toStdString();
}

// The Open command lists the chosen file twice; under its lower-cased name
// every entry naming it follows, and nothing is reported missing.
TEST_F(BatchTest, EveryEntryNamingARenamedFileFollowsIt) {
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  WriteFile(dir / "Index.HTM", kKoiPage);
  List({dir / "Index.HTM", dir / "Index.HTM", dir / "sub/../Index.HTM"});
  form.SetRG1Index(0);
  lower_case->setChecked(true);
  Run();

  EXPECT_EQ(ReadFile(dir / "index.htm"), kKoiPageAs1251);
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"index.htm", "sub"}));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(form.ListBox1->PathAt(row), dir / "index.htm") << row;
  ASSERT_EQ(services.log.size(), 4u);
  EXPECT_EQ(services.log[3].text, "Готово !!!");
}

// During a run only the cancel button works; cancelling ends the run before the
// next file and says how far it got.
TEST_F(BatchTest, DuringARunOnlyCancelIsTaken) {
  for (const char* name : {"a.htm", "b.htm", "c.htm"}) WriteFile(dir / name, kKoiPage);
  List({dir / "a.htm", dir / "b.htm", dir / "c.htm"});
  form.SetRG1Index(0);
  bool checked = false;
  Run([&](int n) {
    if (n != 1) return;
    checked = true;
    EXPECT_TRUE(form.BatchRunning());
    EXPECT_FALSE(form.findChild<QFrame*>("Panel2")->isEnabled());
    EXPECT_FALSE(form.findChild<QFrame*>("Panel4")->isEnabled());
    EXPECT_FALSE(form.findChild<QMenuBar*>("MainMenu1")->isEnabled());
    auto* progress = form.findChild<QLabel*>("BatchProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->text(), "Файл 1 из 3");
    const std::size_t boxes = services.log.size();
    form.findChild<QAction*>("N6")->trigger();  // no second run
    EXPECT_EQ(services.log.size(), boxes);
    auto* cancel = form.findChild<QPushButton*>("BatchCancel");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  ASSERT_TRUE(checked);

  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "b.htm"), kKoiPage);
  EXPECT_EQ(ReadFile(dir / "c.htm"), kKoiPage);
  ASSERT_EQ(services.Kinds(),
            (std::vector<Shown::Kind>{Shown::kBeep, Shown::kConfirm, Shown::kPlain}));
  EXPECT_EQ(services.log[2].text, "Прервано !!! Обработано файлов: 1 из 3");
  EXPECT_TRUE(auto_recode->isChecked());
  EXPECT_FALSE(form.BatchRunning());
  EXPECT_TRUE(form.findChild<QFrame*>("Panel4")->isEnabled());
  EXPECT_TRUE(form.findChild<QMenuBar*>("MainMenu1")->isEnabled());
  EXPECT_FALSE(form.findChild<QPushButton*>("BatchCancel")->isVisible());
  EXPECT_EQ(FrameCaption(), QString::fromStdString(dir / "a.htm"));
}

TEST_F(BatchTest, ClosingTheWindowDuringARunCancelsItThenCloses) {
  WriteFile(dir / "a.htm", kKoiPage);
  WriteFile(dir / "b.htm", kKoiPage);
  List({dir / "a.htm", dir / "b.htm"});
  form.SetRG1Index(0);
  Run([&](int n) {
    if (n == 1) form.close();
  });
  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "b.htm"), kKoiPage);
  ASSERT_EQ(services.log.size(), 3u);
  EXPECT_EQ(services.log[2].text, "Прервано !!! Обработано файлов: 1 из 2");
  EXPECT_TRUE(form.isVisible());  // the report comes first
  QApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
}

// The target and the lower-case option are read anew for every file.
TEST_F(BatchTest, TheTargetAndTheLowerCaseOptionAreReadPerFile) {
  WriteFile(dir / "A.htm", kKoiPage);
  WriteFile(dir / "B.htm", Page("windows-1251", kHelloWin));
  List({dir / "A.htm", dir / "B.htm"});
  form.SetRG1Index(0);
  Run([&](int n) {
    if (n != 1) return;
    form.SetRG1Index(1);
    lower_case->setChecked(true);
  });
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"A.htm", "b.htm"}));
  EXPECT_EQ(ReadFile(dir / "A.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "b.htm"), Page("KOI8-R", kHelloKoi, "\r\n"));
}

// The third item converts to UTF-8 through the same engine; a page that
// cannot be converted back is named in the report with the reason.
TEST_F(BatchTest, TheThirdItemConvertsToUtf8) {
  WriteFile(dir / "typo.htm", "<meta charset=cp1251><p>\xAB\xCF\xF0\xE8\xBB \x97</p>\n");
  WriteFile(dir / "bad.htm", "<meta charset=utf-8><p>\xCF\xF0\r\n");
  List({dir / "typo.htm", dir / "bad.htm"});
  form.findChild<QRadioButton*>("RG1Item2")->click();
  Run();
  EXPECT_EQ(ReadFile(dir / "typo.htm"),
            "<meta charset=UTF-8><p>\xC2\xAB\xD0\x9F\xD1\x80\xD0\xB8\xC2\xBB "
            "\xE2\x80\x94</p>\r\n");
  ASSERT_EQ(services.log.size(), 4u);
  EXPECT_EQ(services.log[3].text, "Готово !!!");

  // Back to KOI8-R: what KOI8-R lacks becomes references; the page whose bytes
  // are not the UTF-8 it declares is left alone.
  form.SetRG1Index(1);
  services.log.clear();
  Run();
  EXPECT_EQ(ReadFile(dir / "typo.htm"),
            "<meta charset=KOI8-R><p>&#171;\xF0\xD2\xC9&#187; &#8212;</p>\r\n");
  EXPECT_EQ(ReadFile(dir / "bad.htm"), "<meta charset=utf-8><p>\xCF\xF0\r\n");
  ASSERT_EQ(services.log.size(), 4u);
  EXPECT_EQ(services.log[3].text, "Готово !!!");
  EXPECT_TRUE(services.log[3].informative.contains(
      QString::fromStdString("Пропущено: 1\n    " + (dir / "bad.htm") +
                             ": объявлен UTF-8, но байты не UTF-8, оставлен как был")))
      << services.log[3].informative.toStdString();
}

// Once the run is over and the auto-recode option is back, the last page, now
// UTF-8, reads as text in the viewer, as it does when selected.
TEST_F(BatchTest, AfterTheRunAUtf8PageIsShownAsText) {
  WriteFile(dir / "typo.htm", "<meta charset=cp1251><p>\xAB\xCF\xF0\xE8\xBB \x97</p>\n");
  List({dir / "typo.htm"});
  form.CheckBox2->setChecked(true);
  form.findChild<QRadioButton*>("RG1Item2")->click();
  Run();
  EXPECT_TRUE(form.CheckBox2->isChecked());
  EXPECT_EQ(Viewer(), QString::fromUtf8("<meta charset=UTF-8><p>«При» —</p>\n"));
}

}  // namespace
