// Speed of rewriting references to renamed files, next to copying the page
// (the floor), and the allocations a page costs when nothing in it matches.
//
//   bench/run_bench.sh links [pages]     (2,000 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "convert/links/link_rewrite.h"

namespace {

// Raised by the replaced operator new below for the whole program, so only the difference between
// two readings means anything. It is a plain counter with no synchronisation, which suits a single
// thread.
std::size_t allocations = 0;

// About 60 KB of a typical old page: Russian text (Windows-1251 bytes),
// tables, images and links, one in five to a page of the site.
std::string MakePage(int seed, int pages, bool to_site) {
  std::string page =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
      "<link rel=stylesheet href=\"Style.CSS\"><style>body{background:url(Pics/Back.GIF)}</style>"
      "</head><body>\r\n";
  const std::string text =
      "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xDD\xF2\xEE \xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0 "
      "\xF1\xE0\xE9\xF2\xE0. ";
  for (int i = 0; page.size() < 60000; ++i) {
    // Spreads the links over the list without randomness, so each run sees the same pages: seed 2,
    // i 5 and 2000 pages give 62 + 35 = 97, hence Page0097.HTM#p5. The remainder needs pages to be
    // at least 1.
    const int target = (seed * 31 + i * 7) % pages;
    char link[128];
    if (i % 5 == 0) {
      // The Arc/ prefix points into a folder that holds none of the listed files, so these links
      // look much like the matching ones yet name no renamed file.
      std::snprintf(link, sizeof link, "<a href=\"%sPage%04d.HTM#p%d\">", to_site ? "" : "Arc/",
                    target, i);
    } else {
      std::snprintf(link, sizeof link, "<a href=\"http://example.com/Doc%d.HTM\">", i);
    }
    page += "<tr><td class=c1 align=left><img src=\"http://example.com/i.gif\" width=10>";
    page += link;
    for (int k = 0; k < 4; ++k) page += text;
    page += "</a></td></tr>\r\n";
  }
  return page + "</body></html>\r\n";
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  // malloc may return null for zero bytes, which would be taken for exhausted memory, so at least
  // one byte is asked for.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

int main(int argc, char** argv) {
  // Text that is not a number reads as 0; the lower bound of 1 keeps the remainders by pages and
  // by files.size() from dividing by zero.
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  std::vector<std::string> files;
  for (int i = 0; i < pages; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/srv/site/Page%04d.HTM", i);
    files.push_back(name);
  }
  // Only the part after the last slash is lowered: /srv/site/Page0007.HTM becomes
  // /srv/site/page0007.htm.
  const convert::Renames renames = convert::RenamesOfRun(files, [](const std::string& path) {
    std::string lower = path;
    const std::size_t name = lower.rfind('/') + 1;
    std::transform(lower.begin() + static_cast<std::ptrdiff_t>(name), lower.end(),
                   lower.begin() + static_cast<std::ptrdiff_t>(name),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
  });
  convert::LinkRewriter rewriter(renames);

  for (const bool to_site : {false, true}) {
    std::vector<std::string> corpus;
    for (int i = 0; i < 64; ++i) corpus.push_back(MakePage(i, pages, to_site));
    std::size_t bytes = 0;
    for (const std::string& page : corpus) bytes += page.size();

    double best_copy = 1e9;
    double best_rewrite = 1e9;
    std::size_t rewritten = 0;
    std::size_t allocated = 0;
    for (int round = 0; round < 9; ++round) {
      // Built before the clock starts, so the timed assignment below writes into strings that
      // already have their storage and measures copying bytes. It also leaves fresh, unrewritten
      // pages for the rewriter.
      std::vector<std::string> copies = corpus;
      auto start = std::chrono::steady_clock::now();
      copies = corpus;
      best_copy = std::min(best_copy, Seconds(start));

      // Starts again each round, so the printed count is for one pass over the corpus, not the sum
      // of nine.
      rewritten = 0;
      const std::size_t before = allocations;
      start = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < copies.size(); ++i) {
        // Each page is given a listed file's path as its own; the remainder wraps round when fewer
        // than 64 files are listed.
        rewritten += rewriter.Rewrite(copies[i], files[i % files.size()]);
      }
      best_rewrite = std::min(best_rewrite, Seconds(start));
      allocated = allocations - before;
    }
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf(
        "%-34s %6.1f MB  copy %7.1f MB/s  rewrite %7.1f MB/s  references rewritten %zu  "
        "allocations per page %.1f\n",
        to_site ? "pages linking renamed files:" : "pages linking no renamed file:", megabytes,
        megabytes / best_copy, megabytes / best_rewrite, rewritten,
        static_cast<double>(allocated) / static_cast<double>(corpus.size()));
  }
  return 0;
}
