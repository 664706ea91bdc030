// The conversion's common runs, 32 or 64 bytes at a time on processors with
// byte permutes and compress (AVX-512 VBMI2). Each takes a prefix of its
// input and stops before the first character it cannot take, which the
// portable code then takes; what they write is what the portable code would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace convert::vector_runs {

// True when this processor runs them. The conversion asks once.
bool Available();

// For an 8-bit source into an 8-bit target whose ASCII is the source's: the
// image of each byte 0x80 to 0xFF, 0 where the target lacks it.
using HighImages = std::array<std::uint8_t, 128>;

// For an 8-bit source into UTF-8: the two bytes of each byte 0x80 to 0xFF,
// both 0 where its UTF-8 is longer.
struct TwoByteForms {
  std::array<std::uint8_t, 128> lead;
  std::array<std::uint8_t, 128> trail;
};

// For a UTF-8 source into an 8-bit target: the byte for each of U+0080 to
// U+00BF (lead C2) and U+0400 to U+047F (leads D0 and D1), 0 for none.
struct CyrillicImages {
  std::array<std::uint8_t, 64> c2;
  std::array<std::uint8_t, 128> d0_d1;
};

// Each returns how many bytes of src (n of them) it took and moves dst past
// what it wrote. The room at dst is as the portable runs need: one byte a byte
// from an 8-bit source or from UTF-8, three a byte into UTF-8.
std::size_t MapHigh(const HighImages& images, const char* src, std::size_t n, char*& dst);
// The same images: appends the offset (from src, plus base) of each byte 0x80
// and up of the whole 64-byte blocks of src that lacks one; returns how many
// bytes it looked at.
std::size_t AppendLacking(const HighImages& images, const char* src, std::size_t n,
                          std::size_t base, std::vector<std::size_t>& places);
// For UTF-8 text into an 8-bit target, the images of its Cyrillic and Latin-1
// rows: appends the offset (plus base) of each character of the whole 64-byte
// blocks of src (n bytes, and one readable after them) that the target lacks,
// in order. A character of another row is asked of lacks(context, offset).
// Returns how many bytes it looked at.
std::size_t AppendLackingUtf8(const CyrillicImages& images, const char* src, std::size_t n,
                              std::size_t base, std::vector<std::size_t>& places,
                              bool (*lacks)(const void* context, std::size_t at),
                              const void* context);
std::size_t ExpandToUtf8(const TwoByteForms& forms, const char* src, std::size_t n, char*& dst);
std::size_t NarrowFromUtf8(const CyrillicImages& images, const char* src, std::size_t n,
                           char*& dst);

// The load rules (no zero byte; a CR only right before an LF, an LF only right
// after a CR) over the whole 64-byte blocks from p (n bytes); carry says the
// bytes before ended with a CR, and is left saying the same of the blocks
// passed. Returns how many bytes it passed, or n + 1 at a block that breaks
// the rules.
std::size_t LoadRulesBlocks(const char* p, std::size_t n, unsigned& carry);

// Copies src (n bytes) to dst up to its first CR or LF, or all of it when it
// holds neither; returns how many bytes it copied. dst has room for those and
// 64 more.
std::size_t CopyToLineBreak(const char* src, std::size_t n, char* dst);

// Markup from p, which stands in plain text outside any tag, read 64 bytes
// at a time, each run of bytes read as the markup walk reads them: plain text
// and whole tags, ending in plain text again. A run stops short of what it
// cannot read so: a comment or declaration, a quote in text, a value not
// quoted right after its "=", one kind of quote within the other, a tag not
// ended within the 64 bytes.
struct MarkupRun {
  std::size_t length;
  // The "<" of each start tag (bit k for the run's byte k) whose first two
  // letters may begin a raw element's name, as RawNameStarts tells.
  std::uint64_t raw_tags;
  // Each "<" that opens a tag rather than falls within one: a start tag that
  // opens a raw element ends the run at the last of these at or before it.
  std::uint64_t tag_opens;
};
struct MarkupRuns {
  std::size_t passed;  // the bytes of the runs before `last`
  MarkupRun last;      // the run after them that holds a raw tag, if any
};
// For each ASCII letter (its code ORed with 0x20, modulo 64), one bit for
// each pair of first and second letters of a raw element's name it can be the
// first of, and one bit for each pair it can be the second of.
struct RawNameStarts {
  std::array<std::uint8_t, 64> first;
  std::array<std::uint8_t, 64> second;
};
// The runs from p, of n bytes at most, as long as each ends in text and holds
// no raw tag; readable bytes stand from p (each run reads 66).
MarkupRuns ReadMarkupRuns(const char* p, std::size_t n, std::size_t readable,
                          const RawNameStarts& raw_starts);

}  // namespace convert::vector_runs
