// Rewrites references in arbitrary bytes, read as a page or as a style sheet,
// and checks that a page is left alone when nothing in it was rewritten and
// that a rewritten page has nothing more to rewrite.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/links/link_rewrite.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static convert::LinkRewriter rewriter(convert::Renames{
      {"/site/Page2.HTM", "/site/page2.htm"},
      {"/site/Sub/Doc.HTM", "/site/Sub/doc.htm"},
      {"/site/Мой Файл.HTM", "/site/мой файл.htm"},
      {"/site/\u212A.HTM", "/site/k.htm"},
      {"/site/Win\xC0.HTM", "/site/win\xE0.htm"},
  });
  if (size == 0) return 0;
  const char* page = data[0] % 2 == 0 ? "/site/Sub/index.htm" : "/site/Style.CSS";
  const std::string raw(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string text = raw;
  const std::size_t count = rewriter.Rewrite(text, page);
  if (count == 0) FUZZ_CHECK(text == raw);
  std::string again = text;
  FUZZ_CHECK(rewriter.Rewrite(again, page) == 0);
  FUZZ_CHECK(again == text);
  return 0;
}
