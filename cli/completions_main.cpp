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
  const cli::CompletionSpec spec = cli::RecodeCompletionSpec();
  const std::string folder = std::string(argv[1]) + "/";
  const std::pair<const char*, std::string> scripts[] = {
      {"tarvolin-recode", cli::BashCompletion(spec)},
      {"_tarvolin-recode", cli::ZshCompletion(spec)},
      {"tarvolin-recode.fish", cli::FishCompletion(spec)},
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
