/*
 * Packs a run's entries into fixed-size records and makes them whole again on request. Add splits
 * each path into a folder, held in folders_, and a name appended to names_, and turns hex hashes
 * into bytes; Unpack and HashText go the other way. Records hold indexes and offsets into those
 * two shared stores, so neither may be reordered or shortened while records stand.
 */
#include "convert/journal/journal_entries.h"

#include <string_view>

#include "textlib/char_class.h"

namespace convert {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Two digits make a byte: "a3" gives 10 * 16 + 3 = 163. Text shorter than 32 digits leaves the
// remaining bytes zero.
std::array<std::uint8_t, 16> HashBytes(const std::string& hex) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size() && 2 * i + 1 < hex.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(textlib::HexDigitValue(hex[2 * i]) * 16 +
                                         textlib::HexDigitValue(hex[2 * i + 1]));
  }
  return bytes;
}

std::string HashText(const std::array<std::uint8_t, 16>& bytes) {
  std::string text(32, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

// The folder keeps its trailing slash: "/site/a.html" splits into "/site/" and "a.html", so Unpack
// only has to join them.
JournalEntries::Path JournalEntries::Pack(const std::string& path, const Path* same) {
  const std::size_t slash = path.rfind('/') + 1;  // paths are absolute
  const std::string_view folder = std::string_view(path).substr(0, slash);
  const std::string_view name = std::string_view(path).substr(slash);
  Path packed{};
  // Pages of one folder come in a row: the last folder, or the other path's.
  if (same != nullptr && folders_[same->folder] == folder) {
    packed.folder = same->folder;
  } else if (!folders_.empty() && folders_.back() == folder) {
    packed.folder = static_cast<std::uint32_t>(folders_.size() - 1);
  } else {
    packed.folder = static_cast<std::uint32_t>(folders_.size());
    folders_.emplace_back(folder);
  }
  // A page that kept its name points at the bytes its old path put in names_, so they are stored
  // once.
  if (same != nullptr && same->folder == packed.folder &&
      std::string_view(names_).substr(same->name, same->size) == name) {
    packed.name = same->name;
  } else {
    packed.name = static_cast<std::uint32_t>(names_.size());
    names_.append(name);
  }
  packed.size = static_cast<std::uint32_t>(name.size());
  return packed;
}

std::string JournalEntries::Unpack(const Path& path) const {
  std::string text = folders_[path.folder];
  text.append(names_, path.name, path.size);
  return text;
}

void JournalEntries::Add(const JournalEntry& entry) {
  Packed packed{};
  // Only the number is held, so the name must have no leading zeros: "007" would come back as "7".
  packed.kept = std::stoull(entry.kept);
  packed.old_path = Pack(entry.old_path, nullptr);
  // The old path is packed first, because the new one may share its folder and name.
  packed.new_path = Pack(entry.new_path, &packed.old_path);
  packed.hashed = !entry.folder;
  if (packed.hashed) {
    packed.old_hash = HashBytes(entry.old_hash);
    packed.new_hash = HashBytes(entry.new_hash);
  }
  packed.mode = static_cast<std::uint16_t>(entry.mode & 07777);
  packed.step = static_cast<std::uint8_t>(entry.step);
  packed.in_place = entry.in_place;
  packed.folder = entry.folder;
  packed_.push_back(packed);
}

std::string JournalEntries::OldPath(std::size_t i) const {
  return Unpack(packed_[i].old_path);
}

std::string JournalEntries::NewPath(std::size_t i) const {
  return Unpack(packed_[i].new_path);
}

JournalEntry JournalEntries::operator[](std::size_t i) const {
  const Packed& packed = packed_[i];
  JournalEntry entry;
  entry.kept = std::to_string(packed.kept);
  entry.mode = packed.mode;
  // Without this test a folder's zeroed bytes would come back as 32 zeros, not as empty text.
  if (packed.hashed) {
    entry.old_hash = HashText(packed.old_hash);
    entry.new_hash = HashText(packed.new_hash);
  }
  entry.in_place = packed.in_place;
  entry.old_path = Unpack(packed.old_path);
  entry.new_path = Unpack(packed.new_path);
  entry.step = static_cast<PageStep>(packed.step);
  entry.folder = packed.folder;
  return entry;
}

}  // namespace convert
