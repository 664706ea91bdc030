// The working text in the window: every byte kept through the viewer and the
// user's typing, ShowFile with its captions and auto-recode, what counts as a
// file, and the viewer's capacity.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "convert/page/document.h"
#include "tests/support/byte_diff.h"
#include "tests/support/form_peer.h"
#include "tests/support/window_fixture.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::ReadFile;
using testing_support::SameBytes;
using testing_support::Shown;
using testing_support::TypeText;
using testing_support::WriteFile;

// Every byte but zero, CR and LF, in order.
std::string AllBytes() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
  }
  return bytes;
}

// KOI8-R "Привет" and its Windows-1251 form.
const std::string kKoiHello = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string kWinHello = "\xCF\xF0\xE8\xE2\xE5\xF2";

class ViewerTest : public testing_support::WindowFixture {
 protected:
  // The bytes the batch and the saved state would write: the working text,
  // typing included, saved by the document.
  std::string SavedWorkingText() {
    convert::Document doc;
    doc.Load(form.WorkingText());
    doc.SaveFile(dir / "saved.out");
    return ReadFile(dir / "saved.out");
  }

  // The viewer, the frame caption, the status label and the working text.
  struct Seen {
    QString viewer, caption, label;
    std::string text;
    bool operator==(const Seen&) const = default;
  };
  Seen Now() {
    return {form.Memo1->toPlainText(), form.GroupBox1->title(), form.Label1->text(),
            form.WorkingText()};
  }

  void ClickIntoViewer() {
    QTest::mouseClick(form.Memo1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(form.Memo1, Qt::Key_Home, Qt::ControlModifier);
  }
};

TEST_F(ViewerTest, EveryNonZeroByteSurvivesShowingTypingAndSaving) {
  form.CheckBox2->setChecked(false);
  const std::string rest = AllBytes() + "\r\n\xA0\x98 \xA0\r\n" + AllBytes();
  WriteFile(dir / "all.htm", "first line\r\n" + rest);
  ASSERT_TRUE(TForm1Peer::ShowFile(form, dir / "all.htm"));
  EXPECT_PRED_FORMAT2(SameBytes, "first line\r\n" + rest, form.WorkingText());

  ClickIntoViewer();
  TypeText(form.Memo1, QStringLiteral("Ёж\u00A0"));
  QTest::keyClick(form.Memo1, Qt::Key_End);
  TypeText(form.Memo1, QStringLiteral("!\n"));
  EXPECT_PRED_FORMAT2(SameBytes,
                      "\xA8\xE6\xA0"
                      "first line!\r\n\r\n" +
                          rest,
                      SavedWorkingText());
}

// A text of many lines goes into the editor as paragraphs of many lines; what
// the user sees and types is the same.
TEST_F(ViewerTest, ALargeTextKeepsItsLinesAndTakesTyping) {
  form.CheckBox2->setChecked(false);
  constexpr int kLines = 30000;
  std::string page;
  for (int i = 0; i < kLines; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "line %05d\r\n", i);
    page += line;
  }
  page += AllBytes();
  WriteFile(dir / "large.htm", page);
  ASSERT_TRUE(TForm1Peer::ShowFile(form, dir / "large.htm"));
  EXPECT_LT(form.Memo1->document()->blockCount(), kLines / 2);
  EXPECT_EQ(form.Memo1->toPlainText().count(u'\n'), kLines);

  // Into the middle of a paragraph: the start of line 12345 (10 characters and
  // a break a line; 12 bytes in the file).
  QTextCursor cursor = form.Memo1->textCursor();
  cursor.setPosition(12345 * 11);
  form.Memo1->setTextCursor(cursor);
  form.Memo1->setFocus();
  TypeText(form.Memo1, QStringLiteral("Q\n"));
  QTest::keyClick(form.Memo1, Qt::Key_Down);
  QTest::keyClick(form.Memo1, Qt::Key_Delete);

  std::string want = page;
  want.insert(12345 * 12, "Q\r\n");
  want.erase(12346 * 12 + 3, 1);
  EXPECT_PRED_FORMAT2(SameBytes, want, SavedWorkingText());
}

TEST_F(ViewerTest, WhatTheUserTypesIsPartOfTheNextOperation) {
  form.CheckBox2->setChecked(false);
  WriteFile(dir / "plain.htm", "<p>\r\n");
  ASSERT_TRUE(TForm1Peer::ShowFile(form, dir / "plain.htm"));
  EXPECT_EQ(TForm1Peer::DetectCharset(form), -1);

  ClickIntoViewer();
  TypeText(form.Memo1, QStringLiteral("<meta charset=koi8-r>\nПривет"));
  EXPECT_EQ(TForm1Peer::DetectCharset(form), 1);
  TForm1Peer::RewriteCharset(form, 0);
  TForm1Peer::RecodeText(form, 1);
  EXPECT_PRED_FORMAT2(SameBytes, "<meta charset=WINDOWS-1251>\r\n" + kKoiHello + "<p>\r\n",
                      form.WorkingText());
  EXPECT_FALSE(form.Memo1->document()->isModified());
}

TEST_F(ViewerTest, ShowFileNamesTheFileAndRecodesAKoiPageForReadingOnlyWhenAsked) {
  const std::string page = "<meta charset=koi8-r>\r\n" + kKoiHello + "\r\n";
  const std::string path = dir / "koi.htm";
  WriteFile(path, page);
  struct Case {
    bool auto_recode;
    std::string shown;
    QString viewer;
  };
  const Case cases[] = {
      {true, "<meta charset=koi8-r>\r\n" + kWinHello + "\r\n",
       QStringLiteral("<meta charset=koi8-r>\nПривет\n")},
      {false, page, QStringLiteral("<meta charset=koi8-r>\nрТЙЧЕФ\n")},
  };
  for (const Case& c : cases) {
    form.CheckBox2->setChecked(c.auto_recode);
    ASSERT_TRUE(TForm1Peer::ShowFile(form, path));
    EXPECT_EQ(form.GroupBox1->title(), QString::fromStdString(path));
    EXPECT_EQ(form.Label1->text(), QString::fromStdString(path));
    EXPECT_PRED_FORMAT2(SameBytes, c.shown, form.WorkingText());
    EXPECT_EQ(form.Memo1->toPlainText(), c.viewer);
    // The declaration still names KOI8-R either way.
    EXPECT_EQ(TForm1Peer::DetectCharset(form), 1);
  }
}

// A UTF-8 page is shown as text with auto-recode on; its bytes come back
// exactly through typing and saving. Otherwise the bytes show as Windows-1251.
TEST_F(ViewerTest, AUtf8PageIsShownReadableAndItsBytesRoundTrip) {
  const std::string utf8 =
      "<meta charset=utf-8>\r\n\xC2\xAB\xD0\x81\xD0\xB6\xC2\xBB\xC2\xA0"
      "\xE2\x80\x94 \xF0\x9F\x98\x80\r\n";
  WriteFile(dir / "utf8.htm", utf8);
  WriteFile(dir / "bad.htm", "<meta charset=utf-8>\r\n\xAB\r\n");
  const struct {
    std::string path;
    bool auto_recode;
    QString viewer;
  } cases[] = {
      {dir / "utf8.htm", true, QStringLiteral("<meta charset=utf-8>\n«Ёж»\u00A0— 😀\n")},
      {dir / "utf8.htm", false, ui::DecodeWin1251(utf8)},
      {dir / "bad.htm", true, QStringLiteral("<meta charset=utf-8>\n«\n")},
  };
  for (const auto& c : cases) {
    form.CheckBox2->setChecked(c.auto_recode);
    ASSERT_TRUE(TForm1Peer::ShowFile(form, c.path));
    // The plain-text accessor shows U+00A0 as a blank.
    QString viewer = c.viewer;
    viewer.replace(QChar(0xA0), u' ');
    EXPECT_EQ(form.Memo1->toPlainText(), viewer) << c.path << c.auto_recode;
    EXPECT_PRED_FORMAT2(SameBytes, ReadFile(c.path), form.WorkingText());
  }

  form.CheckBox2->setChecked(true);
  ASSERT_TRUE(TForm1Peer::ShowFile(form, dir / "utf8.htm"));
  ClickIntoViewer();
  TypeText(form.Memo1, QStringLiteral("Я"));
  EXPECT_PRED_FORMAT2(SameBytes, "\xD0\xAF" + utf8, SavedWorkingText());
}

TEST_F(ViewerTest, OnlyARegularFileIsAFileAndAnythingElseChangesNothing) {
  form.CheckBox2->setChecked(false);
  WriteFile(dir / "page.htm", "page\r\n");
  ASSERT_TRUE(TForm1Peer::ShowFile(form, dir / "page.htm"));
  ClickIntoViewer();
  TypeText(form.Memo1, QStringLiteral("typed "));

  ASSERT_EQ(::mkdir((dir / "folder.htm").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("missing.htm", (dir / "broken.htm").c_str()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "socket.htm";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const Seen before = Now();
  EXPECT_EQ(before.text, "typed page\r\n");
  for (const std::string& path : {dir / "folder.htm", dir / "pipe.htm", dir / "broken.htm",
                                  socket_path, std::string("/dev/null"), dir / "missing.htm"}) {
    EXPECT_FALSE(TForm1Peer::ShowFile(form, path)) << path;
    EXPECT_TRUE(Now() == before) << path;
  }
  ::close(sock);
  EXPECT_TRUE(services.log.empty());

  // A link to a file is the file.
  ASSERT_EQ(::symlink("page.htm", (dir / "link.htm").c_str()), 0);
  EXPECT_TRUE(TForm1Peer::ShowFile(form, dir / "link.htm"));
  EXPECT_EQ(form.WorkingText(), "page\r\n");
}

TEST_F(ViewerTest, ATextBeyondTheCapacityFailsAndChangesNothing) {
  WriteFile(dir / "page.htm", "page\r\n");
  ASSERT_TRUE(TForm1Peer::ShowFile(form, dir / "page.htm"));
  const Seen before = Now();

  const std::string big = dir / "big.htm";
  WriteFile(big, "");
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(convert::kMemoCapacity + 1)), 0);
  bool shown = false;
  form.Guard([&] { shown = TForm1Peer::ShowFile(form, big); });
  EXPECT_FALSE(shown);
  ASSERT_EQ(services.log.size(), 1u);
  EXPECT_EQ(services.log[0].kind, Shown::kErrorReport);
  EXPECT_EQ(services.log[0].text, "Text exceeds memo capacity.");
  EXPECT_TRUE(Now() == before);
}

}  // namespace
