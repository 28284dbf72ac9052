// The running program as the window on Windows sees it: where its executable lies, the title it goes by, and
// the modal error box that shows what went wrong.
#pragma once

#include <windows.h>

#include <string>

namespace quorvel {

// The full path of the running executable (UTF-8).
std::string ExecutablePath();

// The title the program goes by: the executable's file name up to its first full stop (ExecutableStem), every
// character after the first in lower case as Windows maps case ("C:\Quorvel\QUORVEL.EXE" gives "Quorvel").
std::string ApplicationTitle(const std::string& executable_path);

// The error box: error icon, one OK button, `caption` and `text` (UTF-8), modal to `owner`; returns when the
// user has closed it.
void ShowModalErrorBox(HWND owner, const std::string& caption, const std::string& text);

}  // namespace quorvel
