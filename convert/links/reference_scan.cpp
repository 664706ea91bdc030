#include "convert/links/reference_scan.h"

#include <array>
#include <cstring>

#include "textlib/char_class.h"

namespace convert {
namespace {

constexpr std::array<std::string_view, 4> kReferenceAttributes = {"href", "src", "action",
                                                                  "background"};

using textlib::IsHtmlBlank;

// A byte that may continue a CSS identifier, so that "myurl(" is no url(.
bool IsIdentifierByte(char c) {
  return textlib::IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether text at `at` begins with lower_word in any letter case.
bool StartsNoCase(std::string_view text, std::size_t at, std::string_view lower_word) {
  if (at > text.size() || text.size() - at < lower_word.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i) {
    if (textlib::LowerAscii(text[at + i]) != lower_word[i]) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view text, std::string_view lower_word) {
  return text.size() == lower_word.size() && StartsNoCase(text, 0, lower_word);
}

// Where lower_word (which begins with "<") next stands, or the end.
std::size_t FindNoCase(std::string_view text, std::size_t from, std::string_view lower_word) {
  for (std::size_t at = text.find('<', from); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (StartsNoCase(text, at, lower_word)) return at;
  }
  return text.size();
}

class CssScan {
 public:
  CssScan(std::string_view text, bool in_attribute, ReferenceSink& sink)
      : text_(text), in_attribute_(in_attribute), sink_(sink) {}

  // Scans text[begin, end), which lies inside the text given.
  void Run(std::size_t begin, std::size_t end) {
    end_ = end;
    for (std::size_t i = begin; i < end; ++i) {
      if (text_[i] == '(') {
        if (i - begin >= 3 && StartsNoCase(text_, i - 3, "url") &&
            (i - 3 == begin || !IsIdentifierByte(text_[i - 4]))) {
          i = ReportValue(SkipSpaces(i + 1), /*quotes_only=*/false);
        }
      } else if (text_[i] == '@' && i + 7 <= end && StartsNoCase(text_, i + 1, "import")) {
        i = ReportValue(SkipSpaces(i + 7), /*quotes_only=*/true);
      }
    }
  }

 private:
  std::size_t SkipSpaces(std::size_t i) const {
    while (i < end_ && IsHtmlBlank(text_[i])) ++i;
    return i;
  }

  // Reports the quoted string (or, unless quotes_only, the unquoted url) at i;
  // returns where the scan goes on, less one.
  std::size_t ReportValue(std::size_t i, bool quotes_only) {
    if (i >= end_) return end_;
    const char first = text_[i];
    std::size_t begin = i;
    std::size_t end = i;
    if (first == '"' || first == '\'') {
      begin = i + 1;
      end = text_.substr(0, end_).find(first, begin);
      if (end == std::string_view::npos) return end_;
    } else if (quotes_only) {
      return i - 1;
    } else {
      while (end < end_ && text_[end] != ')' && !IsHtmlBlank(text_[end])) ++end;
      if (text_.substr(begin, end - begin).find_first_of("\"'(") != std::string_view::npos) {
        return end;
      }
    }
    // A CSS escape could spell any character: better left as it is.
    if (end > begin && std::memchr(text_.data() + begin, '\\', end - begin) == nullptr) {
      sink_.Reference(begin, end, in_attribute_);
    }
    return end;
  }

  std::string_view text_;
  bool in_attribute_;
  ReferenceSink& sink_;
  std::size_t end_ = 0;
};

}  // namespace

void ScanHtmlReferences(std::string_view text, ReferenceSink& sink) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const void* open = std::memchr(text.data() + i, '<', n - i);
    if (open == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(open) - text.data()) + 1;
    // Comments are read as markup: conditional comments hold links, and a
    // commented-out link should still work once brought back.
    if (StartsNoCase(text, i, "!--")) {
      i += 3;
      continue;
    }
    if (i >= n || !textlib::IsAsciiLetter(text[i]))
      continue;  // an end tag, <!DOCTYPE>, or a lone "<"
    const std::size_t tag_begin = i;
    while (i < n && !IsHtmlBlank(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    const std::string_view tag = text.substr(tag_begin, i - tag_begin);

    while (i < n) {
      while (i < n && (IsHtmlBlank(text[i]) || text[i] == '/')) ++i;
      if (i >= n) break;
      if (text[i] == '>') {
        ++i;
        break;
      }
      const std::size_t name_begin = i++;
      while (i < n && !IsHtmlBlank(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=') {
        ++i;
      }
      const std::string_view name = text.substr(name_begin, i - name_begin);
      std::size_t after = i;
      while (after < n && IsHtmlBlank(text[after])) ++after;
      if (after >= n || text[after] != '=') {
        i = after;
        continue;
      }
      i = after + 1;
      while (i < n && IsHtmlBlank(text[i])) ++i;
      std::size_t value_begin = i;
      std::size_t value_end = i;
      if (i < n && (text[i] == '"' || text[i] == '\'')) {
        value_begin = i + 1;
        value_end = text.find(text[i], value_begin);
        // A browser drops a tag cut short by the end of the page.
        if (value_end == std::string_view::npos) return;
        i = value_end + 1;
      } else {
        while (i < n && !IsHtmlBlank(text[i]) && text[i] != '>') ++i;
        value_end = i;
      }
      if (EqualsNoCase(name, "style")) {
        CssScan(text, /*in_attribute=*/true, sink).Run(value_begin, value_end);
        continue;
      }
      if (EqualsNoCase(tag, "base") && EqualsNoCase(name, "href")) {
        if (!sink.Base(value_begin, value_end)) return;
        continue;
      }
      for (const std::string_view attribute : kReferenceAttributes) {
        if (EqualsNoCase(name, attribute)) sink.Reference(value_begin, value_end, true);
      }
    }

    // Script is code, not markup: a name in it may be built at run time.
    if (EqualsNoCase(tag, "script")) {
      i = FindNoCase(text, i, "</script");
    } else if (EqualsNoCase(tag, "style")) {
      const std::size_t end = FindNoCase(text, i, "</style");
      CssScan(text, /*in_attribute=*/false, sink).Run(i, end);
      i = end;
    }
  }
}

std::optional<BaseHref> FindBaseHref(std::string_view text) {
  // Most pages have none: one quick search spares them the scan.
  if (FindNoCase(text, 0, "<base") >= text.size()) return std::nullopt;
  class FirstBase : public ReferenceSink {
   public:
    void Reference(std::size_t, std::size_t, bool) override {}
    bool Base(std::size_t begin, std::size_t end) override {
      found = BaseHref{begin, end};
      return false;
    }
    std::optional<BaseHref> found;
  } first;
  ScanHtmlReferences(text, first);
  return first.found;
}

void ScanCssReferences(std::string_view text, ReferenceSink& sink) {
  CssScan(text, /*in_attribute=*/false, sink).Run(0, text.size());
}

}  // namespace convert
