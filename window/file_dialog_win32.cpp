#include "window/file_dialog_win32.h"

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

bool TFileDialog::Execute(HWND owner, const std::string& box_path) {
  const std::wstring filter = CommonDialogFilter(filters_);
  const DialogStart start = DialogStartOf(box_path, file_name_);
  // Room for the longest path Windows takes.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring initial = Utf8ToWide(start.file), folder = Utf8ToWide(start.folder);
  if (initial.size() < file.size()) std::copy(initial.begin(), initial.end(), file.begin());

  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  if (!folder.empty()) dialog.lpstrInitialDir = folder.c_str();
  // Relative paths typed into the boxes keep meaning the program's own current folder.
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  const bool save = kind_ == FileDialogKind::Save;
  const BOOL confirmed = runner_ ? runner_(dialog)
                         : save  ? ::GetSaveFileNameW(&dialog)
                                 : ::GetOpenFileNameW(&dialog);
  if (!confirmed) return false;
  std::string chosen = WideToUtf8(std::wstring(file.data()));
  // The filter the user chose (counted from 1) gives its extension to a name typed without one.
  if (save && dialog.nFilterIndex >= 1 && dialog.nFilterIndex <= filters_.size())
    chosen = WithFilterExtension(chosen, filters_[dialog.nFilterIndex - 1].pattern);
  file_name_ = chosen;
  return true;
}

}  // namespace quorvel
