/*
 * Sorts the command line into options and paths in one pass, and holds the texts for the help and
 * the version.
 */
#include "ui/start_args.h"

namespace ui {

// The first option met decides: "a.html -x --help" gives kError with "-x", and the paths gathered
// so far are dropped.
StartArgs ParseStartArgs(const std::vector<std::string>& args) {
  StartArgs parsed;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      return {StartArgs::Action::kHelp, {}, {}};
    } else if (options && arg == "--version") {
      return {StartArgs::Action::kVersion, {}, {}};
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      return {StartArgs::Action::kError, {}, arg};
    } else {
      // A lone "-", an empty argument and a second "--" land here too.
      parsed.paths.push_back(arg);
    }
  }
  return parsed;
}

// The options are spelled out again here, so a change in ParseStartArgs must be repeated by hand.
std::string HelpText() {
  return "Использование: tarvolin [ПАРАМЕТР] [ФАЙЛ|КАТАЛОГ]...\n"
         "Конвертация HTML-страниц между Windows-1251, KOI8-R и UTF-8 по списку файлов.\n"
         "\n"
         "Названные файлы добавляются в список; из каталога добавляются страницы\n"
         "с расширениями из списка расширений (вкладка \"Настройка\").\n"
         "\n"
         "  -h, --help     показать эту справку и выйти\n"
         "      --version  показать версию и выйти\n"
         "  --             дальше только файлы, даже если имя начинается с \"-\"\n";
}

std::string VersionText() {
  return "tarvolin " TARVOLIN_VERSION "\n";
}

}  // namespace ui
