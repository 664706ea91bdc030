// Starting an external program or opening a document in its default program,
// with the result numbers of the Windows launcher the program was written for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Results below kLaunched are failure codes.
inline constexpr int kLaunched = 32;
inline constexpr int kLaunchNotFound = 2;
inline constexpr int kLaunchAccessDenied = 5;
inline constexpr int kLaunchFailed = 0;

// The program and arguments a command line stands for, with no shell involved:
// "start X" opens the document X (everything after "start ", blanks included)
// with xdg-open; any other line is split at blanks. A document path that does
// not begin with "/" gains "./", so that xdg-open never takes it for an option
// or a URL.
std::vector<std::string> LaunchArguments(std::string_view command_line);

// Starts what the command line stands for and returns at once, without waiting
// for the program; it is reaped in the background, so no zombie is left.
// Returns kLaunched, or kLaunchNotFound when the document or the program is not
// there, kLaunchAccessDenied when either may not be used, kLaunchFailed for
// anything else. No length limit; never goes through a shell.
int Launch(std::string_view command_line);

// Told of a launch that failed at once: the command line and the failure code.
using LaunchFailed = std::function<void(const std::string& command_line, int code)>;

// Starts the command line without a shell ("start X" opens the document X in
// its default program) and returns at once, never waiting for the program.
// True when it started. A failure, when ShowError asks for it, is handed to
// failed. CmdShow, a window show state, has no meaning on this platform.
bool RunCommand(bool ShowError, const std::string& CmdLine, std::uint16_t CmdShow,
                const LaunchFailed& failed);

// Told when a program started by Launch ends with a failure status: the
// command line, the program run for it (xdg-open for a "start" line) and the
// status (128 + the signal's number when a signal ended it). Called on the
// thread that waits for the program, so it should only hand the news on.
using ExitWatcher =
    std::function<void(const std::string& command_line, const std::string& program, int status)>;
// Replaces the watcher (an empty one hears nothing); once it returns, the one
// replaced is no longer called.
void SetExitWatcher(ExitWatcher watcher);

}  // namespace platform
