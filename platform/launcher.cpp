#include "platform/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace platform {
namespace {

constexpr std::string_view kStart = "start";
constexpr std::string_view kOpener = "xdg-open";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The document of a "start" line ("start" in any case, alone or followed by a
// blank, as the Windows shell takes it), or nothing for any other line.
std::optional<std::string> StartDocument(std::string_view line) {
  if (line.size() < kStart.size()) return std::nullopt;
  for (std::size_t i = 0; i < kStart.size(); ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != kStart[i]) return std::nullopt;
  }
  if (line.size() == kStart.size()) return std::string();
  if (line[kStart.size()] != ' ') return std::nullopt;
  return std::string(line.substr(kStart.size() + 1));
}

int CodeFor(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kLaunchNotFound;
    case EACCES:
    case EPERM:
      return kLaunchAccessDenied;
    default:
      return kLaunchFailed;
  }
}

// xdg-open reports a missing document only after it has been started; the
// check here gives the failure to the caller instead.
int CheckDocument(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return CodeFor(errno);
  if (!S_ISREG(st.st_mode)) return kLaunchNotFound;
  if (::access(path.c_str(), R_OK) != 0) return CodeFor(errno);
  return kLaunched;
}

std::mutex exit_watcher_mutex;
ExitWatcher exit_watcher;

int FailureStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 0;
}

// A thread per running program waits for it, so that it leaves no zombie and
// the window never blocks; the process-wide SIGCHLD disposition stays as it is.
// An opener that starts nothing ("no method available") says so only by its
// exit status, which goes to the watcher.
void ReapInBackground(pid_t pid, std::string command_line, std::string program) {
  try {
    std::thread([pid, command_line = std::move(command_line), program = std::move(program)] {
      int wait_status = 0;
      while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) return;
      }
      const int status = FailureStatus(wait_status);
      if (status == 0) return;
      const std::lock_guard lock(exit_watcher_mutex);
      if (exit_watcher) exit_watcher(command_line, program, status);
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread to spare the child stays a zombie until the program ends.
  }
}

class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attr_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    // Its own session: a Ctrl+C meant for the window's terminal spares the browser.
    flags |= POSIX_SPAWN_SETSID;
#endif
    ::posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const {
    return &actions_;
  }
  const posix_spawnattr_t* attr() const {
    return &attr_;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

int Spawn(std::string_view command_line, const std::vector<std::string>& args) {
  if (args.empty()) return kLaunchNotFound;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const SpawnSettings settings;
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, argv[0], settings.actions(), settings.attr(), argv.data(), environ);
  if (error != 0) return CodeFor(error);
  ReapInBackground(pid, std::string(command_line), args.front());
  return kLaunched;
}

}  // namespace

std::vector<std::string> LaunchArguments(std::string_view command_line) {
  if (auto document = StartDocument(command_line)) {
    if (!document->empty() && document->front() != '/') document->insert(0, "./");
    return {std::string(kOpener), std::move(*document)};
  }
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < command_line.size()) {
    while (i < command_line.size() && IsBlank(command_line[i])) ++i;
    const std::size_t begin = i;
    while (i < command_line.size() && !IsBlank(command_line[i])) ++i;
    if (i > begin) args.emplace_back(command_line.substr(begin, i - begin));
  }
  return args;
}

int Launch(std::string_view command_line) {
  if (const auto document = StartDocument(command_line)) {
    if (const int checked = CheckDocument(*document); checked != kLaunched) return checked;
  }
  return Spawn(command_line, LaunchArguments(command_line));
}

void SetExitWatcher(ExitWatcher watcher) {
  const std::lock_guard lock(exit_watcher_mutex);
  exit_watcher = std::move(watcher);
}

bool RunCommand(bool ShowError, const std::string& CmdLine, std::uint16_t CmdShow,
                const LaunchFailed& failed) {
  static_cast<void>(CmdShow);  // the desktop decides how the program's window shows
  const int code = Launch(CmdLine);
  if (code >= kLaunched) return true;
  if (ShowError && failed) failed(CmdLine, code);
  return false;
}

}  // namespace platform
