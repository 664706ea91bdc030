// Pages in other alphabets that declare their encoding, converted into UTF-8,
// read the same in a real browser: headless Chromium's document for each
// converted page equals its document for the page as it was, the charset
// declaration aside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/page/document.h"
#include "support/iconv_text.h"
#include "support/temp_dir.h"

// Builds one HTML page for each listed pair of language and encoding, converts it into UTF-8 in
// memory, and writes the original bytes and the converted text side by side in a temporary
// directory. Each of these files is then opened by a headless Chromium process of its own, whose
// dump of the document lands in a .dom file beside the page. The two dumps of a page are compared
// as strings once the charset declaration is cut from both. Order matters: a dump is complete only
// after its browser has exited, so the processes are waited for before the comparison starts.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using convert::Charset;

// The browser users have: chromium on PATH (scripts/setup.sh installs it).
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  // The bound is inclusive so that an empty last entry is tried too. For "/a:/b" (size 5) begin
  // goes 0, 3, 6: the second search finds no colon, end is clamped to 5, and 6 ends the loop. An
  // empty entry makes the candidate plain "chromium", looked up in the current directory.
  for (std::size_t begin = 0; begin <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(begin, end - begin)) / "chromium";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

struct Page {
  std::string name;  // what it is, for messages
  std::string file;  // the page as it was
  std::string converted;
};

// Starts chromium printing the document it makes of file into out.
pid_t StartDump(const std::string& chromium, const std::string& profile, const std::string& file,
                const std::string& out) {
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  // Chromium will not start as root with its sandbox; users are not root.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("--dump-dom");
  // file has to be an absolute path, as it is put straight after the scheme.
  args.push_back("file://" + file);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete by now and outlive the spawn:
  // another push_back could move the strings and leave these pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The browser's messages are dropped, so that out holds the document alone.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno, and may leave pid undefined on
  // failure; the caller takes -1 as "not started".
  if (posix_spawn(&pid, chromium.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A file that cannot be opened reads as an empty string; the test's search for a closing paragraph
// tag catches that.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The document without its charset declarations, the one thing converted.
std::string WithoutCharset(const std::string& dom) {
  // The quoted form is enough, because the browser writes attribute values in double quotes
  // whatever the page had.
  static const std::regex kMeta("<meta charset=\"[^\"]*\">");
  return std::regex_replace(dom, kMeta, "");
}

TEST(OtherAlphabetsInABrowser, DeclaredPagesConvertedIntoUtf8ReadTheSame) {
  const std::string chromium = FindChromium();
  ASSERT_FALSE(chromium.empty()) << "no chromium on PATH (scripts/setup.sh installs it)";
  // iconv_name is the encoding the bytes are made in, label what the page declares. They differ
  // where browsers read a label as a wider code page: shift_jis is made as CP932 and euc-kr as
  // CP949.
  const struct {
    const char* file;
    const char* iconv_name;
    const char* label;
  } cases[] = {
      {"fr", "CP1252", "windows-1252"},     {"fr", "ISO-8859-15", "iso-8859-15"},
      {"de", "ISO-8859-1", "iso-8859-1"},   {"pl", "ISO-8859-2", "iso-8859-2"},
      {"cs", "CP1250", "windows-1250"},     {"tr", "CP1254", "windows-1254"},
      {"el", "ISO-8859-7", "iso-8859-7"},   {"el", "CP1253", "windows-1253"},
      {"he", "CP1255", "windows-1255"},     {"ar", "CP1256", "windows-1256"},
      {"th", "CP874", "windows-874"},       {"zh_CN", "GBK", "gbk"},
      {"zh_CN", "GB18030", "gb18030"},      {"zh_TW", "BIG5", "big5"},
      {"ja", "CP932", "shift_jis"},         {"ja", "EUC-JP", "euc-jp"},
      {"ja", "ISO-2022-JP", "iso-2022-jp"}, {"ko", "CP949", "euc-kr"},
  };
  testing_support::TempDir dir;
  std::vector<Page> pages;
  for (const auto& c : cases) {
    std::ifstream in(fs::path(TEST_DATA_DIR) / "other_alphabets" / (std::string(c.file) + ".txt"));
    std::string body;
    int lines = 0;
    for (std::string line; std::getline(in, line) && lines < 12; ++lines) {
      std::string escaped;
      for (const char ch : line)
        escaped += ch == '<' ? "&lt;" : ch == '&' ? "&amp;" : std::string(1, ch);
      // The same words stand in an attribute value and in text, so both places are compared.
      body += "<p title=\"" + escaped + "\">" + escaped + "</p>\r\n";
    }
    // With the cap at 12, only 11 or 12 lines pass; a missing data file gives none and fails here.
    ASSERT_GT(lines, 10) << c.file;
    const std::string text = std::string("<!DOCTYPE html>\r\n<html><head><meta charset=\"") +
                             c.label + "\"><title>" + c.file + "</title></head>\r\n<body>\r\n" +
                             body + "</body></html>\r\n";
    const std::optional<std::string> bytes = testing_support::Iconv(text, "UTF-8", c.iconv_name);
    ASSERT_TRUE(bytes) << c.label;
    convert::Document doc;
    doc.Load(*bytes);
    convert::RunOptions options;
    options.target = Charset::kUtf8;
    options.detect = true;
    const convert::RecodeResult result = convert::ConvertLoaded("page.htm", options, doc);
    ASSERT_EQ(result.outcome, convert::Outcome::kConverted) << c.label;
    // Language and label together keep names apart: ja alone has three encodings.
    const std::string stem = std::string(c.file) + "-" + c.label;
    Page page{stem, dir / (stem + ".htm"), dir / (stem + ".utf-8.htm")};
    testing_support::WriteFile(page.file, *bytes);
    // The conversion worked on doc in place, so its text is now the UTF-8 page.
    testing_support::WriteFile(page.converted, doc.Text());
    pages.push_back(page);
  }
  // A few browsers at a time, each with a profile of its own.
  std::vector<std::string> files;
  for (const Page& p : pages) {
    files.push_back(p.file);
    files.push_back(p.converted);
  }
  constexpr std::size_t kAtOnce = 6;
  // The 18 cases make 36 files, run as 6 rounds of 6; a round starts when the one before has been
  // waited for.
  for (std::size_t start = 0; start < files.size(); start += kAtOnce) {
    std::vector<pid_t> running;
    for (std::size_t k = start; k < std::min(files.size(), start + kAtOnce); ++k) {
      running.push_back(
          StartDump(chromium, dir / ("profile" + std::to_string(k)), files[k], files[k] + ".dom"));
      ASSERT_GT(running.back(), 0) << "cannot start " << chromium;
    }
    for (const pid_t pid : running) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // A browser that crashed or failed is only noted, so the loop goes on to wait for the
      // others.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  for (const Page& p : pages) {
    const std::string before = ReadAll(p.file + ".dom");
    const std::string after = ReadAll(p.converted + ".dom");
    // Two empty dumps would be equal, so the original's must first be shown to hold a paragraph.
    ASSERT_NE(before.find("</p>"), std::string::npos) << p.name << ": no document";
    EXPECT_EQ(WithoutCharset(after), WithoutCharset(before)) << p.name;
  }
}

}  // namespace
