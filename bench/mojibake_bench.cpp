// Repairs double-decoded text in UTF-8 pages named one a line in a listing,
// writing each repaired page under its name into an output folder; with
// --readings, prints the encodings the finder takes a page's bytes in.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "convert/page/page_text.h"
#include "platform/utf8.h"
#include "textlib/encodings.h"
#include "textlib/mojibake.h"

namespace {

std::string Encode(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) platform::AppendUtf8(out, c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--readings") {
    for (const textlib::Encoding& e : textlib::Encodings()) std::cout << e.labels.front() << '\n';
    std::cout << "windows-1252\niso-8859-1\n";
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: mojibake_bench LISTING OUT_FOLDER | --readings\n");
    return 2;
  }
  std::ifstream listing(argv[1]);
  std::string path;
  while (std::getline(listing, path)) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::u32string text = convert::DecodedText(bytes, convert::Charset::kUtf8);
    const std::string name = path.substr(path.rfind('/') + 1);
    std::ofstream out(std::string(argv[2]) + "/" + name, std::ios::binary);
    out << Encode(textlib::Repaired(text, textlib::FindDoubleDecoded(text)));
  }
  return 0;
}
