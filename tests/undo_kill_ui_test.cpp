// The window started after a command-line undo was killed between a renamed
// page's two names: its start mends the page and names it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>

#include "platform/file_io.h"
#include "tests/support/fake_services.h"
#include "tests/support/recode_child.h"
#include "tests/support/show_window.h"
#include "tests/support/temp_dir.h"
#include "ui/cnv1.h"
#include "ui/win1251_codec.h"

namespace {

using namespace testing_support;

// One child process converts the page and lower-cases its name; a second is killed as it removes
// index.htm, so the window starts on a page that stands under both names.
TEST(UndoKillWindow, ItsStartLeavesThePageUnderOneNameAndSaysSo) {
  TempDir state;
  TempDir site;
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const std::string page = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";
  WriteFile(site / "Index.HTM", page);
  ASSERT_EQ(RunRecode(site.path(), {"--to", "utf-8", "--lowercase-names", "--quiet", "."}).status,
            0);
  // setenv may invalidate the pointer getenv returned, so the old value is copied into a string
  // before ASAN_OPTIONS is replaced for the child.
  const char* asan = ::getenv("ASAN_OPTIONS");
  const std::string asan_before = asan != nullptr ? asan : "";
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
  ::setenv("LD_PRELOAD", KILL_AT_UNLINK, 1);
  ::setenv("TARVOLIN_KILL_AT_UNLINK", "/index.htm", 1);
  const RecodeEnd killed = RunRecode(site.path(), {"--undo"});
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("TARVOLIN_KILL_AT_UNLINK");
  ::setenv("ASAN_OPTIONS", asan_before.c_str(), 1);
  // A negative status is the signal that ended the child. Without these two checks, an undo that
  // ran to its end would only show later, as a window with nothing to mend.
  ASSERT_EQ(killed.status, -SIGKILL);
  ASSERT_TRUE(platform::Exists(site / "Index.HTM") && platform::Exists(site / "index.htm"));

  FakeServices services;
  TempDir dir;
  TForm1 form(services, dir.path());
  ShowActive(form);
  EXPECT_EQ(ReadFile(site / "Index.HTM"), page);
  EXPECT_FALSE(platform::Exists(site / "index.htm"));
  // The start may show one plain message only. The page may stand in its text or its details, so
  // both are searched joined.
  ASSERT_EQ(services.Count(Shown::kPlain), 1);
  const Shown& shown = services.log.front();
  EXPECT_TRUE((shown.text + shown.details)
                  .contains(ui::DisplayPath(site / "Index.HTM") +
                            QStringLiteral(": восстановлен из журнала")))
      << (shown.text + shown.details).toStdString();
}

}  // namespace
