// --format=json: every line a JSON object, one a page, the counts last, for a
// run, --check, --list-runs and --undo, with the exit statuses of the text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
using testing_support::ReadFile;
using testing_support::RecodeEnd;
using testing_support::RunRecode;
using testing_support::TempDir;
using testing_support::WriteFile;

// "Привет" in KOI8-R.
const std::string kKoi = "<meta charset=koi8-r>\n<p>\xF0\xD2\xC9\xD7\xC5\xD4\n";

// Each line parsed; a line that is not one JSON object fails the test.
std::vector<json> Lines(const std::string& out) {
  // A final newline adds no entry, and empty output gives an empty vector, so the callers' size
  // checks count the objects printed.
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The false makes parse return a discarded value instead of throwing. That value is no object,
    // so a bad or blank line fails the check below with its text, yet keeps its place in the
    // vector.
    json object = json::parse(line, nullptr, false);
    EXPECT_TRUE(object.is_object()) << line;
    lines.push_back(std::move(object));
  }
  return lines;
}

// Each test gets a new fixture, so pages and journal start afresh and a run made by one test is
// not listed in another.
class JsonFormat : public ::testing::Test {
 protected:
  // The program is started with this environment, so the variable has to be set before the first
  // RunRecode.
  JsonFormat() {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    WriteFile(site / "koi.htm", kKoi);
    WriteFile(site / "done.htm", "<meta charset=utf-8>\n<p>\xD0\x9F\n");
    // The length is given because a plain C string would end at the zero byte, leaving 4 of the 7
    // bytes.
    WriteFile(site / "zero.htm", std::string("<p>a\0b\n", 7));
  }
  TempDir state, site;
};

// gone.htm is the one name the fixture does not write. Objects come in the order of the arguments:
// four pages and the counts make five lines.
TEST_F(JsonFormat, ARunGivesAnObjectAPageAndTheCountsLast) {
  const RecodeEnd run = RunRecode(site.path(), {"--to", "utf-8", "--format=json", "koi.htm",
                                                "done.htm", "zero.htm", "gone.htm"});
  EXPECT_EQ(run.status, 1);  // as the text: a page skipped, one missing
  EXPECT_EQ(run.err, "");    // errors about pages are objects too
  const std::vector<json> lines = Lines(run.out);
  // An assertion that stops the test, since the indexes below would otherwise run past the end of
  // the vector.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const json& koi = lines[0];
  EXPECT_EQ(koi["path"], "koi.htm");
  EXPECT_EQ(koi["action"], "converted");
  EXPECT_EQ(koi["declared"], "koi8-r");
  EXPECT_EQ(koi["reads-as"], "koi8-r");
  // The key must be present and null: [] on a const json does not add a missing key as null.
  EXPECT_TRUE(koi["served-as"].is_null());
  EXPECT_EQ(koi["target"], "utf-8");
  EXPECT_TRUE(koi["reason"].is_null());
  EXPECT_EQ(lines[1]["action"], "already");
  EXPECT_EQ(lines[1]["declared"], "utf-8");
  EXPECT_EQ(lines[2]["action"], "skipped");
  EXPECT_EQ(lines[2]["reason"], "holds a zero byte");
  EXPECT_EQ(lines[3]["action"], "error");
  EXPECT_EQ(lines[3]["reason"], "no such file");
  const json& counts = lines[4]["counts"];
  EXPECT_EQ(counts["files"], 4);
  EXPECT_EQ(counts["converted"], 1);
  EXPECT_EQ(counts["already"], 1);
  EXPECT_EQ(counts["skipped"], 1);
  EXPECT_EQ(counts["failed"], 1);
  EXPECT_EQ(counts["interrupted"], false);
}

TEST_F(JsonFormat, CheckGivesWhatEachPageDeclaresAndReadsAs) {
  // Declares Windows-1251, holds KOI8-R.
  WriteFile(site / "wrong.htm",
            "<meta charset=windows-1251>\n<p>\xF0\xD2\xC9\xD7\xC5\xD4 \xED\xC1\xDB\xC1 "
            "\xD0\xCF\xCC\xC5\xDA\xCC\xC1 \xCE\xC1 \xC4\xC5\xD2\xC5\xD7\xCF \xDA\xC1 "
            "\xD2\xC5\xDE\xCB\xCF\xCA\n");
  // The format is given here as two arguments, in the other tests with an equals sign, so both
  // spellings are covered.
  const RecodeEnd check =
      RunRecode(site.path(), {"--check", "--format", "json", "koi.htm", "wrong.htm"});
  EXPECT_EQ(check.status, 1);
  const std::vector<json> lines = Lines(check.out);
  ASSERT_EQ(lines.size(), 3u) << check.out;
  EXPECT_EQ(lines[0]["action"], "ok");
  EXPECT_EQ(lines[0]["declared"], "koi8-r");
  EXPECT_EQ(lines[1]["path"], "wrong.htm");
  EXPECT_EQ(lines[1]["action"], "mismatch");
  EXPECT_EQ(lines[1]["declared"], "windows-1251");
  EXPECT_EQ(lines[1]["reads-as"], "koi8-r");
  EXPECT_TRUE(lines[1]["mojibake"].is_null());
  EXPECT_EQ(lines[2]["counts"]["mismatch"], 1);
  EXPECT_EQ(lines[2]["counts"]["ok"], 1);
  // Without the mismatching page the status drops to 0, so the 1 above came from wrong.htm.
  EXPECT_EQ(RunRecode(site.path(), {"--check", "--format=json", "koi.htm"}).status, 0);
}

TEST_F(JsonFormat, ListRunsAndUndoGiveTheirObjects) {
  // This run, in text form, puts the one entry into the journal that the listing and both undos
  // below work on.
  ASSERT_EQ(RunRecode(site.path(), {"--to", "utf-8", "koi.htm"}).status, 0);
  const RecodeEnd listed = RunRecode(site.path(), {"--list-runs", "--format=json"});
  EXPECT_EQ(listed.status, 0);
  const std::vector<json> runs = Lines(listed.out);
  ASSERT_EQ(runs.size(), 2u) << listed.out;
  EXPECT_EQ(runs[0]["pages"], 1);
  // The folder is told in full although the run was given only the relative koi.htm.
  EXPECT_EQ(runs[0]["folder"], site.path());
  EXPECT_EQ(runs[1]["counts"]["runs"], 1);
  const std::string id = runs[0]["run"];

  // The dry run goes first: it must leave the run in the journal, or the real undo after it would
  // not find the same id.
  for (const bool dry : {true, false}) {
    std::vector<std::string> args = {"--undo", "--format=json"};
    if (dry) args.push_back("--dry-run");
    const RecodeEnd undo = RunRecode(site.path(), args);
    EXPECT_EQ(undo.status, 0) << undo.err;
    const std::vector<json> lines = Lines(undo.out);
    ASSERT_EQ(lines.size(), 3u) << undo.out;
    EXPECT_EQ(lines[0]["undo"]["run"], id);
    EXPECT_EQ(lines[0]["undo"]["dry-run"], dry);
    // An undo names the page by its full path, where a run repeats the name it was given.
    EXPECT_EQ(lines[1]["path"], site / "koi.htm");
    EXPECT_EQ(lines[1]["action"], dry ? "would-restore" : "restored");
    EXPECT_EQ(lines[2]["counts"][dry ? "would-restore" : "restored"], 1);
  }
  EXPECT_EQ(ReadFile(site / "koi.htm"), kKoi);
  // No run left: the error on standard error, the status of the text.
  const RecodeEnd none = RunRecode(site.path(), {"--undo", "--format=json"});
  EXPECT_EQ(none.status, 1);
  // Not even a counts object is printed when there is nothing to undo.
  EXPECT_EQ(none.out, "");
}

}  // namespace
