// The table of run options: each option's flag, INI key and object name is
// written in its row alone, and the command line reads short forms, values
// after "=" and "--" as Unix tools do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "convert/run_options.h"

namespace {

namespace fs = std::filesystem;

// Goes two levels above the test data folder by cutting the text of the path, so a trailing slash
// on TEST_DATA_DIR would use up one of the two steps.
const fs::path kSourceRoot = fs::path(TEST_DATA_DIR).parent_path().parent_path();

// The contents of the string literals of a C++ source, comments left out.
std::vector<std::string> StringLiterals(const std::string& code) {
  std::vector<std::string> literals;
  std::size_t i = 0;
  // At the top of each pass i stands outside any comment or literal, and each branch moves it past
  // what it has read. A literal is taken whole, so "//" inside a string starts no comment, and a
  // quote inside a comment opens no string.
  while (i < code.size()) {
    if (code.compare(i, 2, "//") == 0) {
      i = code.find('\n', i);
    } else if (code.compare(i, 2, "/*") == 0) {
      i = code.find("*/", i);
      // Adding 2 to npos would wrap round to 1 and read the source again from its start, so an
      // unclosed comment keeps npos and ends the scan.
      if (i != std::string::npos) i += 2;
    } else if (code.compare(i, 3, "R\"") == 0 || code.compare(i, 2, "R\"") == 0) {
      const std::size_t open = code.find('(', i);
      // A raw string ends at ")", its own delimiter and a quote. For R"x(a)x" the delimiter
      // between the quote and the parenthesis is x, so the end looked for is )x" and the literal
      // is a.
      const std::string end = ")" + code.substr(i + 2, open - i - 2) + "\"";
      const std::size_t close = code.find(end, open);
      literals.push_back(code.substr(open + 1, close - open - 1));
      i = close + end.size();
    } else if (code[i] == '"' || (code[i] == '\'' && (i == 0 || !std::isalnum(code[i - 1])))) {
      // Character literals are read here too, so that '"' does not open a string. An apostrophe
      // right after a letter or digit, as in 1'000, is not taken for a quote.
      const char quote = code[i];
      std::string literal;
      for (++i; i < code.size() && code[i] != quote; ++i) {
        // The backslash is dropped and the character after it is taken unseen, so an escaped quote
        // does not end the literal.
        if (code[i] == '\\') ++i;
        literal += code[i];
      }
      if (quote == '"') literals.push_back(literal);
      ++i;
    } else {
      ++i;
    }
    if (i == std::string::npos) break;
  }
  return literals;
}

// The hyphen counts as part of a name because flags hold hyphens. The cast is needed since isalnum
// is undefined for negative values, which bytes above 127 can be where char is signed.
bool NamePart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// True when text holds word with no name character on either side.
bool HoldsWord(const std::string& text, const std::string& word) {
  // A refused match moves the search on by one character only. In "--to-be --to" the match at 0
  // fails on the hyphen at 4, and the one at 8 is accepted.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !NamePart(text[at - 1]);
    const std::size_t end = at + word.size();
    if (starts && (end == text.size() || !NamePart(text[end]))) return true;
  }
  return false;
}

// The keys a text names as {key}: lower-case letters and "_" between braces.
std::vector<std::string> KeysNamed(const std::string& text) {
  std::vector<std::string> keys;
  for (std::size_t open = text.find('{'); open != std::string::npos;
       open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() &&
           (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      ++end;
    // An empty pair of braces and a brace that is never closed give no key. For "{to}" open is 0
    // and end stops at 3, so two characters are taken from 1.
    if (end > open + 1 && end < text.size() && text[end] == '}')
      keys.push_back(text.substr(open + 1, end - open - 1));
  }
  return keys;
}

// Every spelling of an option that a user or a stored file sees.
std::vector<std::string> Spellings() {
  std::vector<std::string> spellings;
  for (const convert::OptionRow& row : convert::OptionRows()) {
    spellings.push_back(row.flag);
    // An option without a box in the window has only its flag. The row's own key is left out on
    // purpose of this list, since other sources may name an option by it in braces.
    if (row.window != nullptr) {
      spellings.push_back(row.window->object);
      spellings.push_back(row.window->key);
    }
  }
  return spellings;
}

TEST(OptionRows, EachFlagKeyAndObjectNameIsWrittenInTheTableAlone) {
  const fs::path table = kSourceRoot / "convert" / "run_options.cpp";
  ASSERT_TRUE(fs::is_regular_file(table)) << table;
  std::size_t sources = 0;
  std::size_t placeholders = 0;
  std::set<std::string> keys;
  for (const convert::OptionRow& row : convert::OptionRows()) keys.insert(row.key);
  for (const char* folder : {"textlib", "platform", "convert", "cli", "ui"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h" && extension != ".inc") continue;
      // Paths compare by their text. Both are built from kSourceRoot in the same way, so the table
      // is recognised and its own spellings are not reported.
      if (entry.path() == table) continue;
      ++sources;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream code;
      code << in.rdbuf();
      for (const std::string& literal : StringLiterals(code.str())) {
        // A text naming an option by {key} names one that is there.
        for (const std::string& key : KeysNamed(literal)) {
          ++placeholders;
          EXPECT_TRUE(keys.contains(key)) << entry.path() << " names {" << key << "}";
        }
        for (const std::string& spelling : Spellings()) {
          EXPECT_FALSE(HoldsWord(literal, spelling))
              << entry.path() << " writes " << spelling << " in \"" << literal << "\"";
        }
      }
    }
  }
  // A scan that met few files or few literals would have nothing to report and would pass, so
  // these floors make it fail instead.
  EXPECT_GT(sources, 50u);
  EXPECT_GT(placeholders, 10u);
  // The scan finds what it looks for.
  EXPECT_TRUE(HoldsWord(StringLiterals("x(\"use '--repair'\"); // --detect")[0], "--repair"));
  EXPECT_EQ(StringLiterals("f(R\"(a --to b)\", 'x', \"CheckBox4\")"),
            (std::vector<std::string>{"a --to b", "CheckBox4"}));
  EXPECT_FALSE(HoldsWord("--to-be", "--to"));
}

TEST(OptionRows, KeysFlagsLettersAndWindowPlacesAreUnique) {
  std::set<std::string> keys, flags, objects, ini_keys;
  std::set<char> letters;
  std::set<int> places;
  for (const convert::OptionRow& row : convert::OptionRows()) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(std::string_view(row.flag).starts_with("--")) << row.flag;
    EXPECT_TRUE(flags.insert(row.flag).second) << row.flag;
    // Comparing the two booleans checks both directions: a row with none of on, starts and take
    // fails, and so does one with take beside either of the others.
    EXPECT_EQ(row.on == nullptr && row.starts == 0, row.take != nullptr) << row.key;
    // Zero means no short form, and many rows may share it, so it stays out of the set.
    if (row.letter != 0) {
      EXPECT_TRUE(letters.insert(row.letter).second) << row.letter;
    }
    if (row.window == nullptr) continue;
    EXPECT_NE(row.on, nullptr) << row.key << ": a box is a switch";
    EXPECT_TRUE(objects.insert(row.window->object).second) << row.window->object;
    EXPECT_TRUE(ini_keys.insert(row.window->key).second) << row.window->key;
    EXPECT_TRUE(places.insert(row.window->box_place).second) << row.key;
  }
  // The same sets go on from the options, so a command may not reuse an option's flag or letter
  // either.
  for (const cli::CommandRow& row : cli::CommandRows()) {
    EXPECT_TRUE(flags.insert(row.flag).second) << row.flag;
    if (row.letter != 0) {
      EXPECT_TRUE(letters.insert(row.letter).second) << row.letter;
    }
  }
}

TEST(OptionRows, TextsNameOptionsByKeyAndHelpListsEachOnce) {
  // A known key gives way to its flag, while an unknown key and a lone brace stay as written,
  // which leaves a misspelt key visible in the text.
  EXPECT_EQ(convert::FlagText("'{repair}' and {to}; {nothing} {"),
            "'--repair' and --to; {nothing} {");
  const std::string help = cli::HelpText();
  EXPECT_EQ(help.find('{'), std::string::npos) << "a key no row has";
  for (const convert::OptionRow& row : convert::OptionRows()) {
    if (row.help == nullptr) continue;
    // The newline and two spaces tie the match to the start of a help entry, so a flag mentioned
    // within a sentence is not counted.
    std::string head = std::string("\n  ") + row.flag;
    if (row.value_name != nullptr) head += std::string(" ") + row.value_name;
    if (row.letter != 0) head += std::string(", -") + row.letter;
    const std::size_t at = help.find(head);
    EXPECT_NE(at, std::string::npos) << head;
    // If the first search failed, at + 1 wraps to 0 and this search fails as well, so a missing
    // entry is reported once, by the line above.
    EXPECT_EQ(help.find(head, at + 1), std::string::npos) << head;
  }
}

TEST(CommandLine, ShortFormsValuesAfterEqualsAndTheEndOfOptions) {
  const cli::CommandLine all =
      cli::ParseCommandLine({"-rqn", "-j3", "--to=koi8-r", "x", "-j", "2"});
  ASSERT_EQ(all.action, cli::CommandLine::kRun) << all.error;
  EXPECT_TRUE(all.options.recursive && all.options.quiet && all.options.dry_run);
  // Both -j3 and the later "-j" "2" are read, even after the path x, and the last one wins.
  EXPECT_EQ(all.options.jobs, 2);
  EXPECT_EQ(all.options.target, convert::Charset::kKoi8r);
  EXPECT_EQ(all.options.paths, std::vector<std::string>{"x"});

  const cli::CommandLine ended = cli::ParseCommandLine({"-q", "--to", "utf-8", "--", "-r", "-q"});
  ASSERT_EQ(ended.action, cli::CommandLine::kRun) << ended.error;
  // The -r after "--" is a path, so it must not switch recursion on.
  EXPECT_FALSE(ended.options.recursive);
  EXPECT_EQ(ended.options.paths, (std::vector<std::string>{"-r", "-q"}));

  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The messages are compared in full. A missing value is told with the form typed, -j, but a
  // value out of range with the long flag, and an unknown letter with its whole group, -rz.
  const Case cases[] = {
      {{"--to", "koi8-r", "x", "-j"}, "option '-j' needs a value"},
      {{"--to", "koi8-r", "x", "-j0"}, "'--jobs' takes a number from 1 to 64"},
      {{"--to", "koi8-r", "-rz", "x"}, "unrecognised option '-rz'"},
      // A prefix of a flag is no flag.
      {{"--to", "koi8-r", "--rec", "x"}, "unrecognised option '--rec'"},
      {{"--to", "koi8-r", "--re", "x"}, "unrecognised option '--re'"},
      {{"--check", "-n", "x"},
       "'--check' takes only '--ext', '--recursive', '--jobs', '--quiet' and '--format'"},
      {{"--list-runs", "-j", "2"}, "'--list-runs' takes only '--ext', '--quiet' and '--format'"},
      {{"--to", "koi8-r", "-n", "-"},
       "'-' (standard input) takes no --lowercase-names, --recursive or --dry-run"},
  };
  for (const Case& c : cases) {
    const cli::CommandLine parsed = cli::ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, cli::CommandLine::kUsageError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
  // Help wins over the unknown option that follows it, so the result is no usage error.
  EXPECT_EQ(cli::ParseCommandLine({"-h", "--bogus"}).action, cli::CommandLine::kHelp);
}

}  // namespace
