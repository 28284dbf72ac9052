// The modal error box. Library code shows its messages through one process-wide hook: by default the text
// goes to standard error; the window installs a real box, tests install a recorder.
#pragma once

#include <functional>
#include <string>

namespace quorvel {

using ErrorBoxHook = std::function<void(const std::string& text)>;

// Shows `text` in a modal error box (error icon, one OK button) and returns when the user has closed it.
void ShowErrorBox(const std::string& text);

// Installs the hook that shows error boxes and returns the one it replaces; an empty hook restores the
// default.
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

// The text an error box shows for an error that ended a command: the message with a full stop appended unless
// it already ends in one.
std::string WithFullStop(const std::string& message);

}  // namespace quorvel
