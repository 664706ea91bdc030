// The window's command line: the help and the version print and exit before
// any window; anything else names files to list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/start_args.h"

namespace {

using ui::StartArgs;

// Checks the parsing of arguments in-process with a table, then runs the built program through a
// shell to see that the two printing options really reach standard output and end the process. The
// table compares action and paths together, so a row for help, version or error also demands that
// no path is kept.
TEST(StartArgs, OptionsAndPaths) {
  struct Case {
    std::vector<std::string> args;
    StartArgs::Action action;
    std::vector<std::string> paths;
  };
  // An option counts wherever it stands: "a.htm", "--help" gives help and drops the path. After
  // "--" everything is a path, even "--help" and "-". Bytes that are not UTF-8 pass unchanged.
  const Case cases[] = {
      {{}, StartArgs::Action::kRun, {}},
      {{"a.htm", "site/"}, StartArgs::Action::kRun, {"a.htm", "site/"}},
      {{"a.htm", "--help"}, StartArgs::Action::kHelp, {}},
      {{"-h"}, StartArgs::Action::kHelp, {}},
      {{"--version", "a.htm"}, StartArgs::Action::kVersion, {}},
      {{"--", "--help", "-"}, StartArgs::Action::kRun, {"--help", "-"}},
      {{"\xCF\xF0.htm"}, StartArgs::Action::kRun, {"\xCF\xF0.htm"}},
      {{"--colour"}, StartArgs::Action::kError, {}},
  };
  for (const Case& c : cases) {
    const StartArgs parsed = ui::ParseStartArgs(c.args);
    EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.args);
    EXPECT_EQ(parsed.paths, c.paths) << testing::PrintToString(c.args);
  }
  EXPECT_EQ(ui::ParseStartArgs({"--colour"}).unknown, "--colour");
}

// Run without a display: both answer at once and end with status 0.
TEST(StartArgs, TheProgramPrintsHelpAndVersionWithoutAWindow) {
  for (const auto& [arg, start] :
       {std::pair{"--help", "Использование: tarvolin"}, std::pair{"--version", "tarvolin "}}) {
    // With both display variables unset and the xcb platform forced, a program that tried to open
    // a window first would fail to start.
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ") + TEST_BIN_DIR +
        "/tarvolin " + arg;
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    // pclose gives the wait status, which is 0 only for a normal exit with status 0.
    EXPECT_EQ(::pclose(out), 0) << arg;
    EXPECT_TRUE(text.starts_with(start)) << text;
  }
}

}  // namespace
