// Every sample page of the repository, converted every way a run converts it,
// must give the bytes it gave when tests/data/same_bytes.txt was written: a
// faster conversion may not change a single byte. Each line of that list is a
// page, a target and the fingerprint of everything converting the page into
// that target gives (the text, its references, its verdict).
//
// After a deliberate change of the output, write the list anew with
// TARVOLIN_WRITE_SAME_BYTES=<path> and review its diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/journal/content_hash.h"
#include "convert/page/transcode.h"
#include "convert/page_pieces.h"
#include "textlib/encodings.h"

namespace {

namespace fs = std::filesystem;
using convert::Charset;
using convert::PageKind;

const fs::path kData = TEST_DATA_DIR;
const fs::path kFuzzCorpus = kData / ".." / ".." / "fuzz" / "corpus";
const std::string kList = (kData / "same_bytes.txt").string();

struct Sample {
  std::string name;  // as the list names it
  std::string bytes;
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file under the sample folders, and the inputs of the conversion's own
// samples joined into one page long enough to cross every block boundary the
// conversion keeps.
std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (const auto& [root, label] : {std::pair{kData, "data"}, {kFuzzCorpus, "fuzz"}}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || entry.path().filename() == "same_bytes.txt") continue;
      samples.push_back({std::string(label) + "/" + fs::relative(entry.path(), root).string(),
                         ReadBytes(entry.path())});
    }
  }
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.name < b.name; });
  std::string joined;
  for (const Sample& s : samples) {
    const bool input = s.name.ends_with(".in") && (s.name.starts_with("data/transcode/") ||
                                                   s.name.starts_with("data/document/"));
    if (input) joined += s.bytes.substr(0, s.bytes.find('\0'));
  }
  std::string long_page;
  while (long_page.size() < (std::size_t{1} << 17)) long_page += joined;
  samples.push_back({"inputs-joined.htm", long_page});
  return samples;
}

void Note(std::string& record, const std::string& what, const std::string& text) {
  record += what + ' ' + std::to_string(text.size()) + ' ' + text + '\n';
}

// What converting bytes into target gives, every way: the bare conversion
// from every other encoding in every kind of page, the batch's conversion of
// the page with each of its settings, and the filter's, piece by piece.
std::string Record(const Sample& sample, Charset target) {
  std::string record;
  const std::string text = sample.bytes.substr(0, sample.bytes.find('\0'));
  // The encodings of Russian pages, as when the list was written.
  for (const textlib::Encoding& from : textlib::Encodings()) {
    if (from.charset == target || !from.russian) continue;
    for (const PageKind kind :
         {PageKind::kHtml, PageKind::kCss, PageKind::kScript, PageKind::kPlain}) {
      const convert::Transcoded out = convert::Transcode(text, from.charset, target, kind);
      Note(record,
           "transcode " + std::string(from.name) + ' ' + std::to_string(int(kind)) + ' ' +
               std::to_string(int(out.failure)) + ' ' + std::to_string(out.references) + ' ' +
               std::to_string(unsigned(out.unwritable)),
           out.text);
    }
  }
  if (sample.bytes.find('\0') != std::string::npos) return record;
  for (int way = 0; way < 3; ++way) {
    convert::RunOptions settings;
    settings.target = target;
    settings.detect = way == 1;
    settings.by_declaration = way == 0;  // the bytes of a conversion as declared
    settings.letters_only = way == 2;
    convert::Document doc;
    doc.SetKind(convert::PageKindOf(sample.name));
    doc.Take(sample.bytes);
    const convert::RecodeResult result = convert::ConvertLoaded(sample.name, settings, doc);
    Note(record,
         "batch " + std::to_string(way) + ' ' + std::to_string(int(result.outcome)) + ' ' +
             std::to_string(int(result.reason)) + ' ' + std::to_string(result.references) + ' ' +
             std::to_string(unsigned(result.unwritable)) + ' ' + std::to_string(result.undeclared),
         doc.Text());
  }
  // The filter: pieces as short as they may be.
  convert::RunOptions settings;
  settings.target = target;
  convert::Document head;
  head.Load(sample.bytes);
  convert::PieceConverter pieces(settings, head.DetectCharset());
  std::string_view left = sample.bytes;
  std::string piece_out;
  while (!left.empty()) {
    // As the filter cuts them, each piece's metas found on the way.
    convert::MetaFinder metas;
    std::size_t end = convert::PieceEnd(left, 64, &metas);
    const bool last = end == std::string_view::npos;
    if (last) end = left.size();
    const convert::SkipReason reason =
        pieces.Convert(left.substr(0, end), piece_out, last ? nullptr : &metas);
    Note(record, "piece " + std::to_string(int(reason)),
         reason == convert::SkipReason::kNone ? piece_out : "");
    if (reason != convert::SkipReason::kNone) break;
    left.remove_prefix(end);
  }
  return record;
}

std::map<std::string, std::string> Fingerprints() {
  std::map<std::string, std::string> lines;
  for (const Sample& sample : Samples()) {
    for (const textlib::Encoding& target : textlib::Encodings()) {
      if (!target.russian) continue;
      lines[sample.name + ' ' + std::string(target.name)] =
          convert::ContentHash(Record(sample, target.charset));
    }
  }
  return lines;
}

TEST(SameBytes, EverySamplePageConvertsAsItDidWhenTheListWasWritten) {
  const std::map<std::string, std::string> now = Fingerprints();
  if (const char* out = std::getenv("TARVOLIN_WRITE_SAME_BYTES")) {
    std::ofstream list(out, std::ios::binary);
    for (const auto& [key, hash] : now) list << key << ' ' << hash << '\n';
    GTEST_SKIP() << "wrote " << now.size() << " fingerprints to " << out;
  }
  std::ifstream list(kList, std::ios::binary);
  ASSERT_TRUE(list) << kList;
  std::map<std::string, std::string> before;
  for (std::string line; std::getline(list, line);) {
    const std::size_t cut = line.rfind(' ');
    ASSERT_NE(cut, std::string::npos) << line;
    before[line.substr(0, cut)] = line.substr(cut + 1);
  }
  // Samples added since the list was written have no fingerprint yet; those
  // listed must all still be there and all still match.
  ASSERT_GT(before.size(), 1000u);
  std::size_t compared = 0;
  for (const auto& [key, hash] : before) {
    const auto found = now.find(key);
    ASSERT_NE(found, now.end()) << "sample gone: " << key;
    EXPECT_EQ(found->second, hash) << "converts otherwise now: " << key;
    ++compared;
  }
  EXPECT_EQ(compared, before.size());
}

}  // namespace
