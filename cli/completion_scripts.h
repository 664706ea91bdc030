// Shell completion for tarvolin-recode, written from the options table: each
// option of the table and each command row is offered, and their values
// where the program knows them (the encodings' labels after --to, the
// journal's runs after --undo).
#pragma once

#include <string>
#include <vector>

namespace cli {

struct CompletedOption {
  std::string flag;             // "--to"
  char letter = 0;              // its short form, or 0
  std::string value;            // the value it takes, as --help names it; "" for none
  bool value_optional = false;  // given only as --flag=VALUE
  std::string summary;          // the first line of its help
};

// What the scripts complete: every option of the table and every command row,
// in the order --help lists them, and the labels --to takes.
struct CompletionWords {
  std::vector<CompletedOption> options;
  std::vector<std::string> encodings;
};

CompletionWords RecodeCompletionWords();

// The scripts themselves, for bash (bash-completion), zsh and fish.
std::string BashCompletion(const CompletionWords& completion);
std::string ZshCompletion(const CompletionWords& completion);
std::string FishCompletion(const CompletionWords& completion);

}  // namespace cli
