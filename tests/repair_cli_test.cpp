// tarvolin-recode --repair: the damaged sample pages repaired in place byte
// for byte, clean ones never written, a repair with a conversion, a dry run,
// and the journal giving every byte back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/recode_run.h"
#include "cli/undo_command.h"
#include "convert/page/document.h"
#include "convert/run_setup.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cli::CommandLine;
using cli::ParseCommandLine;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Three sorts of sample lie here, told apart by name: "clean_" pages, damaged pages, and beside a
// damaged page NAME.htm its expected form NAME.repaired.htm. The tests read this folder and write
// to copies.
const fs::path kSamples = fs::path(TEST_DATA_DIR) / "mojibake";

// A target left empty is what tells a repair alone from a repair with a conversion, so both forms
// are parsed and the field is checked in each.
TEST(RepairCommandLine, AloneOrWithATargetAndItsUsageErrors) {
  const CommandLine alone = ParseCommandLine({"--repair", "a.htm"});
  ASSERT_EQ(alone.action, CommandLine::kRun) << alone.error;
  EXPECT_TRUE(alone.options.repair);
  EXPECT_FALSE(alone.options.target);
  const CommandLine with = ParseCommandLine({"--to", "koi8-r", "--detect", "--repair", "a.htm"});
  ASSERT_EQ(with.action, CommandLine::kRun) << with.error;
  EXPECT_EQ(with.options.target, convert::Charset::kKoi8r);
  EXPECT_TRUE(with.options.repair && with.options.detect);

  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The messages are compared whole, so a change of wording must be made here too. '--detect' and
  // '--lowercase-names' are tried one at a time, since either alone must bring the error; with
  // '--to' the parse above accepts '--detect'.
  const Case cases[] = {
      {{"--repair"}, "no PATH given"},
      {{"--repair=yes", "a"}, "option '--repair' takes no value"},
      {{"--repair", "--to", "koi8-r", "--letters-only", "a"},
       "'--repair' repairs characters: it takes no '--letters-only'"},
      {{"--repair", "--detect", "a"},
       "'--repair' without '--to' takes no '--detect' or '--lowercase-names'"},
      {{"--repair", "--lowercase-names", "a"},
       "'--repair' without '--to' takes no '--detect' or '--lowercase-names'"},
      {{"--repair", "--to", "koi8-r", "-"}, "'-' (standard input) takes no --repair"},
      {{"--check", "--repair", "a"},
       "'--check' takes only '--ext', '--recursive', '--jobs', '--quiet' and '--format'"},
      {{"--undo", "--repair"},
       "'--undo' takes only '--ext', '--dry-run', '--jobs', '--quiet' and '--format'"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, CommandLine::kUsageError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
  // The line break and two spaces before the name match an entry of the option list, not a mention
  // of the option inside a sentence.
  EXPECT_NE(cli::HelpText().find("\n  --repair "), std::string::npos);
}

struct Captured {
  int status;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so every test starts from damaged pages and a
// fresh state folder, whatever the one before it repaired.
class RepairRun : public ::testing::Test {
 protected:
  // The damaged and clean samples, copied into the site under their names.
  RepairRun() {
    // A journal of the test's own, whatever the one of the user or the suite holds.
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    for (const auto& entry : fs::directory_iterator(kSamples)) {
      const std::string name = entry.path().filename().string();
      // The extension alone would not keep the expected results out: that of "a.repaired.htm" is
      // ".htm" as well.
      if (entry.path().extension() != ".htm" || name.find(".repaired.") != std::string::npos)
        continue;
      names.push_back(name);
      WriteFile(site / name, ReadFile(entry.path()));
    }
    // A directory iterator promises no order. The tests match the report line by line against this
    // list and compare it with a sorted listing of the folder.
    std::sort(names.begin(), names.end());
  }

  // Parses and runs within the test process. A command line that fails to parse is recorded as a
  // failure but does not stop the call, because ASSERT cannot be used in a function that returns a
  // value.
  Captured Run(const std::vector<std::string>& args) {
    const CommandLine command = ParseCommandLine(args);
    EXPECT_EQ(command.action, CommandLine::kRun) << command.error;
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        cli::RunRecode(command.options, {out, err, false, 2, nullptr, convert::JournalRoot()});
    return {status, out.str(), err.str()};
  }

  static bool Clean(const std::string& name) { return name.rfind("clean_", 0) == 0; }

  // The page before its damage, its line breaks those of the damaged page.
  static std::string Repaired(const std::string& name) {
    // stem() drops the last extension: "a.htm" gives "a", and so "a.repaired.htm".
    const std::string stem = fs::path(name).stem().string();
    return ReadFile(kSamples / (stem + ".repaired.htm"));
  }

  // Covers the pages copied in by the constructor; a file that a run adds to the folder does not
  // show here.
  std::map<std::string, std::string> Bytes() const {
    std::map<std::string, std::string> bytes;
    for (const std::string& name : names) bytes[name] = ReadFile(site / name);
    return bytes;
  }

  // Tells a page left alone from one replaced by an identical copy: a new file renamed over the
  // old one has another inode, though the bytes are equal.
  ino_t Inode(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat((site / name).c_str(), &st), 0) << name;
    return st.st_ino;
  }

  // Kept apart from the state folder, so that the journal never turns up among the pages when the
  // folder is listed.
  TempDir site;
  TempDir state;
  std::vector<std::string> names;
};

// Each damaged page comes out as it was before its damage; a clean page is
// not even written.
TEST_F(RepairRun, DamagedPagesAreRepairedInPlaceCleanOnesAreNotWritten) {
  // Without a floor on the count, an empty or misplaced sample folder would let the loops below
  // pass without checking a page.
  ASSERT_GE(names.size(), 15u);
  std::map<std::string, ino_t> inodes;
  for (const std::string& name : names) inodes[name] = Inode(name);
  const std::map<std::string, std::string> before = Bytes();

  const Captured run = Run({"--repair", site.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The report is read in step with the sorted names, one line a page, so a missing, extra or
  // misplaced line fails at the page where it occurs.
  std::istringstream lines(run.out);
  std::string line;
  std::size_t clean = 0;
  for (const std::string& name : names) {
    ASSERT_TRUE(std::getline(lines, line)) << name;
    if (Clean(name)) {
      ++clean;
      EXPECT_EQ(line, "unchanged " + (site / name));
      EXPECT_EQ(ReadFile(site / name), before.at(name)) << name;
      EXPECT_EQ(Inode(name), inodes[name]) << name << " was written";
    } else {
      // The number of runs differs from page to page, so the start and the end of the line are
      // checked and the number between them is left open.
      EXPECT_EQ(line.rfind("saved " + (site / name) + " (", 0), 0u) << line;
      EXPECT_NE(line.find(" repaired)"), std::string::npos) << line;
      EXPECT_EQ(ReadFile(site / name), Repaired(name)) << name;
    }
  }
  ASSERT_TRUE(std::getline(lines, line));
  // With 15 pages of which 4 are clean this gives "15 files: 0 converted, 4 unchanged, 11 saved, 0
  // skipped, 0 failed, ". Without '--to' a repaired page counts as saved, not converted.
  const std::string counts = std::to_string(names.size()) + " files: 0 converted, " +
                             std::to_string(clean) + " unchanged, " +
                             std::to_string(names.size() - clean) + " saved, 0 skipped, 0 failed, ";
  EXPECT_EQ(line.rfind(counts, 0), 0u) << line;
  // 14 is the length of " runs repaired"; the total before it is not checked.
  EXPECT_EQ(line.substr(line.size() - 14), " runs repaired") << line;

  // Run again, there is nothing left to do.
  const Captured again = Run({"--repair", "--quiet", site.path()});
  EXPECT_EQ(again.status, 0);
  // With '--quiet' and no page to repair, not even the line of totals is printed.
  EXPECT_EQ(again.out, "");
}

// Repaired, then converted: the page comes out as its undamaged form would
// have been converted.
TEST_F(RepairRun, WithAConversion) {
  const std::string stem = "utf-8_as_windows-1251_one_paragraph";
  const auto declared = [](std::string page) {
    // 7 is the length of "<head>\n", so the declaration goes in right after that line; the sample
    // must contain it with an LF break. Both pages get the same declaration, which leaves the
    // damage as their one difference.
    return page.replace(page.find("<head>\n") + 7, 0, "<meta charset=\"utf-8\">\n");
  };
  WriteFile(site / "damaged.htm", declared(ReadFile(kSamples / (stem + ".htm"))));
  WriteFile(site / "undamaged.htm", declared(ReadFile(kSamples / (stem + ".repaired.htm"))));

  // The expected bytes come from a plain conversion of the undamaged page, so no converted sample
  // has to be stored.
  const Captured plain = Run({"--to", "koi8-r", site / "undamaged.htm"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  const Captured repaired = Run({"--repair", "--to", "koi8-r", site / "damaged.htm"});
  EXPECT_EQ(repaired.status, 0) << repaired.err;
  // One run takes the singular, in the page's line and in the totals alike.
  EXPECT_EQ(repaired.out,
            "converted " + (site / "damaged.htm") +
                " (1 run repaired; 3 characters written as references)\n"
                "1 file: 1 converted, 0 saved, 0 skipped, 0 failed, 1 run repaired\n");
  EXPECT_EQ(ReadFile(site / "damaged.htm"), ReadFile(site / "undamaged.htm"));
}

// A dry run writes nothing and says what would be repaired; the real run is
// journaled, and its undo gives every byte back.
TEST_F(RepairRun, DryRunThenUndoGivesEveryByteBack) {
  const std::map<std::string, std::string> before = Bytes();
  const Captured dry = Run({"--repair", "--dry-run", site.path()});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find(" repaired)\n"), std::string::npos);
  EXPECT_NE(dry.out.find("runs repaired (dry run: nothing written)\n"), std::string::npos);
  EXPECT_EQ(Bytes(), before);
  // The state folder is new for this test, so a journal found here could only come from the dry
  // run.
  EXPECT_FALSE(fs::exists(convert::JournalRoot()));

  const Captured run = Run({"--repair", site.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  // Had the repair changed nothing, the comparison after the undo would hold without the undo
  // doing any work.
  EXPECT_NE(Bytes(), before);

  std::ostringstream out;
  std::ostringstream err;
  // Called directly, since Run() expects a command that parses as a run. It is given the same
  // journal root, where the repair above was recorded.
  EXPECT_EQ(cli::RunUndo({site.path()}, {out, err, false, 1, nullptr, convert::JournalRoot()}), 0)
      << err.str();
  EXPECT_EQ(Bytes(), before);
  // Bytes() looks at the known names alone; listing the folder also catches a temporary or backup
  // file left behind by the run or its undo.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(site.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, names);
}

}  // namespace
