// Private-profile (INI) files with the rules of the Windows functions that
// wrote them first: section and key names match regardless of case, blanks
// around names and values are ignored on reading, a value in matching quotes
// loses them, and every line the program does not change (comments, blank
// lines, other sections and keys) is written back as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The longest string value read back, in bytes.
inline constexpr std::size_t kProfileStringMax = 2047;

// Reads an integer value: optional blanks, an optional sign, then decimal
// digits or, after "$" or "0x", hexadecimal ones, and nothing after them. A
// decimal number must fit a signed 32-bit integer; a hexadecimal one is a 32-bit
// pattern ("$FFFFFFFF" is -1). Anything else gives nothing.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);

// The lines of one INI file, read and changed in memory.
class Profile {
 public:
  // Takes the text of a file; CR LF, CR and LF all end a line.
  explicit Profile(std::string_view text = {});

  // The file at path, read as a file of the program's own (ReadOwnFile: never
  // through a link). A missing file or one that cannot be read gives an empty
  // profile: reading settings never fails.
  static Profile Read(const std::string& path);

  // The value of the first key of that name in a section of that name, blanks
  // and matching quotes taken off, at most kProfileStringMax bytes.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  int ReadInteger(std::string_view section, std::string_view key, int default_value) const;
  // Any non-zero integer is true; a value that is no integer gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

  // Sets one value: replaces the line that Find reads, or adds the key after the
  // last key of its section, or the section and key at the end. The value ends
  // at its first line break, so it can never add a line; it is quoted when
  // blanks or quotes at its ends would otherwise be lost on reading. Section and
  // key are the program's own names: no line breaks, "]" or "=" in them.
  void Write(std::string_view section, std::string_view key, std::string_view value);

  // The file's text: every line followed by CR LF.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

// One value to write: section, key and value text.
struct ProfileEntry {
  std::string section;
  std::string key;
  std::string value;
};

// Writes the entries in order into the file at path with one read and one
// atomic replacement; the file ends up as if each had been written by itself.
// A file that exists but cannot be read is left alone. Throws FileError
// "Unable to write to %s" when the file cannot be read back or replaced.
void WriteProfile(const std::string& path, const std::vector<ProfileEntry>& entries);

// Reads one value from the file at path, with the default when it is missing.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value);

// Writes one value into the file at path; see WriteProfile.
void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace platform
