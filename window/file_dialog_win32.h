// The window's file dialogs on Windows: the system's common Open and Save As dialogs. A TFileDialog remembers
// the file last chosen in it and opens on that file the next time.
#pragma once

#include <windows.h>
// commdlg.h needs windows.h before it.
#include <commdlg.h>

#include <functional>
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
  // Shows the dialog the structure describes and fills in the choice (GetOpenFileNameW or GetSaveFileNameW);
  // tests replace it to answer the dialog.
  using Runner = std::function<BOOL(OPENFILENAMEW& dialog)>;

  TFileDialog(FileDialogKind kind, std::span<const FileFilter> filters) : kind_(kind), filters_(filters) {}

  // Shows the dialog, modal to `owner`, where DialogStartOf says for `box_path`, the path in the dialog's
  // box: on the file last chosen in it, or in the folder of the box's path. The system's default options
  // otherwise: the read-only check box hidden, the dialog resizable, a name of a file that does not exist
  // accepted (the open dialog), no question before an existing file is chosen (the save dialog), no title. A
  // name chosen in the save dialog without an extension gets the chosen filter's (WithFilterExtension). True
  // when the user confirmed a file, which FileName then holds (UTF-8); on a cancel nothing changes.
  bool Execute(HWND owner, const std::string& box_path = "");

  const std::string& FileName() const noexcept { return file_name_; }
  void SetRunner(Runner runner) { runner_ = std::move(runner); }

 private:
  FileDialogKind kind_;
  std::span<const FileFilter> filters_;
  std::string file_name_;
  Runner runner_;
};

}  // namespace quorvel
