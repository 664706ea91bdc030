// Speed of the working text on a large page: the document's load, recode and
// save next to `cat` copying the same file (the floor), and showing the page
// in the window's viewer next to the document's load alone.
//
//   bench/run_bench.sh document [megabytes]     (50 by default)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "convert/page/document.h"
#include "tests/support/form_peer.h"
#include "ui/cnv1.h"
#include "ui/viewer_text.h"
#include "ui/win1251_codec.h"

extern char** environ;

namespace {

class SilentServices : public ui::Services {
 public:
  void Information(const QString&) override {}
  bool Confirm(const QString&) override { return false; }
  bool YesNo(const QString&) override { return false; }
  ui::Answer Ask(const ui::Question&) override { return {}; }
  void Error(const QString&) override {}
  void Plain(const QString&, const QString& = {}, const QString& = {}) override {}
  void ErrorReport(const QString& text, const QString& = {}) override {
    std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
  }
  int Exec(QDialog&) override { return 0; }
  void Beep() override {}
  void ErrorBeep() override {}
};

// A KOI8-R page of about the given size: markup and Russian prose.
std::string MakePage(std::size_t bytes, const std::string& brk) {
  const std::string lines[] = {
      "<p>\xF3\xDF\xC5\xDB\xD8 \xD6\xC5 \xC5\xDD\xA3 \xDC\xD4\xC9\xC8 \xCD\xD1\xC7\xCB\xC9\xC8 "
      "\xC6\xD2\xC1\xCE\xC3\xD5\xDA\xD3\xCB\xC9\xC8 \xC2\xD5\xCC\xCF\xCB, \xC4\xC1 "
      "\xD7\xD9\xD0\xC5\xCA \xDE\xC1\xC0.</p>",
      "<a href=\"page.htm\">\xF0\xD2\xC9\xD7\xC5\xD4</a> <b>bold</b> <i>text</i> 12345",
      "",
      "<div class=\"menu\"><ul><li>one</li><li>two</li><li>three</li></ul></div>",
  };
  std::string page = "<html><head>" + brk +
                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">" +
                     brk + "</head><body>" + brk;
  for (std::size_t i = 0; page.size() < bytes; ++i) page += lines[i % 4] + brk;
  return page + "</body></html>" + brk;
}

// The best time of each run, the runs taken in turn several times over so
// that the machine's other work falls on all of them alike; that work only
// ever adds time, so the best is the truest.
std::vector<double> BestSeconds(const std::vector<std::function<void()>>& runs, int rounds = 9) {
  std::vector<double> best(runs.size(), 1e9);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      runs[i]();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
    }
  }
  return best;
}

// cat in > out, with no shell.
void Cat(const std::string& in, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {"cat", in.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("cat");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

void Row(const char* what, double seconds, double megabytes) {
  std::printf("  %-48s %8.1f ms %9.1f MB/s\n", what, seconds * 1000, megabytes / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;

  char folder_pattern[] = "/tmp/tarvolin-bench-XXXXXX";
  const std::string folder = std::string(::mkdtemp(folder_pattern)) + "/";
  SilentServices services;
  TForm1 form(services, folder);
  form.show();
  QApplication::processEvents();

  bool met = true;
  for (const char* brk : {"\r\n", "\n"}) {
    const std::string in = folder + (brk[0] == '\r' ? "crlf.htm" : "lf.htm");
    const std::string page = MakePage(static_cast<std::size_t>(megabytes * 1e6), brk);
    std::ofstream(in, std::ios::binary)
        .write(page.data(), static_cast<std::streamsize>(page.size()));
    ::sync();  // no write-back of the new page while the runs are timed
    const double mb = static_cast<double>(page.size()) / 1e6;
    std::printf("\npage: %.1f MB, %zu lines, KOI8-R, %s breaks\n", mb,
                static_cast<std::size_t>(std::count(page.begin(), page.end(), '\n')),
                brk[0] == '\r' ? "CR LF" : "LF");

    const std::vector<double> best = BestSeconds({
        [&] { Cat(in, folder + "cat.htm"); },
        [&] {
          convert::Document doc;
          doc.LoadFile(in);
        },
        // What the batch does with each page.
        [&] {
          convert::Document doc;
          doc.LoadFile(in);
          if (doc.DetectCharset() == convert::Charset::kKoi8r) {
            doc.RecodeText(textlib::LetterRecoding::kKoi8rToWindows1251);
            doc.RewriteCharset(convert::Charset::kWindows1251);
          }
          doc.SaveFile(folder + "converted.htm");
        },
        [&] {
          TForm1Peer::ShowFile(form, in);
          QApplication::processEvents();  // one paint
        },
        // Reading the text back, as the next operation does after the user typed.
        [&] { (void)ui::ReadWin1251(*form.Memo1); },
    });
    const double cat = best[0], load = best[1], convert = best[2], show = best[3],
                 read_back = best[4];

    Row("cat page > copy (the floor)", cat, mb);
    Row("document: load", load, mb);
    Row("document: load, detect, recode, rewrite, save", convert, mb);
    Row("window: ShowFile (load, auto-recode, viewer, paint)", show, mb);
    Row("window: viewer text back to bytes", read_back, mb);
    const double convert_ratio = convert / cat;
    const double show_ratio = show / load;
    std::printf("  load-recode-save / cat:       %5.2fx  (goal within 3x)  %s\n", convert_ratio,
                convert_ratio <= 3 ? "met" : "MISSED");
    std::printf("  viewer show / document load:  %5.2fx  (goal within 10x) %s\n", show_ratio,
                show_ratio <= 10 ? "met" : "MISSED");
    met = met && convert_ratio <= 3 && show_ratio <= 10;
  }

  // The plain way, one paragraph per line, for comparison.
  convert::Document doc;
  doc.LoadFile(folder + "lf.htm");
  QPlainTextEdit plain;
  plain.setLineWrapMode(QPlainTextEdit::NoWrap);
  plain.show();
  const double plain_show = BestSeconds({[&] {
                                          plain.setPlainText(ui::DecodeWin1251(doc.Text()));
                                          QApplication::processEvents();
                                        }},
                                        1)[0];
  std::printf("\n");
  Row("viewer fed one paragraph per line (not used)", plain_show,
      static_cast<double>(doc.Text().size()) / 1e6);

  std::filesystem::remove_all(folder);
  return met ? 0 : 1;
}
