// Inputs at and beyond the window's limits: a page one byte longer than the
// viewer holds, and a folder of 10,000 pages read by the Open command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "convert/page/document.h"
#include "tests/support/form_peer.h"
#include "tests/support/list_entries.h"
#include "tests/support/window_fixture.h"
#include "ui/chosen_path.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::WriteFile;

class LargeInputTest : public testing_support::WindowFixture {};

// The view of a page one byte beyond the capacity fails with the report and
// leaves the file alone; the viewer keeps no other page once the box is closed.
TEST_F(LargeInputTest, APageOneByteBeyondTheCapacityIsReportedAndLeftAlone) {
  const std::string page = dir / "big.htm";
  WriteFile(page, "");
  // A sparse file: the size check must come before any reading.
  ASSERT_EQ(::truncate(page.c_str(), static_cast<off_t>(convert::kMemoCapacity) + 1), 0);
  const std::string shown = dir / "small.htm";
  WriteFile(shown, "small page\r\n");
  ASSERT_TRUE(TForm1Peer::ShowFile(form, shown));

  testing_support::ListPaths(form, {page});
  form.CheckBox1->setChecked(true);
  QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                    form.ListBox1->RowRect(0).center());

  std::vector<QString> reports;
  for (const Shown& s : services.log) {
    if (s.kind == Shown::kErrorReport) reports.push_back(s.text);
  }
  EXPECT_EQ(reports, std::vector<QString>{"Text exceeds memo capacity."});
  EXPECT_EQ(form.WorkingText(), "");
  EXPECT_EQ(form.Memo1->toPlainText(), "");
  EXPECT_EQ(form.GroupBox1->title(), "Текст");
  EXPECT_EQ(form.Label1->text(), "");
  EXPECT_EQ(std::filesystem::file_size(page), convert::kMemoCapacity + 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

// The Open command on a folder of 10,000 pages lists each once, in order. The
// time is printed for the reliability notes, not asserted.
TEST_F(LargeInputTest, AFolderOf10000PagesIsScannedWhole) {
  constexpr int kPages = 10000;
  std::vector<std::string> names;
  for (int i = 0; i < kPages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "page%05d.htm", i);
    names.emplace_back(name);
    WriteFile(dir / name, "<p>x</p>\r\n");
  }
  services.exec_answers.push_back([this](QDialog& dialog) {
    static_cast<QFileDialog&>(dialog).selectFile(ui::DialogText(dir / "page00000.htm"));
    return static_cast<int>(QDialog::Accepted);
  });
  services.confirm_answers.push_back(true);
  const auto start = std::chrono::steady_clock::now();
  Find<QAction>("N2")->trigger();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("Open and scan of %d pages: %.2f s\n", kPages, seconds);
  RecordProperty("scan_seconds", std::to_string(seconds));

  ASSERT_EQ(form.ListBox1->count(), kPages + 1);
  EXPECT_EQ(form.ListBox1->PathAt(0), dir / names[0]);
  for (int i = 0; i < kPages; ++i) ASSERT_EQ(form.ListBox1->PathAt(i + 1), dir / names[i]) << i;
}

}  // namespace
