// The window's option "Имена файлов в UTF-8": off at first, kept between
// runs, and when on the batch gives listed files whose names are not UTF-8
// their UTF-8 names, their links following; the undo brings the names back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QTest>
#include <memory>

#include "platform/file_io.h"
#include "tests/support/fake_services.h"
#include "tests/support/legacy_names_site.h"
#include "tests/support/list_entries.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"
#include "ui/cnv1.h"

namespace {

using testing_support::Escaped;
using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace site = testing_support;

class NamesUtf8Window : public testing_support::WindowFixture {
 protected:
  NamesUtf8Window() { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }

  QCheckBox* Option() { return Find<QCheckBox>("NamesToUtf8Box"); }

  TempDir state;
  TempDir root;
};

TEST_F(NamesUtf8Window, TheOptionIsOffAtFirstAndKeptBetweenRuns) {
  QCheckBox* option = Option();
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->text(), QStringLiteral("Имена файлов в UTF-8"));
  EXPECT_FALSE(option->isChecked());
  // It follows the options that were there before it.
  const QList<QCheckBox*> boxes = Find<QGroupBox>("GroupBox4")->findChildren<QCheckBox*>();
  ASSERT_GE(boxes.size(), 5);
  EXPECT_EQ(boxes.indexOf(option), boxes.indexOf(Find<QCheckBox>("CheckBox4")) + 1);

  form.TN1->setCurrentIndex(1);
  // On its box: the row is wider than its short text.
  QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
  ASSERT_TRUE(option->isChecked());
  EXPECT_TRUE(form.close());
  EXPECT_NE(ReadFile(dir / "Tarvolin.ini").find("YesFileNamesToUtf8=1\r\n"), std::string::npos);

  TForm1 next(services, dir.path());
  EXPECT_TRUE(next.findChild<QCheckBox*>("NamesToUtf8Box")->isChecked());
  EXPECT_TRUE(next.close());
}

TEST_F(NamesUtf8Window, TheBatchMovesNamesAndLinksAndTheUndoBringsThemBack) {
  // "Главная.htm" in Windows-1251 links raw to "Новости.htm" in KOI8-R;
  // index.htm links to both escaped. "ПРИВЕТ.htm" reads surely as nothing.
  const std::string unsure = "\xCF\xD0\xC8\xC2\xC5\xD2.htm";
  const std::string main_page = "<meta charset=windows-1251><a href=\"" + site::kNewsName +
                                "\">\xED\xEE\xE2\xEE\xF1\xF2\xE8</a>\r\n";
  const std::string index = "<meta charset=windows-1251><a href=\"" + Escaped(site::kMainName) +
                            "\">1</a><a href=\"" + Escaped(site::kNewsName) + "\">2</a>\r\n";
  WriteFile(root / site::kMainName, main_page);
  WriteFile(root / site::kNewsName, "<meta charset=windows-1251><p>news</p>\r\n");
  WriteFile(root / "index.htm", index);
  WriteFile(root / unsure, "<p>?</p>\r\n");
  const std::map<std::string, std::string> before = site::TreeBytes(root.path());
  testing_support::ListPaths(
      form, {root / site::kMainName, root / site::kNewsName, root / "index.htm", root / unsure});
  form.findChild<QCheckBox*>("CheckBox3")->setChecked(false);
  Option()->setChecked(true);
  form.SetRG1Index(0);
  services.confirm_answers = {true};
  Find<QAction>("N6")->trigger();

  const auto confirm = std::find_if(services.log.begin(), services.log.end(),
                                    [](const Shown& s) { return s.kind == Shown::kConfirm; });
  ASSERT_NE(confirm, services.log.end());
  EXPECT_TRUE(confirm->details.contains(QStringLiteral("будут переведены в UTF-8")))
      << confirm->details.toStdString();
  EXPECT_EQ(form.ListBox1->PathAt(0), root / site::kMainUtf8);
  EXPECT_EQ(form.ListBox1->PathAt(1), root / site::kNewsUtf8);
  EXPECT_EQ(form.ListBox1->PathAt(3), root / unsure);
  EXPECT_FALSE(platform::Exists(root / site::kMainName));
  // A Windows-1251 page takes the escapes of the UTF-8 name.
  EXPECT_NE(ReadFile(root / site::kMainUtf8).find("href=\"" + Escaped(site::kNewsUtf8) + "\""),
            std::string::npos);
  int walked = 0;
  for (const bool as_browser : {false, true}) {
    EXPECT_EQ(site::LegacyBrokenLinks(root.path(), as_browser, walked), std::vector<std::string>());
    EXPECT_EQ(walked, 3);
  }
  ASSERT_EQ(services.log.back().kind, Shown::kPlain);
  EXPECT_TRUE((services.log.back().text + services.log.back().details)
                  .contains(QStringLiteral("имя оставлено: кодировка имени не определена")))
      << services.log.back().text.toStdString();

  services.confirm_answers = {true};
  Find<QAction>("UndoLast")->trigger();
  EXPECT_EQ(site::TreeBytes(root.path()), before);
  EXPECT_EQ(form.ListBox1->PathAt(0), root / site::kMainName);
}

}  // namespace
