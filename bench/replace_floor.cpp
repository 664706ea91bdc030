// The safe-replacement floor: reads every file under a folder and replaces it
// through a temporary file and a rename, converting nothing, one file after
// another. No program that replaces files safely can do less. With --sync
// each new file is flushed to disk before its rename, and each folder once
// after its last: the floor for a run that keeps pages durable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

int main(int argc, char* argv[]) {
  const bool sync = argc == 3 && std::string(argv[1]) == "--sync";
  if (argc != 2 && !sync) {
    std::fprintf(stderr, "usage: replace_floor [--sync] FOLDER\n");
    return 2;
  }
  const char* const root = argv[argc - 1];
  std::set<std::string> folders;
  std::string bytes;
  int failures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const int in = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
      ++failures;
      continue;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    const bool read_all = ::read(in, bytes.data(), bytes.size()) == st.st_size;
    ::close(in);
    std::string temp = entry.path().parent_path().string() + "/.~floor-XXXXXX";
    const int out = ::mkstemp(temp.data());
    const bool written = out >= 0 && read_all &&
                         ::write(out, bytes.data(), bytes.size()) == st.st_size &&
                         ::fchmod(out, st.st_mode & 07777) == 0 && (!sync || ::fsync(out) == 0);
    if (out >= 0) ::close(out);
    if (sync) folders.insert(entry.path().parent_path().string());
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
      ::unlink(temp.c_str());
      ++failures;
    }
  }
  for (const std::string& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0) ++failures;
    if (fd >= 0) ::close(fd);
  }
  return failures == 0 ? 0 : 1;
}
