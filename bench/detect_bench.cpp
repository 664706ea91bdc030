// The content detector over a file of sample records, each a line
// "KIND EXPECTED LENGTH" followed by LENGTH bytes and a line break
// (bench/detect_accuracy.py writes them).
//
//   detect_bench answers RECORDS         one line per record: "READING LETTERS"
//   detect_bench speed RECORDS [ROUNDS]  MB/s over the records of kind "page"
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "textlib/detect.h"

namespace {

struct Record {
  std::string kind, expected, bytes;
};

std::vector<Record> ReadRecords(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(2);
  }
  std::vector<Record> records;
  std::string header;
  while (std::getline(in, header)) {
    std::istringstream fields(header);
    Record r;
    std::size_t length = 0;
    if (!(fields >> r.kind >> r.expected >> length)) break;
    r.bytes.resize(length);
    in.read(r.bytes.data(), static_cast<std::streamsize>(length));
    in.ignore(1);
    records.push_back(std::move(r));
  }
  return records;
}

int Answers(const std::vector<Record>& records) {
  for (const Record& r : records) {
    const textlib::Detection d = textlib::DetectEncoding(r.bytes);
    std::printf("%.*s %zu\n", static_cast<int>(textlib::ReadingName(d.reading).size()),
                textlib::ReadingName(d.reading).data(), d.letters);
  }
  return 0;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int Speed(const std::vector<Record>& records, int rounds) {
  std::vector<const std::string*> pages;
  std::size_t bytes = 0;
  for (const Record& r : records) {
    if (r.kind != "page") continue;
    pages.push_back(&r.bytes);
    bytes += r.bytes.size();
  }
  // On a shared machine the wall clock also counts other programs' turns; the
  // processor time this process used is the detector's own cost.
  double best_wall = 1e30, best_cpu = 1e30;
  std::size_t checksum = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = CpuSeconds();
    for (const std::string* page : pages) checksum += textlib::DetectEncoding(*page).letters;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best_wall = std::min(best_wall, took.count());
    best_cpu = std::min(best_cpu, CpuSeconds() - cpu_start);
  }
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf(
      "%zu pages, %.1f MB, best of %d rounds: %.0f MB/s of processor time, %.0f MB/s of"
      " wall time (checksum %zu)\n",
      pages.size(), megabytes, rounds, megabytes / best_cpu, megabytes / best_wall, checksum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "answers") return Answers(ReadRecords(argv[2]));
  if (argc >= 3 && std::string(argv[1]) == "speed")
    return Speed(ReadRecords(argv[2]), argc > 3 ? std::atoi(argv[3]) : 7);
  std::fprintf(stderr, "usage: detect_bench answers|speed RECORDS [ROUNDS]\n");
  return 2;
}
