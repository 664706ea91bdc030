// A manifest is read a line at a time: opening the journal over a run whose
// manifest grew to hundreds of megabytes (here a line of 300 MB of zeros, a
// sparse file) costs a line's memory, not the file's, and the line is named
// as one that does not check.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/recode_child.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;

TEST(ManifestMemory, AHugeManifestIsReadInBoundedMemory) {
  ts::TempDir dir;
  ts::TempDir state;
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  ts::WriteFile(dir / "page.htm", "<meta charset=koi8-r>\n\xF0\xD2\xC9\n");
  ASSERT_EQ(ts::RunRecode(dir.path(), {"--to", "utf-8", "page.htm"}).status, 0);
  std::string manifest;
  for (const auto& run : std::filesystem::directory_iterator(state / "tarvolin/undo")) {
    manifest = run.path().string() + "/manifest";
  }
  ASSERT_FALSE(manifest.empty());
  const auto size = std::filesystem::file_size(manifest);
  std::filesystem::resize_file(manifest, size + (300u << 20));
  {
    std::FILE* file = std::fopen(manifest.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputc('\n', file);
    std::fclose(file);
  }

  const ts::RecodeEnd listed = ts::RunRecode(dir.path(), {"--undo"}, dir / "rss.txt");
  const long max_rss_kib = std::stol(ts::ReadFile(dir / "rss.txt"));
  std::printf("manifest of 300 MB: max RSS %ld KiB\n", max_rss_kib);
  EXPECT_LT(max_rss_kib, 100 * 1024);
  EXPECT_NE(listed.err.find(": does not check"), std::string::npos) << listed.err << listed.out;
  EXPECT_EQ(ts::ReadFile(dir / "page.htm"), "<meta charset=koi8-r>\n\xF0\xD2\xC9\n")
      << "the lines that check are still acted on";
}

}  // namespace
