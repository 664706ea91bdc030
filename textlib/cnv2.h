// Cyrillic text library: byte-level recoding between Windows-1251 and KOI8-R,
// Windows-1251 case maps and blank trimming (the command launcher is
// platform::RunCommand). Every
// string operation works in place on the bytes it is handed and never changes a
// string's length; nothing keeps state between calls.
#pragma once

#include <string>

// Removes the run of 0x20 blanks at the end; tabs and 0xA0 stop it.
void TrimRightSpaces(std::string& s);
// Removes the run of 0x20 blanks at the start.
void TrimLeftSpaces(std::string& s);
// TrimRightSpaces, then TrimLeftSpaces.
void TrimSpaces(std::string& s);

// Windows-1251 upper case: a-z, а-я and ё; every other byte is kept.
void UpCaseChar(char& c);
void UpCaseStr(std::string& s);
// Windows-1251 lower case: A-Z, А-Я and Ё; every other byte is kept.
void LoCaseChar(char& c);
void LoCaseStr(std::string& s);

// Windows-1251 to KOI8-R for the Russian letters, Ё and ё included; a permutation
// of all 256 bytes whose inverse is KoiToWinChar.
unsigned char WinToKoiChar(unsigned char c);
void WinToKoiStr(std::string& s);
// KOI8-R to Windows-1251, the exact inverse of WinToKoiChar.
unsigned char KoiToWinChar(unsigned char c);
void KoiToWinStr(std::string& s);
