#include "window/file_dialog_win32.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/wide_text_win32.h"

namespace quorvel {

std::wstring CommonDialogFilter(std::span<const FileFilter> filters) {
  std::wstring text;
  for (const FileFilter& filter : filters) {
    text += Utf8ToWide(filter.description);
    text += L'\0';
    text += std::strcmp(filter.pattern, "*") == 0 ? std::wstring(L"*.*") : Utf8ToWide(filter.pattern);
    text += L'\0';
  }
  text += L'\0';
  return text;
}

bool TFileDialog::Execute(HWND owner) {
  const std::wstring filter = CommonDialogFilter(filters_);
  // Room for the longest path Windows takes.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring initial = Utf8ToWide(file_name_);
  if (initial.size() < file.size()) std::copy(initial.begin(), initial.end(), file.begin());

  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // Relative paths typed into the boxes keep meaning the program's own current folder.
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  const BOOL confirmed =
      kind_ == FileDialogKind::Save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
  if (!confirmed) return false;
  file_name_ = WideToUtf8(std::wstring(file.data()));
  return true;
}

}  // namespace quorvel
