// The launcher and the window's reports of its failures against a stand-in
// xdg-open that records how it was started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/launcher.h"
#include "tests/support/fake_services.h"
#include "tests/support/stand_in_program.h"
#include "tests/support/temp_dir.h"
#include "ui/launch_reports.h"

namespace {

using testing_support::StandInProgram;
using testing_support::TempDir;
using testing_support::WriteFile;
using Args = std::vector<std::string>;

// The window's launcher over services that record the reports in the order
// they come: "beep", then each error box's text.
class RecordingReports {
 public:
  bool RunCommand(bool show_error, const std::string& line, std::uint16_t show) {
    return launcher_.RunCommand(show_error, line, show);
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> log;
    for (const testing_support::Shown& shown : services_.log) {
      log.push_back(shown.kind == testing_support::Shown::kErrorBeep ? std::string("beep")
                    : shown.kind == testing_support::Shown::kError   ? shown.text.toStdString()
                                                                     : std::string("other box"));
    }
    return log;
  }
  void Clear() { services_.log.clear(); }

 private:
  testing_support::FakeServices services_;
  ui::LaunchReports launcher_{services_};
};

// Runs each test in a folder of its own, so that a command that a shell ran by
// mistake would leave its file where the test looks.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() : old_cwd_(::get_current_dir_name()) {
    EXPECT_EQ(::chdir(work.path().c_str()), 0);
  }
  ~LauncherTest() override {
    EXPECT_EQ(::chdir(old_cwd_), 0);
    ::free(old_cwd_);
  }

  TempDir work;
  StandInProgram opener;
  RecordingReports reports;

 private:
  char* old_cwd_;
};

TEST(LaunchArguments, StartOpensTheWholeRestAsOneDocument) {
  struct Case {
    const char* line;
    Args args;
  };
  const Case cases[] = {
      {"start /p/a b.htm", {"xdg-open", "/p/a b.htm"}},
      {"START /p/x.htm", {"xdg-open", "/p/x.htm"}},
      {"start  /p/lead.htm", {"xdg-open", "./ /p/lead.htm"}},
      {"start /p/end.htm ", {"xdg-open", "/p/end.htm "}},
      {"start -n.htm", {"xdg-open", "./-n.htm"}},
      {"start http://example.org/", {"xdg-open", "./http://example.org/"}},
      {"start", {"xdg-open", ""}},
      {"startx /p/a", {"startx", "/p/a"}},
      {"prog  one\ttwo ", {"prog", "one", "two"}},
      {"  ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LaunchArguments(c.line), c.args) << c.line;
}

// Blanks, quotes and the characters a shell acts on reach xdg-open untouched as
// its one argument; nothing that a shell would run runs.
TEST_F(LauncherTest, DocumentPathReachesXdgOpenWhole) {
  const std::string names[] = {
      "a b;touch x;.htm", "$(touch y).htm", "`touch z`.htm",     "q'\"&|<>*?~!#.htm",
      "line\nbreak.htm",  "  lead.htm",     "сайт страница.htm", std::string(200, 'L') + ".htm",
  };
  ::mkdir((work / std::string(120, 'F')).c_str(), 0755);
  const std::string deep = work / (std::string(120, 'F') + "/" + std::string(200, 'D') + ".htm");
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(work / name);
  paths.push_back(deep);
  ASSERT_GT(deep.size(), 300u) << "longer than the old 255-character buffer";

  for (const std::string& path : paths) {
    WriteFile(path, "<html></html>");
    EXPECT_TRUE(reports.RunCommand(true, "start " + path, 3)) << path;
    const auto run = opener.WaitForRun();
    ASSERT_TRUE(run.has_value()) << path;
    EXPECT_EQ(run->args, Args{path});
  }
  EXPECT_TRUE(reports.Log().empty());
  for (const char* made : {"x", "y", "z"}) {
    EXPECT_NE(::access((work / made).c_str(), F_OK), 0) << made;
  }
}

TEST_F(LauncherTest, OtherCommandLinesAreSplitAtBlanks) {
  StandInProgram program("recorder");
  EXPECT_TRUE(reports.RunCommand(true, "recorder one  two\t'three;touch x'", 0));
  const auto run = program.WaitForRun();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->args, (Args{"one", "two", "'three;touch", "x'"}));
  EXPECT_NE(::access((work / "x").c_str(), F_OK), 0);
}

// Each failure sounds the error beep, then shows the box with the command line
// as passed and the code; nothing is started.
TEST_F(LauncherTest, FailuresAreReportedWithTheirCode) {
  const std::string page = work / "page.htm";
  WriteFile(page, "<html></html>");
  WriteFile(work / "file", "");
  ::mkdir((work / "folder.htm").c_str(), 0755);
  const std::string empty_bin = work / "nothing/";
  ::mkdir(empty_bin.c_str(), 0755);
  const std::string bad_bin = work / "bad/";
  ::mkdir(bad_bin.c_str(), 0755);
  WriteFile(bad_bin + "xdg-open", "#!/bin/sh\n");
  ::chmod((bad_bin + "xdg-open").c_str(), 0644);
  const std::string broken_bin = work / "broken/";
  ::mkdir(broken_bin.c_str(), 0755);
  WriteFile(broken_bin + "xdg-open", std::string("\x7f"
                                                 "ELF garbage",
                                                 12));
  ::chmod((broken_bin + "xdg-open").c_str(), 0755);

  struct Case {
    const char* what;
    std::string line;
    std::string path;  // PATH for the launch; the stand-in's when empty
    int code;
  };
  const Case cases[] = {
      {"missing document", "start " + work / "missing.htm", "", 2},
      {"path under a regular file", "start " + work / "file/a.htm", "", 2},
      {"a folder", "start " + work / "folder.htm", "", 2},
      {"nothing after start", "start", "", 2},
      {"xdg-open not on PATH", "start " + page, empty_bin, 2},
      {"xdg-open not executable", "start " + page, bad_bin, 5},
      {"xdg-open not a program", "start " + page, broken_bin, 0},
      {"missing program", "no-such-program-here " + page, "", 2},
      {"blank line", " ", "", 2},
  };
  for (const Case& c : cases) {
    reports.Clear();
    if (!c.path.empty()) ::setenv("PATH", c.path.c_str(), 1);
    EXPECT_FALSE(reports.RunCommand(true, c.line, 3)) << c.what;
    ::setenv("PATH", (opener.folder() + ":" + opener.original_path()).c_str(), 1);
    const std::vector<std::string> expected = {
        "beep", "ОШИБКА ЗАПУСКА : " + c.line + "  (КодОшибки=" + std::to_string(c.code) + ")"};
    EXPECT_EQ(reports.Log(), expected) << c.what;
    EXPECT_FALSE(opener.HasRun()) << c.what;
  }
}

TEST_F(LauncherTest, WithoutShowErrorAFailureIsSilent) {
  EXPECT_FALSE(reports.RunCommand(false, "start " + work / "missing.htm", 3));
  ::setenv("PATH", (work / "").c_str(), 1);
  WriteFile(work / "page.htm", "");
  EXPECT_FALSE(reports.RunCommand(false, "start " + work / "page.htm", 3));
  EXPECT_TRUE(reports.Log().empty());
}

// The launch returns while the started program still runs, and the program is
// reaped once it ends, leaving no zombie behind.
TEST_F(LauncherTest, ReturnsWithoutWaitingAndLeavesNoZombie) {
  const std::string page = work / "page.htm";
  WriteFile(page, "");
  opener.Hold(true);
  ASSERT_TRUE(reports.RunCommand(true, "start " + page, 3));
  const auto run = opener.WaitForRun();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(::kill(static_cast<pid_t>(run->pid), 0), 0) << "the stand-in still runs";
  ASSERT_EQ(::kill(static_cast<pid_t>(run->pid), SIGTERM), 0);
  EXPECT_TRUE(testing_support::WaitUntilGone(run->pid));
  EXPECT_TRUE(reports.Log().empty());
}

TEST(LaunchFailureText, CodeTextIsDecimal) {
  EXPECT_EQ(ui::LaunchFailureText("start /a b", 0), "ОШИБКА ЗАПУСКА : start /a b  (КодОшибки=0)");
  EXPECT_EQ(ui::LaunchFailureText("x", -12), "ОШИБКА ЗАПУСКА : x  (КодОшибки=-12)");
}

}  // namespace
