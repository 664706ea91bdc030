#include "convert/links/reference_url.h"

#include <algorithm>
#include <optional>

#include "textlib/char_class.h"

namespace convert {
namespace {

enum class UnitKind { kRaw, kEscape, kCharacterReference };

// One character of a reference as written.
struct Unit {
  unsigned char byte = 0;  // what it stands for
  std::size_t length = 1;  // the bytes it takes
  UnitKind kind = UnitKind::kRaw;
};

using textlib::HexDigitValue;
using textlib::IsAsciiAlnum;
using textlib::IsAsciiLetter;

// The ASCII character a reference like "amp", "#38" or "#x26" stands for;
// nothing for any other, whose byte would depend on the page's encoding.
std::optional<unsigned char> CharacterReferenceValue(std::string_view body) {
  static constexpr std::pair<std::string_view, unsigned char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, value] : kNamed) {
    if (body == name) return value;
  }
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    const int digit = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
  }
  if (value == 0 || value >= 0x80) return std::nullopt;
  return static_cast<unsigned char>(value);
}

// The unit at `at`; nothing for a character reference of unknown value.
std::optional<Unit> ReadUnit(std::string_view ref, std::size_t at, bool in_attribute) {
  const char c = ref[at];
  if (c == '%' && ref.size() - at >= 3 && HexDigitValue(ref[at + 1]) >= 0 &&
      HexDigitValue(ref[at + 2]) >= 0) {
    return Unit{
        static_cast<unsigned char>(HexDigitValue(ref[at + 1]) * 16 + HexDigitValue(ref[at + 2])), 3,
        UnitKind::kEscape};
  }
  if (c == '&' && in_attribute) {
    std::size_t end = at + 1;
    while (end < ref.size() && (IsAsciiAlnum(ref[end]) || ref[end] == '#')) ++end;
    // An "&" not closing a reference with ";" is an "&", as the browser reads it.
    if (end > at + 1 && end < ref.size() && ref[end] == ';') {
      const auto value = CharacterReferenceValue(ref.substr(at + 1, end - at - 1));
      if (!value) return std::nullopt;
      return Unit{*value, end + 1 - at, UnitKind::kCharacterReference};
    }
  }
  return Unit{static_cast<unsigned char>(c), 1, UnitKind::kRaw};
}

// Takes folder (empty, or ending in "/") one step up.
void StepUp(std::string& folder) {
  if (folder == "/") return;
  const std::size_t last =
      folder.empty() ? std::string::npos : folder.rfind('/', folder.size() - 2);
  const std::size_t start = last == std::string::npos ? 0 : last + 1;
  if (folder.empty() || folder.compare(start, std::string::npos, "../") == 0) {
    folder += "../";
  } else {
    folder.resize(start);
  }
}

// Ends the folder step whose words stand in path from `start` on.
void EndStep(std::string& path, std::size_t start) {
  const std::string_view step = std::string_view(path).substr(start);
  if (step.empty()) return;
  if (step == "." || step == "..") {
    const bool up = step == "..";
    path.resize(start);
    if (up) StepUp(path);
    return;
  }
  path.push_back('/');
}

// A byte a lower-cased name may hold raw in a URL and in any attribute value.
bool StandsRaw(unsigned char byte) {
  return IsAsciiAlnum(static_cast<char>(byte)) ||
         std::string_view("-._~!$()*+,;=:@").find(static_cast<char>(byte)) !=
             std::string_view::npos;
}

void AppendEscape(std::string& out, unsigned char byte, bool lower_hex) {
  const char* digits = lower_hex ? "0123456789abcdef" : "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0xF]);
}

// Writes a byte of a new name: raw where a URL allows it (a non-ASCII byte only
// where the old name wrote its own raw), else percent-escaped.
void AppendByte(std::string& out, unsigned char byte, bool raw_high, bool lower_hex) {
  const bool raw = byte >= 0x80 ? raw_high : StandsRaw(byte);
  raw ? out.push_back(static_cast<char>(byte)) : AppendEscape(out, byte, lower_hex);
}

bool HasLowerHex(std::string_view escape) {
  return (escape[1] >= 'a' && escape[1] <= 'f') || (escape[2] >= 'a' && escape[2] <= 'f');
}

}  // namespace

void NormalizePath(std::string_view path, std::string& out) {
  out.clear();
  if (!path.empty() && path[0] == '/') out.push_back('/');
  std::size_t from = 0;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       from = slash + 1, slash = path.find('/', from)) {
    const std::size_t start = out.size();
    out.append(path.substr(from, slash - from));
    EndStep(out, start);
  }
  out.append(path.substr(from));
}

bool ResolveReference(std::string_view reference, bool in_attribute, std::string_view folder,
                      std::string& path, ReferenceName& name, std::vector<ReferenceStep>* steps) {
  if (steps != nullptr) steps->clear();
  std::size_t begin = 0;
  std::size_t end = reference.size();
  while (begin < end && static_cast<unsigned char>(reference[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(reference[end - 1]) <= 0x20) --end;
  const std::string_view ref = reference.substr(0, end);

  path.assign(folder);
  std::size_t step_begin = begin;        // the current step as written
  std::size_t step_start = path.size();  // and decoded, in path
  bool may_be_scheme = true;
  std::size_t at = begin;
  while (at < end) {
    const std::optional<Unit> unit = ReadUnit(ref, at, in_attribute);
    if (!unit) return false;
    const unsigned char c = unit->byte;
    const bool written = unit->kind != UnitKind::kEscape;
    if (written && (c == '?' || c == '#')) break;
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '/' || c == '\\') {
      if (!written) return false;  // an escaped "/" names no file of ours
      // "/x" and "//host": the server's root is not where the file system's is.
      if (at == begin) return false;
      const std::string_view words = std::string_view(path).substr(step_start);
      if (steps != nullptr && words != "." && words != "..") {
        steps->push_back({step_begin, at, step_start, path.size()});
      }
      EndStep(path, step_start);
      // A step that named no folder, or one a ".." left, is none the path passes.
      while (steps != nullptr && !steps->empty() && steps->back().path_end >= path.size()) {
        steps->pop_back();
      }
      step_begin = at + unit->length;
      step_start = path.size();
      may_be_scheme = false;
    } else {
      if (c == ':' && written && may_be_scheme) return false;
      may_be_scheme = may_be_scheme && written &&
                      (IsAsciiLetter(static_cast<char>(c)) ||
                       (at > begin &&
                        (IsAsciiAlnum(static_cast<char>(c)) || c == '+' || c == '-' || c == '.')));
      path.push_back(static_cast<char>(c));
    }
    at += unit->length;
  }
  const std::string_view decoded = std::string_view(path).substr(step_start);
  if (decoded.empty() || decoded == "." || decoded == "..") return false;
  name = {step_begin, at, step_start};
  return true;
}

void AppendRenamed(std::string& out, std::string_view raw_name, bool in_attribute,
                   std::string_view old_name, std::string_view new_name, bool raw_high_allowed) {
  // Without raw high bytes, no byte above ASCII is kept as it was written:
  // a raw one would read otherwise in the page's encoding.
  const auto same = [&](char a, char b) {
    return a == b && (raw_high_allowed || static_cast<unsigned char>(a) < 0x80);
  };
  const std::size_t shorter = std::min(old_name.size(), new_name.size());
  std::size_t prefix = 0;
  while (prefix < shorter && same(old_name[prefix], new_name[prefix])) ++prefix;
  std::size_t suffix = 0;
  while (prefix + suffix < shorter &&
         same(old_name[old_name.size() - 1 - suffix], new_name[new_name.size() - 1 - suffix])) {
    ++suffix;
  }
  const std::size_t old_changed_end = old_name.size() - suffix;
  const bool same_length = old_name.size() == new_name.size();

  // Where the lengths differ, the changed part is written as a whole, in the
  // form the replaced part used for its non-ASCII bytes.
  bool raw_high = false;
  bool lower_hex = false;
  std::size_t at = 0;
  for (std::size_t k = 0; k < old_name.size(); ++k) {
    const Unit unit = *ReadUnit(raw_name, at, in_attribute);
    const std::string_view written = raw_name.substr(at, unit.length);
    at += unit.length;
    if (k >= prefix && k < old_changed_end && unit.byte >= 0x80) {
      raw_high = raw_high || (raw_high_allowed && unit.kind == UnitKind::kRaw);
      if (unit.kind == UnitKind::kEscape) lower_hex = HasLowerHex(written);
    }
  }

  const auto append_new_middle = [&] {
    for (const char c : new_name.substr(prefix, new_name.size() - suffix - prefix)) {
      AppendByte(out, static_cast<unsigned char>(c), raw_high, lower_hex);
    }
  };
  at = 0;
  for (std::size_t k = 0; k < old_name.size(); ++k) {
    const Unit unit = *ReadUnit(raw_name, at, in_attribute);
    const std::string_view written = raw_name.substr(at, unit.length);
    at += unit.length;
    if (!same_length && k == prefix) append_new_middle();
    if (k < prefix || k >= old_changed_end || (same_length && same(old_name[k], new_name[k]))) {
      out.append(written);
    } else if (same_length) {
      const auto byte = static_cast<unsigned char>(new_name[k]);
      if (unit.kind == UnitKind::kEscape) {
        AppendEscape(out, byte, HasLowerHex(written));
      } else {
        AppendByte(out, byte, raw_high_allowed && unit.kind == UnitKind::kRaw, lower_hex);
      }
    }
  }
  if (!same_length && prefix == old_name.size()) append_new_middle();
}

}  // namespace convert
