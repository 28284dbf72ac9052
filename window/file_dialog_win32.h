// The window's file dialogs on Windows: the system's common Open and Save As dialogs. A TFileDialog remembers
// the file last chosen in it and opens on that file the next time.
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "window/window_steps.h"

namespace quorvel {

enum class FileDialogKind { Open, Save };

// The filter string of the common dialogs: each description and its pattern, every one ended by a null
// character, and one more at the end; the pattern "*" (every file) is Windows' "*.*".
std::wstring CommonDialogFilter(std::span<const FileFilter> filters);

class TFileDialog {
 public:
  TFileDialog(FileDialogKind kind, std::span<const FileFilter> filters) : kind_(kind), filters_(filters) {}

  // Shows the dialog, modal to `owner`, on the file last chosen in it, with the system's default options:
  // the read-only check box hidden, the dialog resizable, a name of a file that does not exist accepted (the
  // open dialog), no question before an existing file is chosen and no extension added (the save dialog), no
  // title and no folder of its own besides the initial file's. True when the user confirmed a file, which
  // FileName then holds (UTF-8); on a cancel nothing changes.
  bool Execute(HWND owner);

  const std::string& FileName() const noexcept { return file_name_; }

 private:
  FileDialogKind kind_;
  std::span<const FileFilter> filters_;
  std::string file_name_;
};

}  // namespace quorvel
