// What a list entry knows of its page and shows of it, in a few bytes an
// entry: a list of a hundred thousand pages keeps every page's marks.
#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>
#include <optional>

#include "ui/mark_reader.h"

namespace ui {

class PackedMarks {
 public:
  // Nothing read yet.
  PackedMarks() = default;
  // page: what was read; nothing for a path that names no readable text page.
  explicit PackedMarks(const std::optional<PageMarks>& page);

  bool Read() const { return state_ != State::kUnread; }
  // Read, and nothing is left to look for: no page, or one looked through for
  // text decoded twice.
  bool Complete() const { return state_ == State::kNoPage || state_ == State::kLooked; }
  // What was read; only when Read().
  std::optional<PageMarks> Page() const;

  bool operator==(const PackedMarks&) const = default;

 private:
  enum class State : std::uint8_t { kUnread, kNoPage, kRead, kLooked };
  static constexpr std::uint8_t kNone = 0xFF;
  State state_ = State::kUnread;
  std::uint8_t declared_ = kNone;
  std::uint8_t served_ = kNone;
  std::uint8_t in_page_ = kNone;
  std::uint8_t reading_ = 0;
  std::uint8_t alike_ = 0;
  bool valid_utf8_ = false;
  std::uint32_t letters_ = 0;
  std::uint32_t double_decoded_ = 0;
};

// The page contradicts its declaration, or holds text decoded twice: its entry
// carries a mark.
bool CarriesMark(const std::optional<PageMarks>& page);
bool Contradicts(const std::optional<PageMarks>& page);
// The entry's mark; none for a page that carries none.
QIcon MarkIcon(const std::optional<PageMarks>& page);
// The lines the entry's tooltip adds under its path, each after a line break.
QString MarkLines(const std::optional<PageMarks>& page);

}  // namespace ui
