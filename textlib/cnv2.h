// Cyrillic text library: byte-level recoding between Windows-1251 and KOI8-R,
// Windows-1251 case maps and blank trimming, and the command launcher. Every
// string operation works in place on the bytes it is handed and never changes a
// string's length; nothing keeps state between calls.
#pragma once

#include <cstdint>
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

// Starts the command line without a shell ("start X" opens the document X in
// its default program) and returns at once, never waiting for the program.
// True when it started. A failure, when ShowError asks for it, sounds the error
// beep and then shows the error box with the command line and the failure code
// (textlib/launch_reporter.h). CmdShow, a window show state, has no meaning on
// this platform.
bool RunCommand(bool ShowError, std::string CmdLine, std::uint16_t CmdShow);
