/*
 * Makes a uniquely named folder with mkdtemp and deletes its whole tree on destruction, with
 * helpers beside it that move file contents in binary mode. Failures they detect are added as
 * non-fatal test failures, so the test goes on after them.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string() + "/") {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "tarvolin-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  // With an error_code, file-system errors do not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string MemoryBackedTempParent() {
  return ::access("/dev/shm", W_OK | X_OK) == 0
             ? "/dev/shm/"
             : std::filesystem::temp_directory_path().string() + "/";
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace testing_support
