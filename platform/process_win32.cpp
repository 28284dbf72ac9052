#include <windows.h>

#include "platform/process.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

// Windows has no signal for a file-size limit: a write beyond a quota fails as a full disk does.
void IgnoreFileSizeLimitSignal() {}

long ProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size) || size == 0) return "localhost";
  return WideToUtf8(std::wstring(name, size));
}

bool ProcessIsRunning(long process_id) {
  if (process_id <= 0) return false;
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace quorvel
