// The Russian letters as the letter-pair statistics number them, shared by
// every scorer of Russian text.
#pragma once

#include <cstdint>

namespace textlib {

// 1-33 for А..Я, 34-66 for а..я, Ё and ё after Е and е; 0 for any other
// character.
constexpr std::uint8_t RussianLetterClass(char32_t c) {
  if (c == 0x0401) return 7;
  if (c == 0x0451) return 40;
  if (c < 0x0410 || c > 0x044F) return 0;
  const bool small = c >= 0x0430;
  const unsigned index = static_cast<unsigned>(c - (small ? 0x0430 : 0x0410));
  return static_cast<std::uint8_t>((small ? 34 : 1) + index + (index >= 6 ? 1 : 0));
}

constexpr bool IsRussianLetter(char32_t c) {
  return RussianLetterClass(c) != 0;
}

static_assert(RussianLetterClass(U'А') == 1 && RussianLetterClass(U'Ё') == 7 &&
              RussianLetterClass(U'Ж') == 8 && RussianLetterClass(U'Я') == 33 &&
              RussianLetterClass(U'а') == 34 && RussianLetterClass(U'ё') == 40 &&
              RussianLetterClass(U'я') == 66);

}  // namespace textlib
