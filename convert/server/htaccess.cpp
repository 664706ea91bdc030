/*
 * Reads the text of an .htaccess file and reports the directives that can give a page its charset,
 * along with the Files sections they stand in. ReadHtaccess goes through the directives that
 * SplitDirectives cuts out, while tracking which sections are open. Words carry their offsets in
 * the text, so each reported line points at the exact bytes of its label. CharsetParameter finds
 * the label inside a media type, and SectionMatches tells whether a file name falls under a
 * section. The functions share no state and change nothing in the text.
 */
#include "convert/server/htaccess.h"

#include <algorithm>
#include <regex>

#include "textlib/char_class.h"

namespace convert {
namespace {

using textlib::LowerAscii;

// The line feed is left out because it ends a directive. The carriage return is in, so a word at
// the end of a CR LF line doesn't carry it along.
bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// One argument of a directive: its text without quotes, and where that text
// stands in the file.
struct Word {
  std::string text;
  // Half-open offsets into the whole text, inside the quotes if there are any.
  std::size_t begin, end;
};

// A directive as Apache splits it: the name, then its arguments, quoted or
// bare; a trailing backslash joins the next line.
struct Directive {
  // Counted from 1; for a directive continued over several lines, the line it starts on.
  std::size_t line = 0;
  std::vector<Word> words;
};

// Reads the directives of text, in order.
std::vector<Directive> SplitDirectives(std::string_view text) {
  std::vector<Directive> directives;
  std::size_t at = 0;
  std::size_t line = 1;
  const std::size_t n = text.size();
  while (at < n) {
    Directive directive{line, {}};
    bool comment = false;
    // One logical line, continued past a backslash that ends a line.
    while (at < n && text[at] != '\n') {
      const char c = text[at];
      if (Blank(c)) {
        ++at;
        continue;
      }
      if (c == '\\' && (at + 1 == n || text[at + 1] == '\n' ||
                        (text[at + 1] == '\r' && (at + 2 == n || text[at + 2] == '\n')))) {
        at += text[at + 1] == '\r' ? 2 : 1;
        if (at < n) {
          ++at;
          ++line;
        }
        continue;
      }
      // A # opens a comment only ahead of the first word; later on it is part of an argument. The
      // continuation test above comes first, so a comment ending in a backslash swallows the next
      // line too.
      if (directive.words.empty() && c == '#') comment = true;
      if (comment) {
        ++at;
        continue;
      }
      Word word;
      if (c == '"' || c == '\'') {
        const std::size_t close = text.find(c, at + 1);
        // A quoted word ends at its closing quote or at the line break, whichever is nearer, so an
        // unclosed quote can't run into the next directive. In that case reading goes on at the
        // break itself, which then ends the line as usual.
        const std::size_t stop = std::min(close, text.find('\n', at + 1));
        word.begin = at + 1;
        word.end = std::min(stop, n);
        at = close == stop && close != std::string_view::npos ? close + 1 : word.end;
      } else {
        word.begin = at;
        while (at < n && !Blank(text[at]) && text[at] != '\n') ++at;
        word.end = at;
      }
      word.text = std::string(text.substr(word.begin, word.end - word.begin));
      directive.words.push_back(std::move(word));
    }
    if (at < n) ++at;  // the line break
    ++line;
    // Blank and comment lines are dropped here, which lets ReadHtaccess use words[0] unchecked.
    if (!directive.words.empty()) directives.push_back(std::move(directive));
  }
  return directives;
}

// The extensions of AddCharset and AddType, lower-cased, without the dot.
std::vector<std::string> Extensions(const std::vector<Word>& words, std::size_t from) {
  std::vector<std::string> extensions;
  for (std::size_t i = from; i < words.size(); ++i) {
    std::string_view ext = words[i].text;
    if (ext.starts_with('.')) ext.remove_prefix(1);
    if (!ext.empty()) extensions.push_back(Lower(ext));
  }
  return extensions;
}

// The line for a word that is a label as a whole.
ServerLine WholeLabel(ServerLine::Kind kind, std::size_t line, const Word& word) {
  return {kind, line, word.begin, word.end, word.text, {}, -1, false};
}

// The line for a word that is a media type, its charset= named or not.
ServerLine TypeLabel(ServerLine::Kind kind, std::size_t line, const Word& word) {
  // Without a charset the range is empty and stands right after the type.
  ServerLine found{kind, line, word.end, word.end, "", {}, -1, false};
  if (const std::optional<LabelSpan> span = CharsetParameter(word.text)) {
    // The span counts from the start of the word. With "AddType text/html; charset=koi8-r .html"
    // at the top of the file, the type begins at 8 and the span is 19 to 25, so the label is at 27
    // to 33.
    found.begin = word.begin + span->begin;
    found.end = word.begin + span->end;
    found.label = word.text.substr(span->begin, span->end - span->begin);
  }
  return found;
}

// A media type may be written unquoted with its parameter as further words
// ("text/html; charset=koi8-r"): the words up to the first that begins with a
// dot are the type.
std::size_t TypeWords(const std::vector<Word>& words, std::size_t from) {
  // In "AddType text/html; charset=koi8-r .html" from is 1; the ";" ending word 1 draws in word 2,
  // and 3 is returned, where the extensions start. An extension written without a dot isn't taken
  // for part of the type.
  std::size_t to = from + 1;
  while (to < words.size() && words[to - 1].text.ends_with(';')) ++to;
  while (to < words.size() && Lower(words[to].text).starts_with("charset=")) ++to;
  return to;
}

Word JoinWords(std::string_view text, const std::vector<Word>& words, std::size_t from,
               std::size_t to) {
  // Joined words are cut from the file again, blanks between them included, so that offsets in the
  // joined text still line up with offsets in the file.
  if (to - from == 1) return words[from];
  Word joined{"", words[from].begin, words[to - 1].end};
  joined.text = std::string(text.substr(joined.begin, joined.end - joined.begin));
  return joined;
}

}  // namespace

std::optional<LabelSpan> CharsetParameter(std::string_view value) {
  // Lower-casing goes character by character, so a position in lower is the same position in
  // value.
  const std::string lower = Lower(value);
  for (std::size_t at = lower.find("charset"); at != std::string::npos;
       at = lower.find("charset", at + 1)) {
    // A parameter name stands after a ";" (or opens the value).
    std::size_t before = at;
    while (before > 0 && Blank(value[before - 1])) --before;
    // Passes over a longer name that merely contains the word, such as "x-charset=", and searches
    // on.
    if (before > 0 && value[before - 1] != ';') continue;
    std::size_t i = at + 7;
    while (i < value.size() && Blank(value[i])) ++i;
    if (i == value.size() || value[i] != '=') continue;
    ++i;
    while (i < value.size() && Blank(value[i])) ++i;
    if (i < value.size() && (value[i] == '"' || value[i] == '\'')) {
      const char quote = value[i];
      const std::size_t close = value.find(quote, i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      // An empty quoted value gives an empty span, whereas a bare "charset=" with nothing after it
      // gives none.
      return LabelSpan{i + 1, close};
    }
    std::size_t end = i;
    while (end < value.size() && !Blank(value[end]) && value[end] != ';' && value[end] != '"' &&
           value[end] != '\'')
      ++end;
    if (end == i) return std::nullopt;
    return LabelSpan{i, end};
  }
  return std::nullopt;
}

// A regex may match anywhere in the name, while a wildcard has to cover all of it.
bool SectionMatches(const FilesSection& section, const std::string& name) {
  if (section.regex) {
    try {
      return std::regex_search(name, std::regex(section.pattern));
    } catch (const std::regex_error&) {
      return false;  // Apache would refuse the file; it then serves nothing
    }
  }
  // A wildcard of * ? and [...], matched against the whole name.
  const std::string& p = section.pattern;
  // star_p is the pattern position after the last * met, and star_n is where in the name that *
  // currently stops. On a mismatch the * takes one more character and matching resumes from there.
  // For "*.html" and "a.b.html", the first dot fails at "b", and the * grows until it holds "a.b".
  std::size_t pi = 0, ni = 0, star_p = std::string::npos, star_n = 0;
  while (ni < name.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = ++pi;
      star_n = ni;
      continue;
    }
    bool step = false;
    std::size_t next = pi + 1;
    if (pi < p.size() && p[pi] == '[') {
      // The search starts two on, so a "]" directly after the "[" is a member of the set. A "["
      // that is never closed matches no character.
      const std::size_t close = p.find(']', pi + 2);
      if (close != std::string::npos) {
        bool negate = p[pi + 1] == '!' || p[pi + 1] == '^';
        bool in = false;
        for (std::size_t k = pi + (negate ? 2 : 1); k < close; ++k) {
          // A "-" makes a range only with a character on both sides: "[0-9]" tests from 0 to 9,
          // but in "[a-]" the "-" stands for itself.
          if (k + 2 < close && p[k + 1] == '-') {
            in = in || (name[ni] >= p[k] && name[ni] <= p[k + 2]);
            k += 2;
          } else {
            in = in || name[ni] == p[k];
          }
        }
        step = in != negate;
        next = close + 1;
      }
    } else if (pi < p.size()) {
      step = p[pi] == '?' || p[pi] == name[ni];
    }
    if (step) {
      pi = next;
      ++ni;
    } else if (star_p != std::string::npos) {
      pi = star_p;
      ni = ++star_n;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

Htaccess ReadHtaccess(std::string_view text) {
  Htaccess found;
  // Index into found.sections of the open Files section, or -1 outside of one.
  int section = -1;
  // Sections the request decides (<If>, <Limit>, ...), open around the line.
  int undecided = 0;
  for (const Directive& d : SplitDirectives(text)) {
    const std::vector<Word>& w = d.words;
    std::string name = Lower(w[0].text);
    if (name.starts_with("</")) {
      if (name.starts_with("</files")) {
        // The prefix covers the closing tag of FilesMatch as well.
        section = -1;
      } else if (!name.starts_with("</ifmodule") && undecided > 0) {
        // Mirrors the opening side, where IfModule isn't counted; the test above zero keeps a
        // stray closing tag from upsetting the count.
        --undecided;
      }
      continue;
    }
    if (name.starts_with("<")) {
      // "<Files" or "<Files name>": the closing ">" ends the last word.
      std::string rest;
      std::vector<std::string> args;
      for (std::size_t i = 0; i < w.size(); ++i) {
        std::string t = i == 0 ? w[0].text.substr(1) : w[i].text;
        // After a quoted name, as in <Files "a.html">, the ">" is a word by itself; it becomes
        // empty here and is not kept as an argument.
        if (i + 1 == w.size() && t.ends_with('>')) t.pop_back();
        if (i == 0) {
          const std::size_t close = t.find('>');
          if (close != std::string::npos) t.resize(close);
          name = Lower(t);
        } else if (!t.empty()) {
          args.push_back(t);
        }
      }
      if (name == "files" || name == "filesmatch") {
        FilesSection s;
        s.line = d.line;
        s.regex = name == "filesmatch";
        // "<Files ~ pattern>" is the regex form of Files, so the pattern is the argument after the
        // "~".
        if (!args.empty() && args[0] == "~") {
          s.regex = true;
          args.erase(args.begin());
        }
        if (!args.empty()) s.pattern = args[0];
        found.sections.push_back(std::move(s));
        section = static_cast<int>(found.sections.size()) - 1;
      } else if (name != "ifmodule") {
        ++undecided;
      }
      continue;
    }
    std::optional<ServerLine> line;
    if (name == "adddefaultcharset" && w.size() >= 2) {
      line = WholeLabel(ServerLine::Kind::kDefaultCharset, d.line, w[1]);
    } else if (name == "addcharset" && w.size() >= 3) {
      line = WholeLabel(ServerLine::Kind::kAddCharset, d.line, w[1]);
      line->extensions = Extensions(w, 2);
    } else if (name == "addtype" && w.size() >= 3) {
      const std::size_t type_end = TypeWords(w, 1);
      line = TypeLabel(ServerLine::Kind::kAddType, d.line, JoinWords(text, w, 1, type_end));
      line->extensions = Extensions(w, type_end);
    } else if (name == "forcetype" && w.size() >= 2) {
      line = TypeLabel(ServerLine::Kind::kForceType, d.line, JoinWords(text, w, 1, w.size()));
    } else if (name == "header" && w.size() >= 3) {
      // For "Header always set Content-Type TYPE" at moves to 2, the action; the header name is
      // then word 3 and the value word 4. A further word makes the line uncertain.
      std::size_t at = 1;
      const std::string condition = Lower(w[at].text);
      if (condition == "always" || condition == "onsuccess") ++at;
      if (at + 1 < w.size() && Lower(w[at + 1].text) == "content-type") {
        const std::string action = Lower(w[at].text);
        if (action == "set" && at + 2 < w.size()) {
          line = TypeLabel(ServerLine::Kind::kHeader, d.line, w[at + 2]);
          // early, env=..., expr=...: the request decides.
          line->uncertain = at + 3 < w.size();
        } else if (action != "unset") {
          // Another action, or a set without its value, may still affect the header in a way not
          // worked out here, so the line is kept without a label, as uncertain.
          line =
              ServerLine{ServerLine::Kind::kHeader, d.line, w[0].end, w[0].end, "", {}, -1, true};
        }
      }
    } else if ((name == "php_value" || name == "php_admin_value") && w.size() >= 3 &&
               Lower(w[1].text) == "default_charset") {
      line = WholeLabel(ServerLine::Kind::kPhpValue, d.line, w[2]);
    } else if (name == "charsetsourceenc" && w.size() >= 2) {
      line = WholeLabel(ServerLine::Kind::kSourceEnc, d.line, w[1]);
    } else if (name == "charsetdefault" && w.size() >= 2) {
      line = WholeLabel(ServerLine::Kind::kCharsetDefault, d.line, w[1]);
    }
    if (!line) continue;
    line->section = section;
    // Keeps an uncertainty the Header branch has already found, even outside the sections counted.
    line->uncertain = line->uncertain || undecided > 0;
    found.lines.push_back(std::move(*line));
  }
  return found;
}

}  // namespace convert
