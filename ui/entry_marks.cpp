/*
 * Squeezes what was read of a page into a few bytes, and picks the icon and tooltip lines for its
 * entry. The packed state records whether there was no page, a page only read, or one also
 * searched for text decoded twice, and Page() rebuilds the optionals from it. Icon and lines rest
 * on the same two tests, a mismatch verdict and a count above zero, so they agree on when there is
 * something to show.
 */
#include "ui/entry_marks.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "ui/encoding_names.h"

namespace ui {
namespace {

// With a one-byte bool, seven single bytes, one of padding and two four-byte counts make exactly
// 16.
static_assert(sizeof(PackedMarks) <= 16, "an entry's marks stay small");

template <typename Enum>
std::uint8_t PackedOf(const std::optional<Enum>& value) {
  // 0xFF stands for an empty optional, so no enumerator packed here may have that value.
  return value ? static_cast<std::uint8_t>(*value) : 0xFF;
}

template <typename Enum>
std::optional<Enum> Unpacked(std::uint8_t value) {
  if (value == 0xFF) return std::nullopt;
  return static_cast<Enum>(value);
}

// Counts past this read the same to every verdict and every text.
std::uint32_t Saturated(std::size_t count) {
  // A bare cast would wrap: where size_t has 64 bits, a count of 4294967296 would become 0 and the
  // mark would be lost.
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

bool HoldsDoubleDecoded(const std::optional<PageMarks>& page) {
  return page && page->double_decoded.value_or(0) > 0;
}

}  // namespace

PackedMarks::PackedMarks(const std::optional<PageMarks>& page) {
  if (!page) {
    state_ = State::kNoPage;
    return;
  }
  const convert::PageEncoding& encoding = page->encoding;
  // A count of 0 still gives kLooked: searched with nothing found is not the same as not searched,
  // and Complete() depends on it.
  state_ = page->double_decoded ? State::kLooked : State::kRead;
  declared_ = PackedOf(encoding.declared);
  served_ = PackedOf(encoding.served);
  in_page_ = PackedOf(encoding.in_page);
  reading_ = static_cast<std::uint8_t>(encoding.found.reading);
  alike_ = static_cast<std::uint8_t>(encoding.found.alike);
  valid_utf8_ = encoding.found.valid_utf8;
  letters_ = Saturated(encoding.found.letters);
  double_decoded_ = Saturated(page->double_decoded.value_or(0));
}

std::optional<PageMarks> PackedMarks::Page() const {
  if (state_ == State::kNoPage || state_ == State::kUnread) return std::nullopt;
  PageMarks page;
  page.encoding.declared = Unpacked<convert::Charset>(declared_);
  page.encoding.served = Unpacked<convert::Charset>(served_);
  page.encoding.in_page = Unpacked<convert::Charset>(in_page_);
  page.encoding.found.reading = static_cast<textlib::Reading>(reading_);
  page.encoding.found.alike = static_cast<textlib::Reading>(alike_);
  page.encoding.found.valid_utf8 = valid_utf8_;
  page.encoding.found.letters = letters_;
  if (state_ == State::kLooked) page.double_decoded = double_decoded_;
  return page;
}

bool Contradicts(const std::optional<PageMarks>& page) {
  return page && convert::VerdictOf(page->encoding) == convert::Verdict::kMismatch;
}

bool CarriesMark(const std::optional<PageMarks>& page) {
  return Contradicts(page) || HoldsDoubleDecoded(page);
}

QIcon MarkIcon(const std::optional<PageMarks>& page) {
  // A page with both troubles gets the warning icon alone, while MarkLines adds both lines.
  if (!CarriesMark(page)) return {};
  // A contradiction spoils the whole page; text decoded twice, a part.
  return QApplication::style()->standardIcon(Contradicts(page) ? QStyle::SP_MessageBoxWarning
                                                               : QStyle::SP_MessageBoxInformation);
}

QString MarkLines(const std::optional<PageMarks>& page) {
  QString lines;
  if (Contradicts(page)) {
    lines += QStringLiteral("\nОбъявлена кодировка %1, а текст читается как %2")
                 .arg(DeclaredText(page->encoding), ReadingText(page->encoding.found.reading));
  }
  if (HoldsDoubleDecoded(page)) {
    lines += QStringLiteral("\nЕсть дважды перекодированный текст (участков: %1)")
                 .arg(*page->double_decoded);
  }
  return lines;
}

}  // namespace ui
