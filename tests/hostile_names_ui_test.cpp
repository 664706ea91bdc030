// Hostile file names driven through the window: the Open command and its
// folder scan, the view (a click on the entry), the browser command, and the
// saved state across a restart. Each name must only ever name its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "tests/support/fake_services.h"
#include "tests/support/hostile_names.h"
#include "tests/support/list_entries.h"
#include "tests/support/show_window.h"
#include "tests/support/stand_in_program.h"
#include "tests/support/temp_dir.h"
#include "ui/chosen_path.h"
#include "ui/cnv1.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::HostileName;
using testing_support::HostileNames;
using testing_support::TempDir;
using testing_support::WriteFile;

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class HostileNamesTest : public ::testing::Test {
 protected:
  std::unique_ptr<TForm1> Start() {
    auto form = std::make_unique<TForm1>(services, state.path());
    testing_support::ShowActive(*form);
    return form;
  }

  // A page whose text tells which name it has.
  std::string Page(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    WriteFile(path, Text(path));
    return path;
  }
  static std::string Text(std::string path) {
    std::replace(path.begin(), path.end(), '\n', '|');  // one line, as loading keeps it
    return "<p>" + path + "</p>\r\n";
  }

  void Open(TForm1& form, const std::string& path, bool read_folder) {
    services.exec_answers.push_back([path](QDialog& dialog) {
      static_cast<QFileDialog&>(dialog).selectFile(ui::DialogText(path));
      return static_cast<int>(QDialog::Accepted);
    });
    services.confirm_answers.push_back(read_folder);
    form.findChild<QAction*>("N2")->trigger();
  }

  static std::vector<std::string> Entries(const TForm1& form) {
    return testing_support::ListedPaths(form);
  }

  // Clicks each entry (the auto-open option shows it) and opens it with the
  // browser command: the view shows the file's own text under its path, and
  // the browser gets the path as one argument.
  void ViewAndBrowseEach(TForm1& form) {
    form.CheckBox1->setChecked(true);
    for (int row = 0; row < form.ListBox1->count(); ++row) {
      const std::string path = form.ListBox1->PathAt(row);
      SCOPED_TRACE(path);
      ui::FileListBox* list = form.ListBox1;
      list->ScrollToRow(row);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
      ASSERT_EQ(form.SelectedIndex(), row);
      EXPECT_EQ(form.WorkingText(), Text(path));
      EXPECT_EQ(form.Label1->text(), ui::DisplayPath(path));
      EXPECT_EQ(form.GroupBox1->title(), ui::DisplayPath(path));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
      const auto run = opener.WaitForRun();
      ASSERT_TRUE(run.has_value());
      EXPECT_EQ(run->args, std::vector<std::string>{path});
    }
    EXPECT_EQ(services.Count(testing_support::Shown::kErrorReport), 0);
    EXPECT_EQ(services.Count(testing_support::Shown::kError), 0);
  }

  void ExpectNothingRun() {
    for (const std::string& folder : {pages.path(), state.path(), std::string("./")}) {
      EXPECT_FALSE(std::filesystem::exists(folder + "pwned")) << folder;
    }
  }

  TempDir state;
  TempDir pages;
  testing_support::StandInProgram opener;
  testing_support::FakeServices services;
};

TEST_F(HostileNamesTest, ListedViewedOpenedAndRestoredAsTheirOwnBytes) {
  std::vector<std::string> paths = {Page(pages.path(), "a.htm")};
  for (const HostileName& hostile : HostileNames())
    paths.push_back(Page(pages.path(), hostile.name));

  auto form = Start();
  Open(*form, paths[0], true);
  std::vector<std::string> want = paths;
  want.push_back(paths[0]);  // the chosen file, then the scan's matches
  EXPECT_EQ(Sorted(Entries(*form)), Sorted(want));
  ViewAndBrowseEach(*form);
  ExpectNothingRun();
  const std::vector<std::string> listed = Entries(*form);
  ASSERT_TRUE(form->close());
  form.reset();

  // Every name comes back from the list file, except that the line break
  // splits its name into two entries (a list file has one path per line).
  std::vector<std::string> restored_want;
  for (const std::string& path : listed) {
    const auto line_break = path.find('\n');
    if (line_break == std::string::npos) {
      restored_want.push_back(path);
    } else {
      restored_want.push_back(path.substr(0, line_break));
      restored_want.push_back(path.substr(line_break + 1));
    }
  }
  services.log.clear();
  form = Start();
  EXPECT_EQ(Entries(*form), restored_want);
  EXPECT_TRUE(services.log.empty()) << "the restore reports nothing";
  ExpectNothingRun();
}

// A hostile name chosen in the Open dialog is the list's first entry. (A name
// with quotes is left out: the dialog's own name field reads quotes as the
// bounds of several names, so such a file can be picked only in its view.)
TEST_F(HostileNamesTest, EachNameCanBeChosenInTheOpenDialog) {
  auto form = Start();
  for (const HostileName& hostile : HostileNames()) {
    SCOPED_TRACE(hostile.label);
    if (hostile.name.find('"') != std::string::npos) continue;
    const std::string path = Page(pages.path(), hostile.name);
    services.log.clear();
    Open(*form, path, false);
    EXPECT_EQ(Entries(*form), std::vector<std::string>{path});
    EXPECT_EQ(services.Count(testing_support::Shown::kError), 0);
  }
  ExpectNothingRun();
}

// A file 4,000 bytes deep: listed by the scan, shown, opened, restored.
TEST_F(HostileNamesTest, APathOf4000Bytes) {
  const std::string folder = testing_support::DeepFolder(pages.path(), 4000, 8);
  ASSERT_FALSE(folder.empty());
  const std::string path = Page(folder, "deep.htm");
  ASSERT_EQ(path.size(), 4000u);
  const std::string other = Page(folder, "more.htm");

  auto form = Start();
  Open(*form, path, true);
  EXPECT_EQ(Entries(*form), (std::vector<std::string>{path, path, other}));
  ViewAndBrowseEach(*form);
  ASSERT_TRUE(form->close());
  form.reset();
  services.log.clear();
  form = Start();
  EXPECT_EQ(Entries(*form), (std::vector<std::string>{path, path, other}));
  EXPECT_TRUE(services.log.empty());
}

}  // namespace
