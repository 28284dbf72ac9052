#include <windows.h>

#include "platform/whole_file.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

WholeFileText ReadWholeFile(const std::string& path) {
  WholeFileText result;
  const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    result.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return result;
  }
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) break;
    if (got == 0) {
      result.read = true;
      break;
    }
    result.text.append(buffer, got);
  }
  ::CloseHandle(file);
  if (!result.read) result.text.clear();
  return result;
}

bool ReplaceWholeFile(const std::string& path, const std::string& text) {
  const std::wstring temporary = WidePath(path + ".tmp-" + std::to_string(::GetCurrentProcessId()));
  ::DeleteFileW(temporary.c_str());  // left by an earlier crash of a process with the same id
  const HANDLE file =
      ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    DWORD put = 0;
    ok = ::WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &put, nullptr) &&
         put > 0;
    done += put;
  }
  ok = ok && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  ok = ok && ::MoveFileExW(temporary.c_str(), WidePath(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

}  // namespace quorvel
