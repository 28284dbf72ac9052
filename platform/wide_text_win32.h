// Text at the boundary of the Windows API: the program holds UTF-8, the system's "W" functions take UTF-16.
// Used by the Windows files of platform/ and of window/ only.
#pragma once

#include <string>

namespace quorvel {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// A path for the system's file functions: UTF-16, "/" turned into "\", and a full path longer than the old
// limit of 260 characters given the "\\?\" prefix that lifts it.
std::wstring WidePath(const std::string& path);

// The system's text for a code of GetLastError, without the closing line break.
std::string WindowsErrorText(unsigned long code);

}  // namespace quorvel
