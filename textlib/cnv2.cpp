/*
 * Strips 0x20 blanks from the ends of a string, and changes case or recodes between Windows-1251
 * and KOI8-R by table lookup, for one byte or a whole string.
 */
#include "textlib/cnv2.h"

#include "textlib/byte_maps.h"

using textlib::MapString;

void TrimRightSpaces(std::string& s) {
  const auto end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
}

void TrimLeftSpaces(std::string& s) {
  // On an all-blank string the search gives npos, and erase(0, npos) empties it.
  s.erase(0, s.find_first_not_of(' '));
}

void TrimSpaces(std::string& s) {
  TrimRightSpaces(s);
  TrimLeftSpaces(s);
}

void UpCaseChar(char& c) {
  // Without the cast, a byte from 0x80 up would be a negative index where char is signed.
  c = static_cast<char>(textlib::kUpCase[static_cast<unsigned char>(c)]);
}
void UpCaseStr(std::string& s) {
  MapString(textlib::kUpCase, s);
}
void LoCaseChar(char& c) {
  c = static_cast<char>(textlib::kLoCase[static_cast<unsigned char>(c)]);
}
void LoCaseStr(std::string& s) {
  MapString(textlib::kLoCase, s);
}

unsigned char WinToKoiChar(unsigned char c) {
  return textlib::kWinToKoi[c];
}
void WinToKoiStr(std::string& s) {
  MapString(textlib::kWinToKoi, s);
}
unsigned char KoiToWinChar(unsigned char c) {
  return textlib::kKoiToWin[c];
}
void KoiToWinStr(std::string& s) {
  MapString(textlib::kKoiToWin, s);
}
