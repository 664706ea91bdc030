// Another program's append that lands in a page's old file just as the run
// renames the new one over it (the shim append_at_rename makes it land there,
// see CMakeLists.txt): the run finds it once the name is taken, puts the old
// file back with the line in it, and names the page; the other pages are
// converted.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/recode_child.h"
#include "tests/support/sample_pages.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;

// "Привет" in KOI8-R.
const std::string kKoiPage = "<meta charset=koi8-r>\n\xF0\xD2\xC9\xD7\xC5\xD4\n";

// With the journal and without: the old file itself, still held, takes its
// name back.
TEST(AppendAtRename, TheAppendedLineIsKeptAndThePageNamed) {
  const std::string converted =
      "<meta charset=UTF-8>\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n";
  for (const bool journaled : {true, false}) {
    const std::string label = journaled ? "journaled" : "--no-journal";
    ts::TempDir site;
    ts::TempDir state;
    ts::WriteFile(site / "page.htm", kKoiPage);
    ts::WriteFile(site / "other.htm", kKoiPage);
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    ::setenv("LD_PRELOAD", APPEND_AT_RENAME, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    ::setenv("TARVOLIN_APPEND_AT_RENAME", "page.htm", 1);
    ::setenv("TARVOLIN_APPENDED", "<p>appended</p>\n", 1);
    std::vector<std::string> args = {"--to", "utf-8", "page.htm", "other.htm"};
    if (!journaled) args.insert(args.begin(), "--no-journal");
    const ts::RecodeEnd end = ts::RunRecode(site.path(), args);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TARVOLIN_APPEND_AT_RENAME");
    EXPECT_EQ(end.status, 1) << label << end.out << end.err;
    EXPECT_NE(end.err.find("page.htm: changed while it was converted; left as it is"),
              std::string::npos)
        << label << end.err;
    EXPECT_EQ(ts::ReadFile(site / "page.htm"), kKoiPage + "<p>appended</p>\n") << label;
    EXPECT_EQ(ts::ReadFile(site / "other.htm"), converted) << label;
    EXPECT_EQ(ts::FolderEntries(site.path()).size(), 2U) << label << ": a file left over";
    if (!journaled) continue;
    // The undo takes back the page converted and leaves the other as it is.
    const ts::RecodeEnd undo = ts::RunRecode(site.path(), {"--undo"});
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    EXPECT_EQ(ts::ReadFile(site / "other.htm"), kKoiPage);
    EXPECT_EQ(ts::ReadFile(site / "page.htm"), kKoiPage + "<p>appended</p>\n");
  }
}

}  // namespace
