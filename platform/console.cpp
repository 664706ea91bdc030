/*
 * Turns SIGINT and SIGTERM into a store to the caller's atomic flag, reached through a file-level
 * pointer set before the handlers are installed.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

// Not owned: the flag must outlive the handlers.
std::atomic<bool>* interrupt_flag = nullptr;

void OnInterrupt(int) {
  if (interrupt_flag != nullptr) interrupt_flag->store(true);
}

}  // namespace

void IgnoreFileSizeSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

void CatchInterrupts(std::atomic<bool>& flag) {
  // A signal handler may touch only lock-free atomics; a lock could deadlock with the code it
  // interrupted.
  static_assert(std::atomic<bool>::is_always_lock_free);
  interrupt_flag = &flag;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
