// Reads arbitrary text as a settings file, writes one key and checks that the
// key reads back and that every other line of the file is still there.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/profile.h"

#include "fuzz/fuzz_check.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

// A name as the program uses them: letters and digits only, never empty.
std::string Name(FuzzedDataProvider& in) {
  std::string name;
  for (char c : in.ConsumeRandomLengthString(12)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  }
  return name.empty() ? "K" : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = Name(in);
  const std::string key = Name(in);
  std::string value = in.ConsumeRandomLengthString(3000);
  value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
  const std::string file = in.ConsumeRemainingBytesAsString();

  platform::Profile profile(file);
  const std::vector<std::string> before = Lines(profile.Text());
  profile.Write(section, key, value);
  const std::string written = profile.Text();
  const std::vector<std::string> after = Lines(written);

  // The value reads back, cut at its first line break and at the read limit.
  std::string expected = value.substr(0, value.find_first_of("\r\n"));
  const platform::Profile reread(written);
  const auto found = reread.Find(section, key);
  FUZZ_CHECK(found.has_value());
  FUZZ_CHECK(*found == expected.substr(0, platform::kProfileStringMax));

  // Every line but the one rewritten survives, in order: what differs between
  // the two files is one stretch, at most one line long before the write.
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  FUZZ_CHECK(head + tail + 1 >= before.size());
  FUZZ_CHECK(after.size() <= before.size() + 2);
  return 0;
}
