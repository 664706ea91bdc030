// Every option of the options table, and every command row, stands in the
// manual page, in each shell's completion and in --help; and the completion
// scripts are ones their shells read.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "convert/run_options.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;

const std::string kManPage = std::string(TEST_DATA_DIR) + "/../../docs/man/tarvolin-recode.1.scd";
const std::string kCompletions = TEST_COMPLETIONS_DIR;

// True when text holds flag as a word of its own: "--to" is not in "--total".
bool HoldsFlag(const std::string& text, const std::string& flag) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (std::size_t at = text.find(flag); at != std::string::npos; at = text.find(flag, at + 1)) {
    const std::size_t end = at + flag.size();
    if ((at == 0 || !word(text[at - 1])) && (end == text.size() || !word(text[end]))) return true;
  }
  return false;
}

std::vector<std::string> Flags() {
  std::vector<std::string> flags;
  for (const convert::OptionRow& row : convert::OptionRows()) flags.emplace_back(row.flag);
  for (const cli::CommandRow& row : cli::CommandRows()) flags.emplace_back(row.flag);
  return flags;
}

TEST(OptionDocs, EveryOptionStandsInTheManualTheCompletionsAndTheHelp) {
  const std::string man = ReadFile(kManPage);
  const std::string help = cli::HelpText();
  const std::string bash = ReadFile(kCompletions + "/tarvolin-recode");
  const std::string zsh = ReadFile(kCompletions + "/_tarvolin-recode");
  const std::string fish = ReadFile(kCompletions + "/tarvolin-recode.fish");
  ASSERT_FALSE(man.empty());
  for (const std::string& flag : Flags()) {
    SCOPED_TRACE(flag);
    // The manual names each option in bold where it describes it.
    EXPECT_NE(man.find("\n*" + flag + "*"), std::string::npos) << "not described in the manual";
    EXPECT_TRUE(HoldsFlag(help, flag)) << "not in --help";
    EXPECT_TRUE(HoldsFlag(bash, flag)) << "not completed by bash";
    EXPECT_TRUE(HoldsFlag(zsh, flag)) << "not completed by zsh";
    EXPECT_NE(fish.find("-l " + flag.substr(2) + " "), std::string::npos)
        << "not completed by fish";
  }
}

TEST(OptionDocs, TheCompletionsOfferTheLabelsAfterToAndTheRunsAfterUndo) {
  const std::string bash = ReadFile(kCompletions + "/tarvolin-recode");
  const std::string fish = ReadFile(kCompletions + "/tarvolin-recode.fish");
  for (const char* label : {"windows-1251", "cp1251", "koi8-r", "utf-8", "ibm866"}) {
    EXPECT_NE(bash.find(label), std::string::npos) << label;
    EXPECT_NE(fish.find(label), std::string::npos) << label;
  }
  EXPECT_NE(bash.find("--list-runs"), std::string::npos);
  EXPECT_NE(fish.find("-l undo -a '(tarvolin-recode --list-runs"), std::string::npos) << fish;
}

// Each shell parses its script without running it.
TEST(OptionDocs, EachShellReadsItsScript) {
  const std::pair<const char*, std::string> shells[] = {
      {"bash -n ", kCompletions + "/tarvolin-recode"},
      {"zsh -n ", kCompletions + "/_tarvolin-recode"},
      {"fish --no-execute ", kCompletions + "/tarvolin-recode.fish"},
  };
  for (const auto& [shell, script] : shells) {
    EXPECT_EQ(std::system((shell + ("'" + script + "'")).c_str()), 0) << shell << script;
  }
}

// In bash, completing the word after --to offers the labels.
TEST(OptionDocs, BashCompletesTheLabelsAfterTo) {
  const std::string command =
      "bash -c 'source \"" + kCompletions +
      "/tarvolin-recode\"; COMP_WORDS=(tarvolin-recode --to koi); COMP_CWORD=2; "
      "_tarvolin_recode; printf \"%s\\n\" \"${COMPREPLY[@]}\"'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_NE(out.find("koi8-r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("utf-8"), std::string::npos) << out;
}

}  // namespace
