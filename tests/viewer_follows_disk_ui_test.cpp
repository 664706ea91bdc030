// The viewer, its caption and both status panels describe the selected entry's
// file as it is on disk after whatever changed it: a batch to each target, an
// undo, a new list, an error box; and the batch's question tells its facts.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <functional>

#include <unistd.h>

#include "convert/page/document.h"
#include "tests/support/list_entries.h"
#include "tests/support/page_reading.h"
#include "tests/support/window_fixture.h"
#include "ui/chosen_path.h"
#include "ui/win1251_codec.h"

namespace {

using convert::Charset;
using testing_support::Encoded;
using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::TempDir;
using testing_support::WriteFile;

// The same UTF-8 sentence serves two checks: decoded with fromUtf8 it is looked for in the viewer,
// and through Encoded it is looked for as raw bytes in a file on disk.
constexpr auto& kText = testing_support::kRussianSentence;

// The byte encoding and the declared name are independent, so a page can be made to lie: ListSite
// passes Windows-1251 bytes with "koi8-r".
std::string PageIn(Charset bytes, const std::string& declared) {
  return testing_support::RussianPageIn(bytes, "<meta charset=" + declared + ">");
}

// What the window tells of the entry it shows.
struct Described {
  QString viewer, caption, status, encoding;
  // Equality covers all four strings, so comparing two snapshots also catches a stale caption,
  // status or encoding panel beside a correct text.
  bool operator==(const Described&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Described. The viewer's text is cut to 120 characters to keep a failure message short.
void PrintTo(const Described& d, std::ostream* os) {
  *os << d.caption.toStdString() << " | " << d.status.toStdString() << " | "
      << d.encoding.toStdString() << " | " << d.viewer.left(120).toStdString();
}

class ViewerFollowsDiskTest : public testing_support::WindowFixture {
 protected:
  // The journal member is constructed before this body runs, so its path is ready here; the final
  // 1 makes setenv replace a value inherited from the environment.
  ViewerFollowsDiskTest() {
    ::setenv("XDG_STATE_HOME", journal.path().c_str(), 1);
    // With this box off a batch leaves file names as they are; tests about renaming tick it
    // themselves.
    form.CheckBox3->setChecked(false);
  }

  Described Now() const {
    return {form.Memo1->toPlainText(), form.GroupBox1->title(), form.Label1->text(),
            form.EncodingLabel->text()};
  }
  // Selects the entry again by hand, with a click, and tells what that shows.
  Described SelectedByHand(int row) {
    form.CheckBox1->setChecked(true);
    // Clearing first makes the click a new selection even when the row is already the selected
    // one. CheckBox1 must be on as well, or the click would select without showing the page.
    form.ListBox1->clearSelection();
    const QPoint at = form.ListBox1->RowRect(row).center();
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(form.SelectedIndex(), row);
    return Now();
  }
  // Answers the batch's question with yes and triggers the run. The optional callback hangs on a
  // zero-interval timer, so it is called while the run lets the event loop turn; the timer is
  // local and stops when this method returns.
  void RunBatch(int target, const std::function<void()>& during = {}) {
    form.SetRG1Index(target);
    services.confirm_answers = {true};
    QTimer pump;
    if (during) {
      pump.setInterval(0);
      QObject::connect(&pump, &QTimer::timeout, during);
      pump.start();
    }
    form.N6->trigger();
  }
  // The window with no page shown: the frame caption falls back to its own title and the other
  // three texts are empty.
  static Described Empty() { return {"", "Текст", "", ""}; }

  TempDir journal;
};

// After a run to each target, with auto-recode on and off, the window shows
// the last page as selecting it by hand would; with auto-recode on it reads.
TEST_F(ViewerFollowsDiskTest, AfterABatchToEachTargetTheLastPageIsShownAsOnDisk) {
  for (const int target : {0, 1, 2}) {
    for (const bool auto_recode : {true, false}) {
      SCOPED_TRACE(testing::Message() << "target " << target << ", auto-recode " << auto_recode);
      // Both pages are written anew in each round, because the previous run has converted them in
      // place under the same paths.
      form.ListBox1->RemoveAll();
      const std::string first = dir / "first.htm";
      const std::string last = dir / "last.htm";
      WriteFile(first, PageIn(Charset::kWindows1251, "windows-1251"));
      WriteFile(last, PageIn(Charset::kKoi8r, "koi8-r"));
      testing_support::ListPaths(form, {first, last});
      form.CheckBox2->setChecked(auto_recode);
      RunBatch(target);
      ASSERT_EQ(services.log.back().text, "Готово !!!");

      // The snapshot must be taken before SelectedByHand, whose click fills the same widgets again
      // and would hide a page left stale by the run.
      const Described after = Now();
      EXPECT_EQ(after.caption, QString::fromStdString(last));
      EXPECT_EQ(after.status, QString::fromStdString(last));
      EXPECT_FALSE(after.encoding.isEmpty());
      // With auto-recode off the viewer may show a converted page's bytes without decoding them,
      // so readable text is required just in the other case; the comparison with a click below
      // covers both.
      if (auto_recode) {
        EXPECT_TRUE(after.viewer.contains(QString::fromUtf8(kText)));
      }
      EXPECT_EQ(after, SelectedByHand(1));
    }
  }
}

// While the run goes, a page shown is read by what it declares now, whatever
// the auto-recode option says.
TEST_F(ViewerFollowsDiskTest, DuringABatchAShownPageIsReadByItsNewDeclaration) {
  // Target 0 would prove nothing here: the pages start as Windows-1251, so their text would read
  // the same before and after conversion.
  for (const int target : {1, 2}) {
    SCOPED_TRACE(target);
    form.ListBox1->RemoveAll();
    std::vector<std::string> pages;
    for (int i = 0; i < 40; ++i) {
      pages.push_back(dir / ("p" + std::to_string(i) + ".htm"));
      WriteFile(pages.back(), PageIn(Charset::kWindows1251, "windows-1251"));
    }
    testing_support::ListPaths(form, pages);
    QStringList seen;
    // Samples the viewer during the run and skips moments when it is empty. A page decoded by its
    // old declaration would leave a sample without the Russian sentence.
    RunBatch(target, [&] {
      if (!form.Memo1->toPlainText().isEmpty()) seen << form.Memo1->toPlainText();
    });
    // Without a sample the loop below would pass without checking anything.
    ASSERT_FALSE(seen.isEmpty());
    for (const QString& text : seen)
      EXPECT_TRUE(text.contains(QString::fromUtf8(kText))) << text.toStdString();
  }
}

TEST_F(ViewerFollowsDiskTest, AfterAnUndoTheRestoredPageIsShown) {
  form.CheckBox3->setChecked(true);
  const std::string page = dir / "Index.HTM";
  WriteFile(page, PageIn(Charset::kKoi8r, "koi8-r"));
  testing_support::ListPaths(form, {page});
  RunBatch(0);
  // The lower-cased name in the list shows that the batch did rename the file, so the undo has
  // both a name and an encoding to restore.
  ASSERT_EQ(form.ListBox1->PathAt(0), dir / "index.htm");

  services.confirm_answers = {true};
  form.UndoLast->trigger();
  ASSERT_EQ(form.ListBox1->PathAt(0), page);
  const Described after = Now();
  EXPECT_EQ(after.caption, QString::fromStdString(page));
  EXPECT_TRUE(after.viewer.contains(QString::fromUtf8(kText)));
  // The batch went to Windows-1251, so the panel naming koi8-r means that the restored file was
  // read again.
  EXPECT_TRUE(after.encoding.contains("koi8-r")) << after.encoding.toStdString();
  EXPECT_EQ(after, SelectedByHand(0));
}

TEST_F(ViewerFollowsDiskTest, ANewListLeavesNoPageOfTheOldOne) {
  const std::string old_page = dir / "old.htm";
  WriteFile(old_page, PageIn(Charset::kWindows1251, "windows-1251"));
  testing_support::ListPaths(form, {old_page});
  SelectedByHand(0);
  ASSERT_EQ(form.GroupBox1->title(), QString::fromStdString(old_page));

  TempDir other;
  WriteFile(other / "new.htm", "<p>new</p>\r\n");
  // Stands in for the user in the next dialog. The cast holds as long as that dialog is a
  // QFileDialog, so this answer must be queued right before the command that opens it.
  services.exec_answers.push_back([&](QDialog& dialog) {
    static_cast<QFileDialog&>(dialog).selectFile(ui::DialogText(other / "new.htm"));
    return static_cast<int>(QDialog::Accepted);
  });
  services.confirm_answers = {false};
  form.N2->trigger();
  ASSERT_EQ(testing_support::ListedPaths(form), std::vector<std::string>{other / "new.htm"});
  // The new list has an entry, yet the window stays empty until that entry is shown.
  EXPECT_EQ(Now(), Empty());
}

class BatchQuestionTest : public ViewerFollowsDiskTest {
 protected:
  // Three pages, the second Windows-1251 bytes declaring KOI8-R: marked.
  void ListSite() {
    lies = dir / "lies.htm";
    WriteFile(dir / "a.htm", PageIn(Charset::kWindows1251, "windows-1251"));
    WriteFile(lies, PageIn(Charset::kWindows1251, "koi8-r"));
    // Pure ASCII bytes mean the same in Windows-1251 and KOI8-R, so this page is not marked and
    // the count of marked pages stays at one.
    WriteFile(dir / "c.htm", "<p>ascii</p>\r\n");
    testing_support::ListPaths(form, {dir / "a.htm", lies, dir / "c.htm"});
  }
  std::string lies;
};

TEST_F(BatchQuestionTest, TheQuestionTellsTheFactsAndOffersToTrustTheContent) {
  // offer left ticked or not: the marked page reads, or is garbled once more.
  for (const bool take_offer : {true, false}) {
    SCOPED_TRACE(take_offer);
    form.ListBox1->RemoveAll();
    ListSite();
    services.offer_answers = {take_offer};
    RunBatch(0);
    // Searched from the end because the run logs further messages after its question, and because
    // the log still holds the question of the earlier round.
    const Shown& question = *std::find_if(services.log.rbegin(), services.log.rend(),
                                          [](const Shown& s) { return s.kind == Shown::kConfirm; });
    EXPECT_EQ(question.text, "Вы желаете перекодировать ?");
    EXPECT_EQ(question.details,
              "Страниц в списке: 3\n"
              "Новая кодировка: Windows-1251\n"
              "Имена файлов останутся как есть\n"
              "Страниц с пометкой (текст читается не в объявленной кодировке): 1\n"
              "Определение кодировки по содержимому выключено: 1 из помеченных страниц будут "
              "перекодированы из объявленной кодировки, и их текст будет испорчен.");
    EXPECT_EQ(question.offer,
              "Перекодировать помеченные страницы по их содержимому (только в этот раз)");
    const std::string after = ReadFile(lies);
    // Taking the offer reads the bytes as Windows-1251, the target, so the sentence survives.
    // Declining it trusts the false koi8-r: byte 0xCF, "П" in Windows-1251, is taken for the
    // KOI8-R "о" and written as 0xEE, so the sentence is gone.
    EXPECT_EQ(after.find(Encoded(kText, Charset::kWindows1251)) != std::string::npos, take_offer);
    EXPECT_EQ(after.find("koi8-r"), std::string::npos) << "it declares the target now";
  }
}

TEST_F(BatchQuestionTest, WithDetectionOnOrLowerCaseTheFactsSaySoAndNothingIsOffered) {
  ListSite();
  form.CheckBox4->setChecked(true);
  form.CheckBox3->setChecked(true);
  form.SetRG1Index(1);
  // RunBatch would answer yes, so the command is triggered directly with a refusal. Nothing is
  // logged after the question then, and the checks can read it from the back of the log.
  services.confirm_answers = {false};
  form.N6->trigger();
  ASSERT_EQ(services.log.back().kind, Shown::kConfirm);
  EXPECT_EQ(services.log.back().details,
            "Страниц в списке: 3\n"
            "Новая кодировка: Koi8-r\n"
            "Имена файлов будут переведены в строчные буквы\n"
            "Страниц с пометкой (текст читается не в объявленной кодировке): 1\n"
            "Страниц со ссылками на переименованные файлы вне списка: 0\n"
            "Помеченные страницы будут перекодированы по их содержимому.");
  // Detection by content already covers the marked page, so there is nothing left to offer.
  EXPECT_EQ(services.log.back().offer, "");
  EXPECT_EQ(ReadFile(lies), PageIn(Charset::kWindows1251, "koi8-r")) << "Cancel touches nothing";
}

// A site whose server names the encoding: the question counts the pages
// whose server line the run rewrites or overrides, and afterwards the server
// names the target.
TEST_F(BatchQuestionTest, TheServersLineFollowsTheConversion) {
  WriteFile(dir / ".htaccess", "AddDefaultCharset windows-1251\n");
  WriteFile(dir / "a.htm", PageIn(Charset::kWindows1251, "windows-1251"));
  // This page declares nothing itself, so its encoding comes from the server's line alone, while
  // a.htm also has its own declaration; the question counts both.
  WriteFile(dir / "b.htm", testing_support::RussianPageIn(Charset::kWindows1251, ""));
  testing_support::ListPaths(form, {dir / "a.htm", dir / "b.htm"});
  RunBatch(1);
  const Shown& question = *std::find_if(services.log.rbegin(), services.log.rend(),
                                        [](const Shown& s) { return s.kind == Shown::kConfirm; });
  EXPECT_TRUE(question.details.contains(
      QStringLiteral("Страниц, чьё объявление кодировки на сервере (.htaccess) "
                     "будет переписано или перекрыто: 2")))
      << question.details.toStdString();
  EXPECT_EQ(ReadFile(dir / ".htaccess"), "AddDefaultCharset KOI8-R\n");
  // The bytes must have changed together with the server's line: a page without a declaration
  // would become unreadable if just one of the two were converted.
  EXPECT_NE(ReadFile(dir / "b.htm")
                .find(testing_support::Encoded(testing_support::kRussianSentence, Charset::kKoi8r)),
            std::string::npos);
}

}  // namespace
