// A small site whose file and folder names are Windows-1251, KOI8-R and CP866
// bytes, linked raw and %XX-escaped from pages in each encoding, and a
// walker that resolves every relative link the two ways a link is met:
// byte by byte (a file URL or a plain server, where a raw byte is that byte)
// and as a browser reads it (the page decoded by its declaration, its
// characters then sent as UTF-8).
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tests/support/mixed_case_site.h"
#include "tests/support/temp_dir.h"
#include "textlib/encodings.h"

namespace testing_support {

// "Главная.htm" in Windows-1251, "Новости.htm" in KOI8-R, the folder
// "Документы" and "Статья.htm" in it in CP866, the folder "Архив" below it in
// Windows-1251 and "Старое.htm" in it in KOI8-R.
inline const std::string kMainName = "\xC3\xEB\xE0\xE2\xED\xE0\xFF.htm";
inline const std::string kNewsName = "\xEE\xCF\xD7\xCF\xD3\xD4\xC9.htm";
inline const std::string kDocsFolder = "\x84\xAE\xAA\xE3\xAC\xA5\xAD\xE2\xEB";
inline const std::string kArticleName = "\x91\xE2\xA0\xE2\xEC\xEF.htm";
inline const std::string kArchiveFolder = "\xC0\xF0\xF5\xE8\xE2";
inline const std::string kOldName = "\xF3\xD4\xC1\xD2\xCF\xC5.htm";

// Their UTF-8 forms.
inline const std::string kMainUtf8 = "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xB0\xD1\x8F.htm";
inline const std::string kNewsUtf8 = "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8.htm";
inline const std::string kDocsUtf8 =
    "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B";
inline const std::string kArticleUtf8 = "\xD0\xA1\xD1\x82\xD0\xB0\xD1\x82\xD1\x8C\xD1\x8F.htm";
inline const std::string kArchiveUtf8 = "\xD0\x90\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2";
inline const std::string kOldUtf8 = "\xD0\xA1\xD1\x82\xD0\xB0\xD1\x80\xD0\xBE\xD0\xB5.htm";

inline std::string Escaped(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && c != '%' && c != ' ') {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
  }
  return out;
}

inline std::string Page(const char* charset, const std::vector<std::string>& links) {
  std::string page = std::string("<html><head><meta charset=\"") + charset + "\"></head><body>\r\n";
  for (const std::string& link : links) page += "<a href=\"" + link + "\">x</a>\r\n";
  return page + "</body></html>\r\n";
}

// Writes the site under root (ending in "/"); returns the number of its
// relative links. raw_in_utf8: a UTF-8 page links to a legacy name by its raw
// bytes, and so does a UTF-8 page of legacy name (which leaves them no UTF-8
// pages, so a run converting pages skips them).
inline int WriteLegacySite(const std::string& root, bool raw_in_utf8) {
  const std::string docs = kDocsFolder + "/";
  const std::string archive = docs + kArchiveFolder + "/";
  ::mkdir((root + kDocsFolder).c_str(), 0755);
  ::mkdir((root + archive).c_str(), 0755);
  WriteFile(root + docs + "logo.gif", "GIF89a");
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"index.htm", Page("utf-8", {raw_in_utf8 ? kMainName : Escaped(kMainName), Escaped(kNewsName),
                                   Escaped(docs + kArticleName), Escaped(archive + kOldName),
                                   Escaped(docs) + "logo.gif#top"})},
      {kMainName,
       Page("windows-1251", {kNewsName, docs + kArticleName + "?q=1", Escaped(archive + kOldName),
                             docs + "logo.gif", "index.htm", "./" + kNewsName})},
      {kNewsName, Page("koi8-r", {kMainName, Escaped(kMainName), archive + kOldName,
                                  Escaped(docs) + "logo.gif"})},
      {docs + kArticleName,
       Page("ibm866",
            {"../" + kMainName, "../" + Escaped(kNewsName), kArchiveFolder + "/" + kOldName,
             "logo.gif", "../" + docs + "logo.gif", "../" + docs + "." + "/" + kArticleName})},
      // Its links resolve against the folder its <base href> names.
      {"based.htm", "<base href=\"" + docs + "\">" +
                        Page("windows-1251", {"logo.gif", kArticleName, "../index.htm",
                                              kArchiveFolder + "/" + kOldName})},
      {archive + kOldName,
       Page("utf-8", {Escaped("../" + kArticleName),
                      raw_in_utf8 ? "../../" + kMainName : Escaped("../../" + kMainName),
                      "../../index.htm", "../logo.gif"})},
  };
  int links = 0;
  for (const auto& [name, text] : pages) {
    // A UTF-8 page holding legacy bytes holds some in its text too: no
    // rewrite of its links makes it UTF-8.
    const bool broken = raw_in_utf8 && text.find("utf-8") != std::string::npos;
    WriteFile(root + name, broken ? text + "<p>\xCF\xF0\xE8\xE2\xE5\xF2</p>\r\n" : text);
    for (std::size_t at = text.find("<a href"); at != std::string::npos;
         at = text.find("<a href", at + 1)) {
      ++links;
    }
  }
  return links;
}

// Every file under folder (ending in "/"), by its path from there: its bytes.
inline std::map<std::string, std::string> TreeBytes(const std::string& folder,
                                                    const std::string& prefix = "") {
  std::map<std::string, std::string> tree;
  DIR* dir = ::opendir((folder + prefix).c_str());
  if (dir == nullptr) return tree;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    ::lstat((folder + prefix + name).c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      tree[prefix + name + "/"] = "";
      tree.merge(TreeBytes(folder, prefix + name + "/"));
    } else {
      tree[prefix + name] = ReadFile(folder + prefix + name);
    }
  }
  ::closedir(dir);
  return tree;
}

// The text a page's declaration names, decoded and written in UTF-8.
inline std::string AsBrowserReads(const std::string& page, const std::string& bytes) {
  static const std::regex kCharset(R"re(charset="?([A-Za-z0-9_-]+))re", std::regex::icase);
  std::smatch declared;
  std::optional<textlib::Charset> charset;
  if (std::regex_search(page, declared, kCharset)) {
    charset = textlib::CharsetOfLabel(declared[1].str());
  }
  if (!charset || textlib::EncodingOf(*charset).to_unicode == nullptr) return bytes;
  std::string out;
  for (const char c : bytes) {
    platform::AppendUtf8(
        out, (*textlib::EncodingOf(*charset).to_unicode)[static_cast<unsigned char>(c)]);
  }
  return out;
}

// The relative links of every page under root that lead to no file, read
// byte by byte or as a browser reads them; counts the links walked.
inline std::vector<std::string> LegacyBrokenLinks(const std::string& root, bool as_browser,
                                                  int& walked) {
  static const std::regex kLink(R"re(<a href="([^"]*)")re");
  static const std::regex kBase(R"re(<base href="([^"]*)")re");
  std::vector<std::string> broken;
  walked = 0;
  for (const auto& [path, bytes] : TreeBytes(root)) {
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".htm") != 0) continue;
    std::string folder = root + path.substr(0, path.rfind('/') + 1);
    std::smatch base;
    if (std::regex_search(bytes, base, kBase)) {
      const std::string value = base[1].str();
      folder += PercentDecoded(as_browser ? AsBrowserReads(bytes, value) : value);
    }
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), kLink), end; it != end; ++it) {
      std::string link = (*it)[1].str();
      ++walked;
      link = link.substr(0, link.find_first_of("?#"));
      if (as_browser) link = AsBrowserReads(bytes, link);
      struct stat st {};
      if (::stat((folder + PercentDecoded(link)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        broken.push_back(path + ": " + (*it)[1].str());
      }
    }
  }
  return broken;
}

}  // namespace testing_support
