#include "textlib/mojibake.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "platform/utf8.h"
#include "textlib/encodings.h"
#include "textlib/russian_letters.h"

namespace textlib {
namespace {

#include "textlib/letter_pairs.inc"

// What a character outside Russian text costs beyond ending a word: the same
// as a byte a Russian page hardly holds costs the detector.
constexpr std::uint64_t kOddCost = 14 * kCostScale;
// How much likelier (in bits per letter the repair changes) a repair must read
// than the run it replaces, and the least gain in all. Set from the clean and
// damaged pages of bench/mojibake_accuracy.py: no candidate in 10,000 clean
// pages came past a tenth of what these ask.
constexpr std::uint64_t kGainPerLetter = 3 * kCostScale;
constexpr std::uint64_t kLeastGain = 24 * kCostScale;
// A repair of a few changes that each gain this much (a heading's misread
// capital) needs less in all: clean text never gained half of it per change.
constexpr std::uint64_t kStrongChange = 12 * kCostScale;
constexpr std::uint64_t kLeastGainStrong = 16 * kCostScale;
// What each letter the repair turns into a sign adds to the least gain.
constexpr std::uint64_t kLostLetterCost = 20 * kCostScale;
// The most a repair may cost in all, per letter and over, to read as Russian.
constexpr std::uint64_t kMostCostPerLetter = 7 * kCostScale;
constexpr std::uint64_t kCostSlack = 16 * kCostScale;
// The letter classes from this one on are small letters.
constexpr std::uint8_t kFirstSmall = 34;
// A repair with fewer Russian letters is taken only as a typographic sign.
constexpr std::size_t kLeastLetters = 4;
// What each rare encoding in a pairing costs a repair against another
// pairing's repair of the same place.
constexpr std::uint64_t kRarePenalty = 6 * kCostScale;
// A sign (not a letter of another language) glued to a Russian letter on a
// side it never takes in clean text:
// what a capital misread as a dash or a quote leaves ("—ортировка").
constexpr std::uint64_t kGluedCost = 18 * kCostScale;

// ---- 8-bit readings -------------------------------------------------------

// Windows-1252 as browsers read it: its five holes stand for the C1 controls
// of the same number, so every byte reads as something and round-trips.
// clang-format off
constexpr char32_t kWindows1252High[32] = {
  /* 0x80 */ 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  /* 0x88 */ 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  /* 0x90 */ 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  /* 0x98 */ 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

constexpr CodeTable MakeLatin1() {
  CodeTable t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<char32_t>(b);
  return t;
}
constexpr CodeTable kLatin1 = MakeLatin1();
constexpr CodeTable kWindows1252 = [] {
  CodeTable t = MakeLatin1();
  for (int b = 0; b < 32; ++b) t[0x80 + b] = kWindows1252High[b];
  return t;
}();

// Every code point of the 8-bit tables lies below this.
constexpr char32_t kReverseLimit = 0x2600;

struct EightBit {
  std::string_view name;
  const CodeTable* table;
  bool cyrillic;
  int rare;                                         // 1 for an encoding few pages were ever in
  std::array<std::int16_t, kReverseLimit> byte_of;  // -1 where the table has none

  std::optional<std::uint8_t> Encode(char32_t c) const {
    if (c >= kReverseLimit || byte_of[c] < 0) return std::nullopt;
    return static_cast<std::uint8_t>(byte_of[c]);
  }
};

std::unique_ptr<EightBit> MakeEightBit(std::string_view name, const CodeTable* table,
                                       bool cyrillic) {
  auto reading = std::make_unique<EightBit>();
  reading->name = name;
  reading->table = table;
  reading->cyrillic = cyrillic;
  // Pages in these were rare, and each reads Russian text much as a common
  // one does: where both would repair a run, the common one is meant.
  reading->rare = name == "windows-1251" || name == "koi8-r" || !cyrillic ? 0 : 1;
  reading->byte_of.fill(-1);
  for (int b = 0; b < 256; ++b) {
    const char32_t c = (*table)[b];
    if (c < kReverseLimit && reading->byte_of[c] < 0)
      reading->byte_of[c] = static_cast<std::int16_t>(b);
  }
  return reading;
}

// The readings a page's bytes are taken in by mistake: every 8-bit page
// encoding, and the two Western ones browsers fall back to.
const std::vector<std::unique_ptr<EightBit>>& Readings() {
  static const auto readings = [] {
    std::vector<std::unique_ptr<EightBit>> all;
    for (const Encoding& e : Encodings()) {
      if (e.to_unicode != nullptr && e.russian)
        all.push_back(MakeEightBit(e.labels.front(), e.to_unicode, true));
    }
    all.push_back(MakeEightBit("windows-1252", &kWindows1252, false));
    all.push_back(MakeEightBit("iso-8859-1", &kLatin1, false));
    return all;
  }();
  return readings;
}

// ---- scoring ---------------------------------------------------------------

// Signs clean Russian text holds without being odd.
bool IsTypographic(char32_t c) {
  switch (c) {
    case 0x00A0:
    case 0x00AB:
    case 0x00BB:
    case 0x00A9:
    case 0x00AE:
    case 0x00B0:
    case 0x00B1:
    case 0x00B7:
    case 0x2013:
    case 0x2014:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2022:
    case 0x2026:
    case 0x2116:
    case 0x2122:
      return true;
    default:
      return false;
  }
}

// Characters outside ASCII other than letters (those of other languages cost
// as odd already), and the Cyrillic letters of neither Russian nor Ukrainian
// nor Belarusian: glued to a Russian letter they are a capital misread
// between Windows-1251 and Mac Cyrillic ("Ќовый" for "Новый").
bool IsSign(char32_t c) {
  // Looked up for every letter of a text: the Cyrillic block by a table.
  static constexpr auto kSouthSlavic = [] {
    std::array<bool, 0x100> in{};
    for (const char32_t letter : std::u32string_view(U"ЂЃЅЈЉЊЋЌЏђѓѕјљњћќџ"))
      in[letter - 0x0400] = true;
    return in;
  }();
  if (c < 0x80) return false;
  return c < 0x0400 || c > 0x04FF || kSouthSlavic[c - 0x0400];
}

// Signs that stand against a word's first letter in Russian text (its opening
// quote; a no-break space where a space would be, not after one), and those
// that stand against its last (closing quotes, an ellipsis, a mark after a
// name). The other opening quotes cost: a misread capital turns into them
// ("„асто" for "Часто").
bool OpensWord(char32_t c, char32_t before) {
  if (c == 0x00A0) return before != 0 && before != ' ' && before != '\t';
  return c == 0x00AB;
}
bool ClosesWord(char32_t c) {
  return c == 0x00BB || c == 0x201C || c == 0x201D || c == 0x2019 || c == 0x2026 || c == 0x00A0 ||
         c == 0x2122 || c == 0x00AE;
}

// Two characters outside ASCII, neither a Russian letter, side by side: what
// a word misread leaves ("т…”’ќѕЋ"), but for closing signs together ("…»")
// and a no-break space beside a dash.
bool GluedForeign(char32_t before, char32_t c) {
  const auto foreign = [](char32_t x) { return x >= 0x80 && x != 0x00A0 && !IsRussianLetter(x); };
  return foreign(before) && foreign(c) && !(ClosesWord(before) && ClosesWord(c));
}

struct Score {
  std::uint64_t cost = 0;
  std::size_t letters = 0;
  std::size_t capitals = 0;
  // What any misreading leaves in the text it damages: odd characters, signs
  // glued to letters, a small letter followed by a capital.
  std::size_t marks = 0;
  std::size_t capital_words = 0;  // opening with two capitals
};

// The cost of text as Russian under the letter-pair chain, runs of
// non-letters folded, as the detector scores a page.
Score ScoreText(std::u32string_view text) {
  Score s;
  std::uint8_t previous = 0;
  char32_t before = 0;   // the character before c
  char32_t earlier = 0;  // and the one before it
  std::size_t word_letters = 0;
  std::size_t word_capitals = 0;
  for (const char32_t c : text) {
    if (const std::uint8_t cls = RussianLetterClass(c)) {
      s.cost += kPairCost[previous][cls];
      if (IsSign(before) && !OpensWord(before, earlier)) {
        s.cost += kGluedCost;
        ++s.marks;
      }
      const bool capital = cls < kFirstSmall;
      s.capitals += capital;
      s.marks += capital && previous >= kFirstSmall;
      word_capitals = previous == 0 ? capital : word_capitals + capital;
      word_letters = previous == 0 ? 1 : word_letters + 1;
      if (word_letters == 2 && word_capitals == 2) ++s.capital_words;
      previous = cls;
      earlier = before;
      before = c;
      ++s.letters;
      continue;
    }
    if (previous != 0 || (c >= 0x80 && !IsTypographic(c))) s.cost += kPairCost[previous][0];
    if (c >= 0x80 && !IsTypographic(c)) {
      s.cost += kOddCost;
      ++s.marks;
    }
    if ((previous != 0 && IsSign(c) && !ClosesWord(c)) || GluedForeign(before, c)) {
      s.cost += kGluedCost;
      ++s.marks;
    }
    previous = 0;
    earlier = before;
    before = c;
  }
  s.cost += kPairCost[previous][0];
  return s;
}

// Bears what any misreading leaves: marks, or words of capitals where small
// letters stood (small letters misread between Windows-1251 and KOI8-R).
bool BearsMarks(const Score& s) {
  return s.marks > 0 || (s.capitals * 2 > s.letters && s.capital_words >= 2);
}

// Reads as Russian text does: real paragraphs cost 4.3 bits a letter (5.1 at
// the 99th percentile), text that is no language twice that.
bool ReadsAsRussian(const Score& s) {
  return s.cost <= kMostCostPerLetter * s.letters + kCostSlack;
}

// Text that bears none of the marks any misreading leaves, and reads as
// Russian: no repair can be worth it, so it is not searched. Most text is
// this, and searching costs every pairing a pass.
bool PlainlyClean(std::u32string_view segment) {
  const Score s = ScoreText(segment);
  return !BearsMarks(s) && ReadsAsRussian(s);
}

// ---- candidates ------------------------------------------------------------

struct Candidate {
  DamagedRun run;
  std::int64_t rank = 0;  // its gain, less the doubt its pairing carries
};

// How a candidate came about.
struct Pairing {
  Misreading how;
  bool from_utf8;
  bool cyrillic_reading;
  int rare;  // how many of its two encodings are rare
};

bool IsAscii(char32_t c) {
  return c < 0x80;
}

bool IsAsciiByte(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// Characters that end any run: markup and line breaks.
bool EndsRun(char32_t c) {
  return c == '<' || c == '>' || c == '\n' || c == '\r';
}

// Length of the well-formed UTF-8 sequence at bytes[at], or 0.
std::size_t Utf8Length(std::string_view bytes, std::size_t at, char32_t& code) {
  const platform::CodePoint c = platform::NextCodePoint(bytes, at);
  if (!c.valid) return 0;
  code = c.value;
  return c.length;
}

// Worth repairing: far likelier Russian, or a typographic sign whose every
// character came out of a UTF-8 sequence misread.
bool WorthRepairing(std::u32string_view damaged, const Score& before, std::u32string_view repaired,
                    const Pairing& pairing, std::uint64_t& gain) {
  // A run bearing no mark of a misreading is clean text however it scores
  // ("АААААААААА!"), and the repair must read as Russian.
  if (!BearsMarks(before)) return false;
  const Score after = ScoreText(repaired);
  if (after.cost >= before.cost || !ReadsAsRussian(after)) return false;
  // Misreading one 8-bit table as another turns letters into signs, and only
  // a few signs (dashes, quotes) into letters: a "repair" that takes many
  // letters away reads clean text.
  if (!pairing.from_utf8 && before.letters > after.letters + after.letters / 8) return false;
  gain = before.cost - after.cost;
  if (after.letters >= kLeastLetters) {
    // Two Cyrillic readings may differ in a few letters alone (capitals and я
    // between Windows-1251 and Mac Cyrillic): what must pay is each change.
    std::size_t changed = 0;
    if (damaged.size() == repaired.size()) {
      for (std::size_t i = 0; i < damaged.size(); ++i) changed += damaged[i] != repaired[i];
    } else {
      changed = after.letters;
    }
    // A letter the repair turns into a sign must pay for itself: clean text
    // would lose its capitals to opening quotes that way ("Чужое" as "„ужое").
    const std::size_t lost = before.letters > after.letters ? before.letters - after.letters : 0;
    const std::size_t changes = std::max<std::size_t>(std::min(changed, after.letters), 1);
    const std::uint64_t least = gain >= kStrongChange * changes ? kLeastGainStrong : kLeastGain;
    return gain >= least + kLostLetterCost * lost && gain >= kGainPerLetter * changes;
  }
  if (!pairing.from_utf8 || after.letters != 0) return false;
  // Signs alone: each was a UTF-8 sequence read as two or three characters,
  // one at least odd in Russian text; through a Cyrillic reading only the
  // three-byte ones (dashes, quotes, ellipsis), as two Cyrillic letters so
  // often stand for a two-byte sign by chance.
  std::size_t signs = 0;
  for (const char32_t c : repaired) {
    if (IsAscii(c)) continue;
    if (!IsTypographic(c)) return false;
    ++signs;
  }
  const bool odd = std::any_of(damaged.begin(), damaged.end(), [](char32_t c) {
    return !IsAscii(c) && !IsRussianLetter(c) && !IsTypographic(c);
  });
  const std::size_t per_sign = pairing.cyrillic_reading ? 3 : 2;
  return odd && signs > 0 && damaged.size() >= repaired.size() + (per_sign - 1) * signs;
}

// The scores of a segment's stretches as they stand, by their bounds: the
// pairings of one reading mostly take the same stretches.
using DamagedScores = std::map<std::pair<std::size_t, std::size_t>, Score>;

void AddCandidate(std::u32string_view segment, std::size_t offset, std::size_t begin,
                  std::size_t end, std::u32string repaired, const Pairing& pairing,
                  DamagedScores& scores, std::vector<Candidate>& out) {
  const std::u32string_view damaged = segment.substr(begin, end - begin);
  auto known = scores.find({begin, end});
  if (known == scores.end())
    known = scores.emplace(std::pair{begin, end}, ScoreText(damaged)).first;
  std::uint64_t gain = 0;
  if (!WorthRepairing(damaged, known->second, repaired, pairing, gain)) return;
  const auto rank =
      static_cast<std::int64_t>(gain) - static_cast<std::int64_t>(kRarePenalty) * pairing.rare;
  out.push_back({{offset + begin, offset + end, std::move(repaired), pairing.how}, rank});
}

// UTF-8 read as `reading`: the stretches whose bytes in that reading are
// well-formed UTF-8 holding at least one multi-byte sequence.
void FindUtf8Misread(std::u32string_view segment, std::size_t offset, const EightBit& reading,
                     DamagedScores& scores, std::vector<Candidate>& out) {
  std::string bytes;
  bytes.reserve(segment.size());
  std::size_t start = 0;  // first character of the encodable stretch in bytes
  const auto scan = [&](std::size_t stop) {
    // bytes[i] stands for segment[start + i].
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t run_begin = i;
      std::u32string decoded;
      bool multi = false;
      while (i < bytes.size()) {
        char32_t code = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        if (code >= 0x80) {
          length = Utf8Length(bytes, i, code);
          if (length == 0) break;
          multi = true;
        }
        decoded.push_back(code);
        i += length;
      }
      // Trim ASCII at both ends: it reads the same either way.
      std::size_t run_end = i;
      std::size_t lead = 0;
      while (run_begin + lead < run_end && IsAsciiByte(bytes[run_begin + lead])) ++lead;
      std::size_t trail = 0;
      while (run_end - trail > run_begin + lead && IsAsciiByte(bytes[run_end - trail - 1])) ++trail;
      if (multi && run_end - trail > run_begin + lead) {
        AddCandidate(segment, offset, start + run_begin + lead, start + run_end - trail,
                     decoded.substr(lead, decoded.size() - lead - trail),
                     {{"utf-8", reading.name}, true, reading.cyrillic, reading.rare}, scores, out);
      }
      if (i < bytes.size()) ++i;  // a byte that begins no sequence here
    }
    bytes.clear();
    start = stop + 1;
  };
  for (std::size_t k = 0; k < segment.size(); ++k) {
    const std::optional<std::uint8_t> byte = reading.Encode(segment[k]);
    if (!byte) {
      scan(k);
      continue;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  scan(segment.size());
}

// Text written in `written` and read as `read`, both Cyrillic 8-bit: each
// stretch the wrong reading can hold, taken back through both tables.
void FindEightBitMisread(std::u32string_view segment, std::size_t offset, const EightBit& written,
                         const EightBit& read, DamagedScores& scores, std::vector<Candidate>& out) {
  std::size_t k = 0;
  while (k < segment.size()) {
    while (k < segment.size() && (IsAscii(segment[k]) || !read.Encode(segment[k]))) ++k;
    const std::size_t begin = k;
    std::u32string repaired;
    std::size_t end = k;
    while (k < segment.size()) {
      const std::optional<std::uint8_t> byte = read.Encode(segment[k]);
      if (!byte) break;
      const char32_t back = (*written.table)[*byte];
      if (written.Encode(back) != byte) break;  // would not round-trip
      repaired.push_back(back);
      ++k;
      if (!IsAscii(segment[k - 1])) end = k;
    }
    repaired.resize(end - begin);
    if (end > begin) {
      AddCandidate(segment, offset, begin, end, std::move(repaired),
                   {{written.name, read.name}, false, true, written.rare + read.rare}, scores, out);
    }
  }
}

// Adds to runs, in order, the likeliest repair of each place among one
// segment's candidates, none overlapping another: looked up by place, so that
// a page of many runs costs no more than their number.
void TakeLikeliest(std::vector<Candidate>& candidates, std::vector<DamagedRun>& runs) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.rank > b.rank; });
  std::map<std::size_t, DamagedRun> taken;  // by where each begins
  for (Candidate& c : candidates) {
    auto next = taken.lower_bound(c.run.begin);
    if (next != taken.end() && next->first < c.run.end) continue;
    if (next != taken.begin() && std::prev(next)->second.end > c.run.begin) continue;
    taken.emplace_hint(next, c.run.begin, std::move(c.run));
  }
  for (auto& [begin, run] : taken) runs.push_back(std::move(run));
  candidates.clear();
}

}  // namespace

std::vector<DamagedRun> FindDoubleDecoded(std::u32string_view text) {
  std::vector<DamagedRun> runs;
  std::vector<Candidate> candidates;
  const auto& readings = Readings();
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = begin;
    bool high = false;
    while (end < text.size() && !EndsRun(text[end])) high |= !IsAscii(text[end++]);
    const std::u32string_view segment = text.substr(begin, end - begin);
    if (high && !PlainlyClean(segment)) {
      DamagedScores scores;
      for (const auto& reading : readings)
        FindUtf8Misread(segment, begin, *reading, scores, candidates);
      for (const auto& written : readings) {
        if (!written->cyrillic) continue;
        for (const auto& read : readings) {
          if (read != written && read->cyrillic) {
            FindEightBitMisread(segment, begin, *written, *read, scores, candidates);
          }
        }
      }
      // Candidates never cross a segment's end.
      TakeLikeliest(candidates, runs);
    }
    begin = end + 1;
  }
  return runs;
}

std::u32string Repaired(std::u32string_view text, const std::vector<DamagedRun>& runs) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const DamagedRun& run : runs) {
    out.append(text.substr(at, run.begin - at));
    out.append(run.repaired);
    at = run.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace textlib
