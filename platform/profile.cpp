#include "platform/profile.h"

#include <stdexcept>

#include "platform/file_error.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"

namespace platform {
namespace {

// A settings file larger than this is no settings file of ours.
constexpr std::size_t kProfileFileLimit = std::size_t{16} << 20;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

bool InQuotes(std::string_view s) {
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one.
  return s.size() >= 2 && IsQuote(s.front()) && s.back() == s.front();
}

// Folds ASCII letters only; bytes of other characters must match exactly.
char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// What one line of the file is.
struct Line {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, quotes taken off
};

// The views in the result point into text, so the line must outlive it and stay unchanged while
// they are used. Text after the "]" of a section header is ignored. A "[" with no "]" falls
// through to the key test: "[a=b" is the key "[a" with the value "b".
Line ParseLine(std::string_view text) {
  const std::string_view body = Trim(text);
  if (body.empty() || body.front() == ';' || body.front() == '#') return {};
  if (body.front() == '[') {
    const auto close = body.find(']');
    if (close != std::string_view::npos) {
      return {Line::kSection, Trim(body.substr(1, close - 1)), {}};
    }
  }
  const auto equals = body.find('=');
  if (equals == std::string_view::npos) return {};
  const std::string_view name = Trim(body.substr(0, equals));
  if (name.empty()) return {};
  std::string_view value = Trim(body.substr(equals + 1));
  if (InQuotes(value)) value = value.substr(1, value.size() - 2);
  return {Line::kKey, name, value};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value as it stands after "=": cut at a line break, quoted when reading
// would otherwise take blanks or quotes off its ends.
std::string ValueText(std::string_view value) {
  // The length 3 is spelled out so that the NUL counts as one of the characters searched for.
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  // Reading takes off one pair of quotes, so a value that has its own gets a second pair around
  // it: 'a' is stored as "'a'" and comes back as 'a'.
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || InQuotes(value))) {
    return '"' + std::string(value) + '"';
  }
  return std::string(value);
}

void CheckName(std::string_view name, std::string_view forbidden) {
  if (Trim(name).empty() || name.find_first_of(forbidden) != std::string_view::npos) {
    throw std::invalid_argument("not a profile name: " + std::string(name));
  }
}

[[noreturn]] void ThrowUnableToWrite(const std::string& path) {
  throw FileError("Unable to write to " + path);
}

}  // namespace

std::optional<std::int32_t> ParseProfileInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  // The limit applies to the digits before the sign: -2147483648 has the magnitude 0x80000000, one
  // more than a positive decimal may have.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return std::nullopt;
    // Cannot overflow: magnitude is at most 0xFFFFFFFF before each step, and sixteen times that
    // plus a digit fits easily in 64 bits.
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (magnitude > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(magnitude);
  // Negated as unsigned, where wrapping is defined: "-5" gives 0xFFFFFFFB, which is -5 as a signed
  // number.
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

Profile::Profile(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines_.emplace_back(text.substr(i));
      break;
    }
    lines_.emplace_back(text.substr(i, end - i));
    // CR LF is passed over as one break, or each such line would be followed by an empty one. A
    // break at the very end adds no line, so Text can end every line without the file growing at
    // each rewrite.
    i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

Profile Profile::Read(const std::string& path) {
  try {
    return Profile(ReadOwnFile(path, kProfileFileLimit).value_or(std::string()));
  } catch (const FileError&) {
    return Profile();
  }
}

std::optional<std::string> Profile::Find(std::string_view section, std::string_view key) const {
  bool inside = false;
  for (const std::string& text : lines_) {
    const Line line = ParseLine(text);
    if (line.kind == Line::kSection) {
      // Set anew at each header, so a key lacking in the first section of that name is still found
      // in a later one.
      inside = SameName(line.name, section);
    } else if (inside && line.kind == Line::kKey && SameName(line.name, key)) {
      return std::string(line.value.substr(0, kProfileStringMax));
    }
  }
  return std::nullopt;
}

std::string Profile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  auto value = Find(section, key);
  return value ? *std::move(value) : std::string(default_value.substr(0, kProfileStringMax));
}

int Profile::ReadInteger(std::string_view section, std::string_view key, int default_value) const {
  const auto value = Find(section, key);
  const auto number = value ? ParseProfileInteger(*value) : std::nullopt;
  return number ? *number : default_value;
}

bool Profile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

void Profile::Write(std::string_view section, std::string_view key, std::string_view value) {
  CheckName(section, std::string_view("\r\n\0]", 4));
  CheckName(key, std::string_view("\r\n\0=", 4));
  std::string line = std::string(key) + '=' + ValueText(value);

  // Where the key stands now, or where it goes: after the last key of the first
  // section of that name, or after its header when it has no keys yet.
  std::optional<std::size_t> insert_at;
  bool inside = false;
  bool inside_first = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line parsed = ParseLine(lines_[i]);
    if (parsed.kind == Line::kSection) {
      inside = SameName(parsed.name, section);
      // Only the first section of that name may move insert_at; later ones are searched for the
      // key alone. With "[A]", "x=1", "" and "[B]", a new key of A goes to index 2, ahead of the
      // blank line.
      inside_first = inside && !insert_at;
      if (inside_first) insert_at = i + 1;
    } else if (inside && parsed.kind == Line::kKey) {
      if (SameName(parsed.name, key)) {
        // The whole line is replaced, so the key takes the caller's spelling; later duplicates
        // stay, as Find never gets to them.
        lines_[i] = std::move(line);
        return;
      }
      if (inside_first) insert_at = i + 1;
    }
  }
  if (insert_at) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insert_at), std::move(line));
  } else {
    lines_.push_back('[' + std::string(section) + ']');
    lines_.push_back(std::move(line));
  }
}

std::string Profile::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void WriteProfile(const std::string& path, const std::vector<ProfileEntry>& entries) {
  std::string text;
  // A link or a second name planted under the name is replaced, and what it
  // leads to never read into the settings.
  if (IsOwnEntry(path)) {
    try {
      text = ReadOwnFile(path, kProfileFileLimit).value_or(std::string());
    } catch (const FileError&) {
      ThrowUnableToWrite(path);  // rewriting it would lose what it holds
    }
  }
  Profile profile(text);
  for (const ProfileEntry& entry : entries) profile.Write(entry.section, entry.key, entry.value);
  try {
    ReplaceOwnFile(path, profile.Text());
  } catch (const FileError&) {
    ThrowUnableToWrite(path);
  }
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value) {
  return Profile::Read(path).ReadString(section, key, default_value);
}

void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  WriteProfile(path, {{std::string(section), std::string(key), std::string(value)}});
}

}  // namespace platform
