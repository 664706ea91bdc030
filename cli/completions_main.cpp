// Writes the shell completion scripts of tarvolin-recode at build time:
//   tarvolin-completions <folder>
// gives <folder>/tarvolin-recode (bash), _tarvolin-recode (zsh) and
// tarvolin-recode.fish.
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/completion_scripts.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvolin-completions <folder>\n");
    return 2;
  }
  const cli::CompletionWords completion = cli::RecodeCompletionWords();
  const std::string folder = std::string(argv[1]) + "/";
  const std::pair<const char*, std::string> scripts[] = {
      {"tarvolin-recode", cli::BashCompletion(completion)},
      {"_tarvolin-recode", cli::ZshCompletion(completion)},
      {"tarvolin-recode.fish", cli::FishCompletion(completion)},
  };
  for (const auto& [name, text] : scripts) {
    std::ofstream out(folder + name, std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
