#include "window/application_win32.h"

#include <vector>

#include "platform/wide_text_win32.h"
#include "window/window_steps.h"

namespace quorvel {

std::string ExecutablePath() {
  // The buffer grows until the whole path fits (a long path may be longer than the old limit of 260).
  for (DWORD size = MAX_PATH;; size *= 2) {
    std::vector<wchar_t> path(size);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return {};
    if (length < size) return WideToUtf8(std::wstring(path.data(), length));
  }
}

std::string ApplicationTitle(const std::string& executable_path) {
  std::wstring title = Utf8ToWide(ExecutableStem(executable_path));
  // The first character keeps its case.
  if (title.size() > 1) ::CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
  return WideToUtf8(title);
}

void ShowModalErrorBox(HWND owner, const std::string& caption, const std::string& text) {
  ::MessageBoxW(owner, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace quorvel
