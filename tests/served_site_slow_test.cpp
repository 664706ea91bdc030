// A site as a browser reads it through its web server: Debian's Apache on
// 127.0.0.1 with a configuration of its own, each kind of server declaration
// in a folder of its own (PHP's where mod_php is there), read by headless
// Chromium before and after conversions, a conversion of one sub-folder, and
// undo. Every page must read the same throughout.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/support/page_reading.h"
#include "tests/support/temp_dir.h"

namespace {

using convert::Charset;
using testing_support::Encoded;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace fs = std::filesystem;

// TEST_BIN_DIR comes from the build as a string literal. Recode puts this path into a shell
// command without quotes, so it must hold no spaces or shell characters.
const std::string kRecode = std::string(TEST_BIN_DIR) + "/tarvolin-recode";

// What a command printed, and how it ended.
struct Ran {
  // The raw wait status from pclose, not the exit code: 0 means a normal exit with code 0, while
  // an exit code of 1 shows as 256 on Linux. It stays -1 when the pipe could not be opened.
  int status;
  std::string out;
};
// Runs the command through the shell and drains its output before pclose, since a command that
// fills the pipe would otherwise wait for a reader. The pipe carries standard output alone, so
// callers that want error messages add 2>&1.
Ran RunCommand(const std::string& command) {
  Ran ran{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  // fread gives 0 at the end of the output or on an error, which ends the loop. The last block is
  // usually shorter than the buffer, hence the append by count.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    ran.out.append(buffer, n);
  ran.status = ::pclose(pipe);
  return ran;
}

// Inside single quotes the shell takes every character as it stands, so spaces and dollar signs
// need no care. The text itself must hold no single quote, which would end the quoting early.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The address leaves sin_port at 0, which asks the kernel to pick an unused port, and getsockname
// then tells which one it picked. The socket is closed before returning because Apache has to bind
// the port itself.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // getsockname reads this as the room available and writes back the size it used, so it must be
  // set before the call.
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Tries one connection and drops it. On the loopback address a port nobody listens on refuses at
// once, which makes this cheap enough to poll. True means that something accepts connections, not
// that a page can be served.
bool Answers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return connected;
}

// Gives the full path of the first library found whose name starts with libphp and ends with .so,
// in whatever order the folder lists them. An empty result means no PHP, and the fixture then
// leaves out the PHP folders and pages. The modules folder must exist, or the iterator throws.
std::string PhpModule() {
  for (const auto& entry : fs::directory_iterator("/usr/lib/apache2/modules")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("libphp") && name.ends_with(".so")) return entry.path().string();
  }
  return {};
}

// A page of the site: where it stands, what declares its encoding there, the
// encoding its bytes are in.
struct SitePage {
  // The first folder of the path ties the page to its entry in kHtaccess, and for some PHP pages
  // to the code PhpLead gives them.
  const char* path;  // below the document root
  Charset written_in;
  // Empty where the page's own HTML declares nothing, so that reading it right rests on the server
  // or on PHP code.
  const char* head;  // what the page itself declares
  bool php;
};

// Letters both 8-bit encodings hold, so that every page converts whole.
const char* const kText = "Привет, мир! Съешь же ещё этих мягких французских булок, сказал он.";

// Each kind of server declaration, in a folder of its own.
const std::map<std::string, std::string> kHtaccess = {
    {"default", "AddDefaultCharset windows-1251\n"},
    {"addcharset", "AddCharset koi8-r .html\n"},
    {"addtype", "AddType \"text/html; charset=windows-1251\" .htm\n"},
    {"force", "ForceType 'text/html; charset=koi8-r'\n"},
    {"header", "Header set Content-Type \"text/html; charset=windows-1251\"\n"},
    {"files",
     "AddDefaultCharset windows-1251\n<Files \"f.htm\">\n  AddDefaultCharset koi8-r\n"
     "</Files>\n"},
    {"filesmatch", "<FilesMatch \"\\.html?$\">\n  AddDefaultCharset koi8-r\n</FilesMatch>\n"},
    {"phpvalue", "php_value default_charset windows-1251\n"},
};

// Each written_in has to agree with what the server will send, or the page is garbled before any
// conversion. The two pages under default/sub have no .htaccess of their own and inherit the one
// in default. In files, f.htm is koi8-r through its section while g.htm keeps the folder's
// windows-1251. plain has no .htaccess, so its meta tag alone decides.
const SitePage kPages[] = {
    {"default/a.htm", Charset::kWindows1251, "<meta charset=windows-1251>", false},
    {"default/sub/b.htm", Charset::kWindows1251, "", false},
    {"default/sub/deeper/c.htm", Charset::kWindows1251, "<meta charset=cp1251>", false},
    {"addcharset/a.html", Charset::kKoi8r, "<meta charset=koi8-r>", false},
    {"addtype/a.htm", Charset::kWindows1251, "", false},
    {"force/a.htm", Charset::kKoi8r, "<meta charset=koi8-r>", false},
    {"header/a.htm", Charset::kWindows1251, "<meta charset=windows-1251>", false},
    {"files/f.htm", Charset::kKoi8r, "", false},
    {"files/g.htm", Charset::kWindows1251, "", false},
    {"filesmatch/a.htm", Charset::kKoi8r, "<meta charset=koi8-r>", false},
    {"plain/a.htm", Charset::kWindows1251, "<meta charset=windows-1251>", false},
    {"phpvalue/a.php", Charset::kWindows1251, "", true},
    {"phpheader/a.php", Charset::kKoi8r, "", true},
    {"phpini/a.php", Charset::kWindows1251, "<meta charset=windows-1251>", true},
};

std::string PhpLead(const std::string& path) {
  if (path.starts_with("phpheader/")) {
    return "<?php header('Content-Type: text/html; charset=koi8-r'); ?>";
  }
  if (path.starts_with("phpini/")) return "<?php ini_set('default_charset', 'windows-1251'); ?>";
  return "<?php echo ''; ?>";
}

// Builds the site under dir_, serves it and stops the server again. A test calls Read once to
// learn how the pages look, changes the files with Recode, and hands the first result to
// ExpectReadAsBefore, which reads the pages again through the same server. Bytes compares the
// files themselves, without server or browser. pages_ links the parts: it lists the pages really
// written, and its entries are the keys of the map Read returns.
class ServedSite : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run. TearDown still is, which is why
    // it looks at started_ first.
    if (!fs::exists("/usr/sbin/apache2") || !fs::exists("/usr/bin/chromium")) {
      GTEST_SKIP() << "apache2 and chromium are installed by scripts/setup.sh";
    }
    php_ = PhpModule();
    root_ = dir_ / "www/";
    // Under root the server's workers run as nobody, and they must be able to pass through the
    // temporary folder to reach www below it.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    for (const auto& [folder, text] : kHtaccess) {
      // php_value is a directive of PHP's module. Without the module Apache would not know it and
      // would answer requests in that folder with an error.
      if (folder.starts_with("php") && php_.empty()) continue;
      fs::create_directories(root_ + folder);
      WriteFile(root_ + folder + "/.htaccess", text);
    }
    std::string frames;
    for (const SitePage& page : kPages) {
      if (page.php && php_.empty()) continue;
      // Needed although the loop above made folders: plain, phpheader, phpini and default/sub have
      // no entry in kHtaccess.
      fs::create_directories(fs::path(root_ + page.path).parent_path());
      const std::string body = "<html><head>" + std::string(page.head) +
                               "<title>т</title></head>\n<body><p>" + kText +
                               "</p></body></html>\n";
      // The PHP code stays outside Encoded because it is plain ASCII, which has the same bytes in
      // both 8-bit encodings.
      WriteFile(root_ + page.path,
                (page.php ? PhpLead(page.path) : "") + Encoded(body, page.written_in));
      // The leading slash makes the address relative to the document root. The reader's script
      // copies this attribute as written, and Read cuts the slash off again to get the entry of
      // pages_.
      frames += "<iframe src=\"/" + std::string(page.path) + "\"></iframe>\n";
      pages_.emplace_back(page.path);
    }
    // The reader: one page that sets every page's text out side by side.
    WriteFile(dir_ / "www/index.html",
              "<!doctype html><html><head><meta charset=utf-8></head><body><pre id=out></pre>\n" +
                  frames +
                  "<script>addEventListener('load', () => { let out = '';\n"
                  "for (const f of document.querySelectorAll('iframe'))\n"
                  "  out += f.getAttribute('src') + '\\t' + "
                  "f.contentDocument.body.innerText.replace(/\\s+/g, ' ').trim() + '\\n';\n"
                  "document.getElementById('out').textContent = out; });</script></body></html>\n");
    // Adds the rights nobody needs without taking any from the owner, whatever the umask was. It
    // comes after index.html and the pages are written so that it covers them all. Files a
    // conversion writes later get no such help and must be readable on their own.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      fs::permissions(entry.path(),
                      fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                          fs::perms::group_exec,
                      fs::perm_options::add);
    }
    // The last step, since an ASSERT that fails in StartServer returns from that function alone.
    // The fatal failure still keeps the test body from running.
    StartServer();
  }

  void TearDown() override {
    if (!started_) return;
    RunCommand("/usr/sbin/apache2 -f " + Quoted(dir_ / "httpd.conf") + " -k stop 2>&1");
    // The stop command returns before the server is gone. Apache removes its pid file as it shuts
    // down, so waiting for that, for at most 100 times 50 ms or 5 seconds, keeps it from still
    // using the folder when dir_ is destroyed.
    for (int i = 0; i < 100 && fs::exists(dir_ / "httpd.pid"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Writes a configuration that uses nothing of the system's own Apache setup, starts the server
  // and waits until it answers. No AddDefaultCharset stands in it, so a charset in a response
  // comes from the site's .htaccess files or from PHP.
  void StartServer() {
    port_ = FreePort();
    // The slash operator binds tighter than plus, so dir_ / "httpd.pid" is joined first and then
    // added to the text. The pid file, log and mutexes lie in dir_, which keeps the run apart from
    // any other Apache. AllowOverride All on the site's folder is what makes the .htaccess files
    // count; without it Apache would ignore them.
    std::string conf =
        "ServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port_) + "\n" +
        "LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so\n"
        "LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so\n"
        "LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so\n"
        "LoadModule headers_module /usr/lib/apache2/modules/mod_headers.so\n" +
        (php_.empty() ? "" : "LoadModule php_module " + php_ + "\n") + "PidFile " +
        dir_ / "httpd.pid" + "\nErrorLog " + dir_ / "error.log" + "\n" + "DefaultRuntimeDir " +
        dir_.path() + "\nMutex file:" + dir_.path() + " default\n" +
        "TypesConfig /etc/mime.types\nAddType text/html .htm .html\n"
        "DocumentRoot " +
        root_ + "\n" +
        "<Directory />\n  AllowOverride None\n  Require all denied\n</Directory>\n"
        "<Directory " +
        root_ + ">\n  AllowOverride All\n  Require all granted\n</Directory>\n" +
        // PHP's cache of compiled pages would serve a page's old bytes for
        // a second or two after a conversion.
        (php_.empty() ? ""
                      : "<FilesMatch \"\\.php$\">\n  SetHandler application/x-httpd-php\n"
                        "</FilesMatch>\nphp_admin_flag opcache.enable off\n");
    // Run as nobody: the server never runs as root, as on a real host.
    if (::geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
    WriteFile(dir_ / "httpd.conf", conf);
    const Ran start =
        RunCommand("/usr/sbin/apache2 -f " + Quoted(dir_ / "httpd.conf") + " -k start 2>&1");
    // A configuration Apache rejects ends here with its message, and started_ stays false, so
    // TearDown has nothing to stop.
    ASSERT_EQ(start.status, 0) << start.out;
    // Set before the wait below, so that a server that started but does not answer in time is
    // still stopped by TearDown.
    started_ = true;
    // The start command returns once the server has gone to the background, which may be before it
    // serves. The wait lasts at most 200 times 50 ms, or 10 seconds.
    for (int i = 0; i < 200 && !Answers(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(Answers(port_)) << ReadFile(dir_ / "error.log");
  }

  // Every page's text as the browser shows it, by its path.
  std::map<std::string, std::string> Read() {
    // Chromium prints the page's DOM as HTML after its scripts have run, so the reader page's
    // collected text arrives on standard output. The profile lies in dir_ and leaves the user's
    // own alone.
    std::string command =
        "/usr/bin/chromium --headless=new --dump-dom --disable-gpu --disable-quic "
        "--no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --virtual-time-budget=10000 "
        "--user-data-dir=" +
        Quoted(dir_ / "profile");
    if (::geteuid() == 0) command += " --no-sandbox";  // Chromium will not start as root with it
    // The reader page must come from the same host and port as its frames, or the browser would
    // not let its script look into them. The browser's own log lines are dropped to keep them out
    // of the output.
    command += " http://127.0.0.1:" + std::to_string(port_) + "/index.html 2>/dev/null";
    const Ran read = RunCommand(command);
    // An EXPECT, because the ASSERT macros return without a value and do not compile in a function
    // that returns a map.
    EXPECT_EQ(read.status, 0);
    std::map<std::string, std::string> texts;
    // The page is written with id=out, but the browser prints attributes in quotes, so the quoted
    // form is the one to look for. When it is missing, the search for the closing tag starts at
    // npos and finds nothing either.
    const std::size_t from = read.out.find("<pre id=\"out\">");
    const std::size_t to = read.out.find("</pre>", from);
    if (from == std::string::npos || to == std::string::npos) {
      ADD_FAILURE() << read.out.substr(0, 2000);
      return texts;
    }
    // 14 is the length of the opening tag searched for above. What lies between the tags is HTML
    // source, where an ampersand would appear as an entity; kText holds no character that is
    // escaped this way.
    std::string rows = read.out.substr(from + 14, to - from - 14);
    // One row per page, path and text parted by a tab. From "/default/a.htm", a tab and the text,
    // the key becomes "default/a.htm" without the slash. The script has folded all white space in
    // the text to single spaces, so tabs and line ends can serve as separators. A last row without
    // a line end stops at the size of rows.
    for (std::size_t at = 0; at < rows.size();) {
      const std::size_t end = std::min(rows.find('\n', at), rows.size());
      const std::string row = rows.substr(at, end - at);
      const std::size_t tab = row.find('\t');
      if (tab != std::string::npos) texts[row.substr(1, tab - 1)] = row.substr(tab + 1);
      at = end + 1;
    }
    return texts;
  }

  // Every page reads as it did before.
  void ExpectReadAsBefore(const std::map<std::string, std::string>& before,
                          const std::string& what) {
    // Reads the whole site anew for each check. Entries of before are taken with at, so it must
    // hold every page, as the test asserts at its start. A page missing now is compared as "(not
    // read)", which makes it a named failure instead of an exception.
    const std::map<std::string, std::string> now = Read();
    for (const std::string& page : pages_) {
      EXPECT_EQ(now.contains(page) ? now.at(page) : "(not read)", before.at(page))
          << page << " " << what;
    }
  }

  // The arguments reach the shell as given, so callers quote their paths. XDG_STATE_HOME is set
  // for this one command and points to the same folder in each call, so an undo sees the state of
  // the conversion before it. That folder lies outside root_, where neither a recursive conversion
  // nor Bytes meets it.
  Ran Recode(const std::string& args) {
    return RunCommand("XDG_STATE_HOME=" + Quoted(dir_ / "state") + " " + kRecode + " " + args +
                      " 2>&1");
  }

  // The content of every regular file of the site by its full path, .htaccess files and the reader
  // page included.
  std::map<std::string, std::string> Bytes() {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file()) bytes[entry.path().string()] = ReadFile(entry.path().string());
    }
    return bytes;
  }

  TempDir dir_;
  // The document root, with a slash at its end so that relative paths can simply be appended.
  std::string root_;
  // Path of PHP's Apache module, empty when there is none. SetUp sets it before it chooses folders
  // and pages.
  std::string php_;
  int port_ = 0;
  bool started_ = false;
  // Paths below the root without a leading slash, in the order of kPages, less the PHP pages when
  // there is no module.
  std::vector<std::string> pages_;
};

TEST_F(ServedSite, EveryPageReadsTheSameThroughTheServer) {
  const std::map<std::string, std::string> before = Read();
  // ExpectReadAsBefore needs an entry for every page, so the test ends here when the browser
  // missed one.
  ASSERT_EQ(before.size(), pages_.size());
  for (const std::string& page : pages_) {
    // Without this check a page garbled from the start would pass, as it would read equally wrong
    // before and after.
    EXPECT_NE(before.at(page).find("Привет, мир!"), std::string::npos)
        << page << " reads before any conversion as " << before.at(page);
  }
  const std::map<std::string, std::string> original = Bytes();
  const std::string site = Quoted(root_);
  const std::string run = "--recursive --ext htm,html,php --to ";
  // utf-8 changes the encoding of every page in kPages, while each 8-bit target matches some pages
  // already and differs from others, in folders that hold both kinds of declaration. The undo at
  // the end of each round gives the next target the original files again.
  for (const char* target : {"utf-8", "windows-1251", "koi8-r"}) {
    SCOPED_TRACE(target);
    const Ran converted = Recode(run + target + " " + site);
    EXPECT_EQ(converted.status, 0) << converted.out;
    ExpectReadAsBefore(before, "after the conversion:\n" + converted.out);
    const Ran undone = Recode("--undo " + Quoted(root_));
    EXPECT_EQ(undone.status, 0) << undone.out;
    ExpectReadAsBefore(before, "after undo");
  }
  // One sub-folder alone: its parent's line also serves a page left as it was.
  const Ran sub = Recode(run + "utf-8 " + Quoted(root_ + "default/sub"));
  EXPECT_EQ(sub.status, 0) << sub.out;
  // default/sub has no .htaccess, and the line in default must stay windows-1251 for
  // default/a.htm. The converted pages therefore need a new .htaccess in their own folder, and the
  // program has to report it.
  EXPECT_NE(sub.out.find("created to override"), std::string::npos) << sub.out;
  ExpectReadAsBefore(before, "after the sub-folder's conversion:\n" + sub.out);
  // The undo names the whole site although the conversion named a sub-folder of it.
  const Ran undone = Recode("--undo " + Quoted(root_));
  EXPECT_EQ(undone.status, 0) << undone.out;
  ExpectReadAsBefore(before, "after its undo");
  // Undo leaves every file as it was, but the overrides it created, now empty.
  std::map<std::string, std::string> after = Bytes();
  EXPECT_TRUE(after.contains(root_ + "default/sub/.htaccess"));
  // Drops a file just when it is both new and empty. A new file with content, a changed file or a
  // missing one remains a difference and fails the comparison below.
  std::erase_if(after, [&](const auto& file) {
    return !original.contains(file.first) && file.second.empty();
  });
  EXPECT_EQ(after, original);
}

}  // namespace
