/*
 * Builds completion scripts for bash, zsh and fish out of the program's own option and command
 * rows. RecodeCompletionWords flattens the rows and the target encodings into plain data, and each
 * of the three writers turns that data into its shell's syntax. They share the helpers that decide
 * what a value is completed from: journal runs first, then a fixed list of words, otherwise
 * whatever the shell does by itself. Encodings and formats are fixed when the script is written,
 * while runs are asked of the program when the user completes.
 */
#include "cli/completion_scripts.h"

#include <string_view>

#include "cli/command_line.h"
#include "convert/run_options.h"
#include "textlib/encodings.h"

namespace cli {
namespace {

// The journal's run ids, newest first, as the listing of runs prints them.
std::string RunIds() {
  // This is shell text put into the scripts, not run here. Errors are discarded, so a listing that
  // fails offers no runs.
  return convert::FlagText("tarvolin-recode {list_runs} 2>/dev/null | cut -d' ' -f1");
}

std::string FirstLine(std::string_view text) {
  return std::string(text.substr(0, text.find('\n')));
}

// The words a value is completed from, as a shell list; "" when any file
// (or nothing the program knows) fits.
std::string ValueWords(const CompletedOption& option, const CompletionWords& completion) {
  std::string words;
  // Matched against the value name exactly as the option row spells it; a row renamed there would
  // lose its words without an error.
  if (option.value == "ENCODING") {
    for (const std::string& label : completion.encodings)
      words += (words.empty() ? "" : " ") + label;
  } else if (option.value == "FORMAT") {
    words = "text json";
  }
  return words;
}

bool TakesRuns(const CompletedOption& option) {
  // Searches inside the name, so a value that may be a run or something else counts too.
  return option.value.find("RUN") != std::string::npos;
}

// Single quotes for a shell word: the summaries are our own, without a quote
// of their own, but a quote would end the word.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  // A quote closes the word, adds an escaped quote and opens the word again: don't becomes
  // 'don'\''t'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

CompletionWords RecodeCompletionWords() {
  CompletionWords completion;
  for (const convert::OptionRow& row : convert::OptionRows()) {
    // A row may have no value name or no help text; both become empty strings, which the writers
    // read as "takes no value" and "no summary".
    completion.options.push_back(
        {row.flag, row.letter, row.value_name != nullptr ? row.value_name : "", row.value_optional,
         row.help != nullptr ? FirstLine(convert::FlagText(row.help)) : ""});
  }
  for (const CommandRow& row : CommandRows()) {
    completion.options.push_back({row.flag, row.letter, "", false, FirstLine(row.help)});
  }
  for (const textlib::Encoding& encoding : textlib::Encodings()) {
    // An encoding that pages can be read from but not converted to is left out, as the labels are
    // offered for values of the target.
    if (!textlib::IsTarget(encoding.charset)) continue;
    for (const std::string_view label : encoding.labels) completion.encodings.emplace_back(label);
  }
  return completion;
}

std::string BashCompletion(const CompletionWords& completion) {
  std::string flags;
  std::string cases;
  for (const CompletedOption& option : completion.options) {
    flags += (flags.empty() ? "" : " ") + option.flag;
    if (option.letter != 0) flags += std::string(" -") + option.letter;
    // An option without a value needs no case: the word after it is completed like any other.
    if (option.value.empty()) continue;
    std::string names = option.flag;
    if (option.letter != 0) names += std::string("|-") + option.letter;
    const std::string words = ValueWords(option, completion);
    // Runs are tested first and are offered together with file names, since a path is accepted
    // there as well.
    if (TakesRuns(option)) {
      cases += "    " + names + ")\n      COMPREPLY=($(compgen -W \"$(" + RunIds() +
               ")\" -- \"$cur\") $(compgen -f -- \"$cur\"))\n      return ;;\n";
    } else if (!words.empty()) {
      cases += "    " + names + ")\n      COMPREPLY=($(compgen -W '" + words +
               "' -- \"$cur\"))\n      return ;;\n";
    } else if (!option.value_optional) {
      cases += "    " + names + ")\n      return ;;\n";
    }
  }
  return "# bash completion for tarvolin-recode, written from its options table\n"
         "_tarvolin_recode() {\n"
         "  local cur prev\n"
         "  cur=${COMP_WORDS[COMP_CWORD]}\n"
         "  prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  case $prev in\n" +
         cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W '" +
         flags +
         "' -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _tarvolin_recode tarvolin-recode\n";
}

std::string ZshCompletion(const CompletionWords& completion) {
  std::string option_lines;
  for (const CompletedOption& option : completion.options) {
    std::string action;
    if (!option.value.empty()) {
      const std::string words = ValueWords(option, completion);
      // The form is ":name:action", for example ":FORMAT:(text json)".
      action = ":" + option.value + ":";
      if (TakesRuns(option)) {
        action += "_tarvolin_recode_runs";
      } else if (!words.empty()) {
        action += "(" + words + ")";
      } else {
        // A single space as the action makes zsh show the value's name and offer no matches.
        action += " ";
      }
    }
    std::string summary;
    // Brackets and colons mark the parts of an _arguments spec, so one inside a summary would cut
    // it short.
    for (char c : option.summary) summary += (c == '[' || c == ']' || c == ':') ? ' ' : c;
    // With "=" zsh takes the value in the same word or the next; with "=-" it must follow in the
    // same word.
    const std::string flag = option.flag + (option.value.empty()    ? ""
                                            : option.value_optional ? "=-"
                                                                    : "=");
    const std::string described = "[" + summary + "]" + action;
    if (option.letter != 0) {
      // The list in parentheses stops zsh from offering either spelling once one is used. The
      // braces stand outside the quotes so that the shell expands them into two specs, one for the
      // letter and one for the long flag.
      option_lines += "    '(" + option.flag + " -" + option.letter + ")'{-" + option.letter + "," +
                      flag + "}" + Quoted(described) + " \\\n";
    } else {
      option_lines += "    " + Quoted(flag + described) + " \\\n";
    }
  }
  return "#compdef tarvolin-recode\n"
         "# zsh completion for tarvolin-recode, written from its options table\n"
         "_tarvolin_recode_runs() {\n"
         "  local -a runs\n"
         "  runs=(${(f)\"$(" +
         RunIds() +
         ")\"})\n"
         "  _alternative 'runs:run:compadd -a runs' 'files:path:_files'\n"
         "}\n"
         "_arguments -s \\\n" +
         option_lines + "    '*:path:_files'\n";
}

std::string FishCompletion(const CompletionWords& completion) {
  std::string lines = "# fish completion for tarvolin-recode, written from its options table\n";
  for (const CompletedOption& option : completion.options) {
    // The -l switch takes the long name without its two dashes.
    std::string line = "complete -c tarvolin-recode -l " + option.flag.substr(2);
    if (option.letter != 0) line += std::string(" -s ") + option.letter;
    if (!option.value.empty()) {
      const std::string words = ValueWords(option, completion);
      if (TakesRuns(option)) {
        // The parentheses are quoted here so that fish runs the command at completion time, not
        // when the script is loaded. Neither -r nor -x is added, so file names stay on offer.
        line += " -a " + Quoted("(" + RunIds() + ")");
      } else if (!words.empty()) {
        // -x requires a value and turns file names off, as the words are the full choice; -r below
        // requires one but leaves file names on.
        line += " -x -a " + Quoted(words);
      } else if (!option.value_optional) {
        line += " -r";
      }
    }
    lines += line + " -d " + Quoted(option.summary) + "\n";
  }
  return lines;
}

}  // namespace cli
