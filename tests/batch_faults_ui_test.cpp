// The window's batch under faults and hostile input: a write that falls short,
// a page beyond the viewer's capacity, and every hostile name of the table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "convert/batch.h"
#include "convert/page/document.h"
#include "tests/support/fake_services.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/hostile_names.h"
#include "tests/support/list_entries.h"
#include "tests/support/sample_pages.h"
#include "tests/support/show_window.h"
#include "tests/support/temp_dir.h"
#include "ui/cnv1.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::FileSizeLimit;
using testing_support::FolderEntries;
using testing_support::kKoiPage;
using testing_support::kKoiPageAs1251;
using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::TempDir;
using testing_support::WriteFile;

class BatchFaultsTest : public ::testing::Test {
 protected:
  BatchFaultsTest() : form(services, state.path()) {
    testing_support::ShowActive(form);
    form.CheckBox3->setChecked(false);
    form.SetRG1Index(0);
  }

  void List(const std::vector<std::string>& paths) { testing_support::ListPaths(form, paths); }
  void Run() {
    services.confirm_answers = {true};
    form.findChild<QAction*>("N6")->trigger();
  }
  std::vector<QString> Reports() const {
    std::vector<QString> reports;
    for (const Shown& s : services.log) {
      if (s.kind == Shown::kErrorReport || s.kind == Shown::kPlain) reports.push_back(s.text);
    }
    return reports;
  }

  TempDir state;
  TempDir dir;
  testing_support::FakeServices services;
  TForm1 form;
};

// A write that falls short ends the run with the report; the page being
// written is whole, the ones after it untouched, and no temporary file stays.
TEST_F(BatchFaultsTest, AWriteThatFallsShortLeavesThePageWhole) {
  const std::string big = kKoiPage + std::string(20000, 'x') + "\n";
  WriteFile(dir / "a.htm", kKoiPage);
  WriteFile(dir / "big.htm", big);
  WriteFile(dir / "c.htm", kKoiPage);
  List({dir / "a.htm", dir / "big.htm", dir / "c.htm"});
  {
    FileSizeLimit limit(8192);
    ASSERT_TRUE(limit.ok());
    Run();
  }
  EXPECT_EQ(Reports(), (std::vector<QString>{"Stream write error."}));
  EXPECT_EQ(services.log.back().details, "Обработано файлов: 1 из 3, не начато: 1");
  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "big.htm"), big);
  EXPECT_EQ(ReadFile(dir / "c.htm"), kKoiPage);
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"a.htm", "big.htm", "c.htm"}));
  EXPECT_EQ(form.Label1->text(), ui::DisplayPath(dir / "big.htm")) << "the status names the file";
}

// A page another run is working on (its lock held) is reported, and the batch
// goes on with the others, as the command line does.
TEST_F(BatchFaultsTest, APageAnotherRunHoldsIsPassedOver) {
  for (const char* name : {"a.htm", "b.htm", "c.htm"}) WriteFile(dir / name, kKoiPage);
  const int other_run = ::open((dir / "b.htm").c_str(), O_RDONLY);
  ASSERT_GE(other_run, 0);
  ASSERT_EQ(::flock(other_run, LOCK_EX), 0);
  List({dir / "a.htm", dir / "b.htm", dir / "c.htm"});
  Run();
  ::close(other_run);
  const std::vector<QString> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].contains("another run is working on it")) << reports[0].toStdString();
  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPageAs1251);
  EXPECT_EQ(ReadFile(dir / "b.htm"), kKoiPage);
  EXPECT_EQ(ReadFile(dir / "c.htm"), kKoiPageAs1251);
}

// A page one byte beyond what the batch takes is reported and left whole.
TEST_F(BatchFaultsTest, APageBeyondTheCapacityIsReportedAndLeftWhole) {
  WriteFile(dir / "a.htm", kKoiPage);
  WriteFile(dir / "big.htm", "");
  ASSERT_EQ(::truncate((dir / "big.htm").c_str(), static_cast<off_t>(convert::kBatchPageLimit) + 1),
            0);
  List({dir / "a.htm", dir / "big.htm"});
  Run();
  const std::vector<QString> reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << "the standard report alone";
  EXPECT_TRUE(reports[0].contains("Text exceeds memo capacity")) << reports[0].toStdString();
  EXPECT_EQ(services.log.back().details, "Обработано файлов: 1 из 2, не начато: 0");
  EXPECT_EQ(ReadFile(dir / "a.htm"), kKoiPageAs1251);
  EXPECT_EQ(std::filesystem::file_size(dir / "big.htm"), convert::kBatchPageLimit + 1);
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"a.htm", "big.htm"}));
}

// Every hostile name, and a path of 4,000 bytes, is converted in place. The two
// halves a name with a line break leaves after a restart name no file: they are
// skipped and reported, and nothing is written under them.
TEST_F(BatchFaultsTest, HostileNamesAreConvertedInPlace) {
  std::vector<std::string> paths;
  for (const auto& hostile : testing_support::HostileNames()) {
    paths.push_back(dir / hostile.name);
    WriteFile(paths.back(), kKoiPage);
  }
  const std::string deep = testing_support::DeepFolder(dir.path(), 4000, 8) + "deep.htm";
  ASSERT_EQ(deep.size(), 4000u);
  WriteFile(deep, kKoiPage);
  paths.push_back(deep);
  std::vector<std::string> listed = paths;
  listed.push_back(dir / "line");
  listed.push_back(dir / "break.htm");
  List(listed);
  Run();

  for (const std::string& path : paths) EXPECT_EQ(ReadFile(path), kKoiPageAs1251) << path;
  EXPECT_FALSE(std::filesystem::exists(dir / "line"));
  EXPECT_FALSE(std::filesystem::exists(dir / "break.htm"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  ASSERT_EQ(Reports(), std::vector<QString>{"Готово !!!"});
  EXPECT_TRUE(services.log.back().informative.contains(
      QString::fromStdString("Пропущено: 2\n    " + (dir / "line") + ": файл не найден\n    " +
                             (dir / "break.htm") + ": файл не найден")))
      << services.log.back().informative.toStdString();
}

}  // namespace
