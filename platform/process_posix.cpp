#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/process.h"

namespace quorvel {

void IgnoreFileSizeLimitSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

long ProcessId() {
  return static_cast<long>(::getpid());
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

bool ProcessIsRunning(long process_id) {
  if (process_id <= 0 || process_id > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(process_id), 0) == 0 || errno == EPERM;
}

}  // namespace quorvel
