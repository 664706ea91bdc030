// The memory floor: the seconds one memcpy of a file's bytes takes from one
// buffer to another, both touched before, the best of a few rounds. No filter
// that writes every byte anew can go faster.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: memcpy_floor FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string from((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::string to(from.size(), '\0');
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  // What was copied is read, so that the copy cannot be left out.
  std::printf("%.6f %d\n", best, static_cast<int>(to[to.size() / 2]));
  return 0;
}
