// What the window shows of each page's encoding, offscreen: marks, tooltips
// and the status panel; the viewer for an undeclared page; drops on the list;
// the batch trusting the content and keeping a site's links.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QUrl>
#include <set>
#include <string>
#include <vector>

#include "tests/support/drag_splitter.h"
#include "tests/support/list_entries.h"
#include "tests/support/mixed_case_site.h"
#include "tests/support/page_reading.h"
#include "tests/support/window_fixture.h"
#include "ui/win1251_codec.h"

namespace {

using convert::Charset;
using testing_support::Encoded;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::kRussianSentence;
constexpr auto& kRussian = kRussianSentence;
constexpr auto PageIn = testing_support::RussianPageIn;

class EncodingUiTest : public testing_support::WindowFixture {
 protected:
  // Adds to the entries already there: tests that call it several times count on the earlier rows
  // staying in place.
  void List(const std::vector<std::string>& paths) { testing_support::ListPaths(form, paths); }

  // Moves by keys, Home and then Down once per row, so the selection changes through the list's
  // own key handling. The ASSERT ends only this helper; the calling test goes on after a failure.
  void SelectByKey(int row) {
    form.ListBox1->setFocus();
    QTest::keyClick(form.ListBox1, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(form.ListBox1, Qt::Key_Down);
    ASSERT_EQ(form.SelectedIndex(), row);
  }

  // Plays a drop as two events sent to the viewport. The enter event has to go first and be
  // accepted, although it is built second; both share data, which must outlive them.
  void Drop(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.ListBox1->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QApplication::sendEvent(form.ListBox1->viewport(), &drop);
  }

  // Kept apart from the fixture's dir, where the settings file is written, so that a walk over the
  // pages meets only pages.
  TempDir pages;
};

TEST_F(EncodingUiTest, AContradictedPageIsMarkedAndTheStatusTellsBothSides) {
  WriteFile(pages / "lies.htm", PageIn(Charset::kKoi8r, "<meta charset=windows-1251>"));
  WriteFile(pages / "true.htm", PageIn(Charset::kKoi8r, "<meta charset=koi8-r>"));
  WriteFile(pages / "bare.htm", PageIn(Charset::kUtf8, ""));
  List({pages / "lies.htm", pages / "true.htm", pages / "bare.htm"});

  const testing_support::ListedEntry lies = testing_support::Entry(form.ListBox1, 0);
  QTRY_VERIFY(lies.toolTip().contains(u'\n'));
  EXPECT_EQ(lies.toolTip(), QString::fromStdString(pages / "lies.htm") +
                                "\nОбъявлена кодировка windows-1251, а текст читается как koi8-r");
  EXPECT_FALSE(lies.icon().isNull());
  for (int row : {1, 2}) {
    const testing_support::ListedEntry item = testing_support::Entry(form.ListBox1, row);
    EXPECT_TRUE(item.icon().isNull()) << row;
    EXPECT_EQ(item.toolTip(), item.text()) << row;
  }

  auto* status = Find<QLabel>("EncodingLabel");
  SelectByKey(0);
  EXPECT_EQ(status->text(), "Кодировка: объявлена windows-1251, по содержимому: koi8-r");
  SelectByKey(2);
  EXPECT_EQ(status->text(), "Кодировка: не объявлена, по содержимому: utf-8");
}

// Marks are read off the window's thread, entries in view first, and follow
// the list as it changes: entries of a list replaced meanwhile get none.
TEST_F(EncodingUiTest, MarksComeForEntriesInViewFirstAndFollowTheList) {
  std::string body;
  for (int i = 0; i < 40; ++i) body += std::string(kRussian) + "\r\n";
  const std::string honest = Encoded("<meta charset=koi8-r>" + body, Charset::kKoi8r);
  const std::string lying = Encoded("<meta charset=windows-1251>" + body, Charset::kKoi8r);
  std::vector<std::string> first;
  for (int i = 0; i < 2000; ++i) {
    first.push_back(pages / ("p" + std::to_string(i) + ".htm"));
    WriteFile(first.back(), i == 0 || i == 1999 ? lying : honest);
  }
  List(first);
  form.ListBox1->scrollToBottom();
  const testing_support::ListedEntry last = testing_support::Entry(form.ListBox1, 1999);
  QTRY_VERIFY(!last.icon().isNull());
  EXPECT_FALSE(form.MarksRead()) << "the entry in view came before the others";

  // A new list while the first is being read.
  form.ListBox1->RemoveAll();
  const std::vector<std::string> second = {first[5], first[1999], first[7]};
  List(second);
  QTRY_VERIFY_WITH_TIMEOUT(form.MarksRead(), 60000);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(testing_support::Entry(form.ListBox1, row).icon().isNull(), row != 1) << row;
  }
}

// A list longer than the reader is handed at once is read to its end, and each
// mark stays with its entry when an entry above it is taken off.
TEST_F(EncodingUiTest, EveryEntryOfALongListIsMarkedAndMarksFollowRemovals) {
  const std::string honest =
      Encoded("<meta charset=koi8-r>" + std::string(kRussian), Charset::kKoi8r);
  const std::string lying = Encoded(
      "<meta charset=windows-1251>" + std::string(kRussian) + kRussian + kRussian + kRussian,
      Charset::kKoi8r);
  constexpr int kEntries = 5000;
  const std::set<int> lies = {1, 2500, kEntries - 1};
  std::vector<std::string> paths;
  for (int i = 0; i < kEntries; ++i) {
    paths.push_back(pages / ("p" + std::to_string(i) + ".htm"));
    WriteFile(paths.back(), lies.contains(i) ? lying : honest);
  }
  List(paths);
  QTRY_VERIFY_WITH_TIMEOUT(form.MarksRead(), 120000);
  const auto marked = [&] {
    std::set<int> rows;
    for (int row = 0; row < form.ListBox1->count(); ++row) {
      if (!testing_support::Entry(form.ListBox1, row).icon().isNull()) rows.insert(row);
    }
    return rows;
  };
  EXPECT_EQ(marked(), lies);

  SelectByKey(0);
  QTest::keyClick(form.ListBox1, Qt::Key_F8);
  EXPECT_EQ(form.ListBox1->count(), kEntries - 1);
  EXPECT_EQ(marked(), (std::set<int>{0, 2499, kEntries - 2}));
  SelectByKey(0);
  QTest::keyClick(form.ListBox1, Qt::Key_F8);
  EXPECT_EQ(marked(), (std::set<int>{2498, kEntries - 3}));
  EXPECT_EQ(testing_support::Entry(form.ListBox1, 2498).toolTip(),
            QString::fromStdString(paths[2500]) +
                "\nОбъявлена кодировка windows-1251, а текст читается как koi8-r");
}

// The auto-recode option reads only a page declaring KOI8-R; an undeclared or
// mislabelled page is read by its content when the user asks for it, and the
// caption and the status say so.
TEST_F(EncodingUiTest, APageIsReadByItsContentWhenAskedFor) {
  struct Case {
    const char* name;
    Charset in;
    const char* head;
    bool readable_as_declared;
  };
  const Case cases[] = {
      {"koi-declared.htm", Charset::kKoi8r, "<meta charset=koi8-r>", true},
      {"koi-bare.htm", Charset::kKoi8r, "", false},
      {"utf8-bare.htm", Charset::kUtf8, "", false},
      {"koi-as-1251.htm", Charset::kKoi8r, "<meta charset=windows-1251>", false},
      {"utf8-as-1251.htm", Charset::kUtf8, "<meta charset=windows-1251>", false},
      {"1251-as-koi.htm", Charset::kWindows1251, "<meta charset=koi8-r>", false},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    paths.push_back(pages / c.name);
    WriteFile(paths.back(), PageIn(c.in, c.head));
  }
  List(paths);
  const QString russian = QString::fromUtf8(kRussian);
  for (int row = 0; row < static_cast<int>(paths.size()); ++row) {
    const Case& c = cases[row];
    SelectByKey(row);
    EXPECT_EQ(form.Memo1->toPlainText().contains(russian), c.readable_as_declared) << c.name;
    EXPECT_EQ(form.GroupBox1->title(), QString::fromStdString(paths[row])) << c.name;

    QTest::keyClick(form.ListBox1, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(form.ShowByContent->isVisible());
    form.ShowByContent->trigger();
    EXPECT_TRUE(form.Memo1->toPlainText().contains(russian)) << c.name;
    const QString reads = c.in == Charset::kKoi8r  ? "koi8-r"
                          : c.in == Charset::kUtf8 ? "utf-8"
                                                   : "windows-1251";
    EXPECT_EQ(form.GroupBox1->title(),
              QString::fromStdString(paths[row]) + " (по содержимому: " + reads + ")")
        << c.name;
    EXPECT_EQ(form.Label1->text(), QString::fromStdString(paths[row]));
    EXPECT_TRUE(form.EncodingLabel->text().endsWith("(показано по содержимому)")) << c.name;
    // Read by content, the page is shown, not changed.
    EXPECT_EQ(ReadFile(paths[row]), PageIn(c.in, c.head)) << c.name;
  }
}

// F2 on a page whose content contradicts its declaration leaves it as it is
// and says why, instead of garbling it further.
TEST_F(EncodingUiTest, RecodeForViewSaysWhyItLeavesAMislabelledPage) {
  const std::string lies = PageIn(Charset::kWindows1251, "<meta charset=koi8-r>");
  WriteFile(pages / "lies.htm", lies);
  const std::string utf8 = PageIn(Charset::kUtf8, "<meta charset=windows-1251>");
  WriteFile(pages / "utf8.htm", utf8);
  List({pages / "lies.htm", pages / "utf8.htm"});
  form.CheckBox2->setChecked(false);
  const struct {
    int row;
    std::string bytes;
    QString says;
  } cases[] = {
      {0, lies, "объявлена кодировка koi8-r, а текст читается как windows-1251"},
      {1, utf8, "объявлена кодировка windows-1251, а текст читается как utf-8"},
  };
  for (const auto& c : cases) {
    SelectByKey(c.row);
    QTest::keyClick(form.ListBox1, Qt::Key_F2);
    EXPECT_EQ(form.WorkingText(), c.bytes) << c.row;
    ASSERT_FALSE(services.log.empty());
    EXPECT_EQ(services.log.back().kind, testing_support::Shown::kInformation);
    EXPECT_TRUE(services.log.back().text.contains(c.says))
        << services.log.back().text.toStdString();
    EXPECT_TRUE(services.log.back().text.contains("\"Показать по содержимому\""));
  }
}

TEST_F(EncodingUiTest, DroppedFilesAndFoldersAreAdded) {
  std::filesystem::create_directory(pages / "site");
  WriteFile(pages / "site/b.HTM", "b");
  WriteFile(pages / "site/a.html", "a");
  WriteFile(pages / "site/notes.txt", "n");
  WriteFile(pages / "one.txt", "x");
  List({pages / "first.htm"});
  Drop({pages / "one.txt", pages / "site", pages / "gone.htm"});
  ASSERT_EQ(form.ListBox1->count(), 4);
  EXPECT_EQ(form.ListBox1->PathAt(1), pages / "one.txt");
  // As the Open command's scan gives them: one extension line after the other.
  EXPECT_EQ(form.ListBox1->PathAt(2), pages / "site/b.HTM");
  EXPECT_EQ(form.ListBox1->PathAt(3), pages / "site/a.html");
  EXPECT_EQ(testing_support::Entry(form.ListBox1, 3).toolTip(),
            QString::fromStdString(pages / "site/a.html"));
}

// The list opens at its design width in a small window and at a share of a
// wide one, and keeps its share, the one the user drags it to included.
TEST_F(EncodingUiTest, TheListTakesAShareOfAWideWindowAndKeepsIt) {
  auto* splitter = Find<QSplitter>("ListSplitter");
  const auto list_width = [&] {
    QApplication::processEvents();
    return splitter->sizes().value(0);
  };
  const auto total = [&] { return splitter->sizes().value(0) + splitter->sizes().value(1); };
  form.resize(435, 300);
  EXPECT_EQ(list_width(), 241);
  form.resize(1600, 900);
  EXPECT_NEAR(list_width(), 0.3 * total(), 2);
  testing_support::DragSplitter(*splitter, total() / 2);
  QApplication::processEvents();
  form.resize(1200, 900);
  EXPECT_NEAR(list_width(), 0.5 * total(), 2) << "the user's share";
}

TEST_F(EncodingUiTest, TheBatchTrustsTheContentWhenAskedAndKeepsTheLinks) {
  const std::vector<std::string> site = testing_support::WriteSite(pages.path());
  // The label contradicts the text, and the link's case differs from the index.htm expected after
  // the run, so this one page tests both trust in the content and the repair of links.
  WriteFile(pages / "Lies.htm",
            PageIn(Charset::kKoi8r, "<meta charset=windows-1251>") + "<a href=Index.HTM>i</a>");
  for (const std::string& path : site) {
    if (testing_support::IsPage(path)) List({path});
  }
  List({pages / "Lies.htm"});
  auto* detect = Find<QCheckBox>("CheckBox4");
  EXPECT_FALSE(detect->isChecked());
  detect->setChecked(true);
  form.CheckBox3->setChecked(true);
  form.SetRG1Index(static_cast<int>(Charset::kUtf8));
  // Answers one confirmation with yes, so that the run can go ahead without a user.
  services.confirm_answers = {true};
  form.N6->trigger();

  int walked = 0;
  EXPECT_EQ(testing_support::BrokenLinks(pages.path(), walked), std::vector<std::string>());
  // The extra one is the link added in Lies.htm. The count also proves that links were really
  // followed, since an empty list of broken ones would otherwise mean little.
  EXPECT_EQ(walked, testing_support::kSiteLinks + 1);
  // Readable Russian here shows that the bytes were taken as KOI8-R; read as the declared
  // windows-1251 they would have become other letters. The file is also found under its lower-case
  // name.
  EXPECT_EQ(ReadFile(pages / "lies.htm"),
            PageIn(Charset::kUtf8, "<meta charset=UTF-8>") + "<a href=index.htm>i</a>");
  // The list entry has to follow the renamed file, or the row would point to a path that the run
  // has done away with.
  EXPECT_EQ(form.ListBox1->PathAt(form.ListBox1->count() - 1), pages / "lies.htm");
  // The status speaks of the page as the run left it, not as it was.
  EXPECT_EQ(Find<QLabel>("EncodingLabel")->text(),
            "Кодировка: объявлена utf-8, по содержимому: utf-8");

  // The option is kept once it differs from its default, and then follows it.
  bool can_close = true;
  form.FormCloseQuery(can_close);
  EXPECT_NE(ReadFile(dir / "Tarvolin.ini").find("YesDetectEncoding=1"), std::string::npos);
  detect->setChecked(false);
  form.FormCloseQuery(can_close);
  // Back at its default, the option is written as 0 and not dropped, because the file already
  // holds a value for it.
  EXPECT_NE(ReadFile(dir / "Tarvolin.ini").find("YesDetectEncoding=0"), std::string::npos);
}

}  // namespace
