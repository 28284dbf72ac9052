// quorvel.exe: the converter's window on Windows. No command-line options; the last paths converted are
// kept in quorvel.ini (see TForm1).
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <exception>

#include "platform/decimal_symbol.h"
#include "platform/fp.h"
#include "platform/process.h"
#include "window/Unit1_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  quorvel::fp::UseExtendedPrecision();
  quorvel::IgnoreFileSizeLimitSignal();
  const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  quorvel::ReadDecimalSymbol();
  try {
    quorvel::TForm1 form(instance);
    form.Show(show_command);
    MSG message = {};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Tab, Shift+Tab and the arrow keys move between the controls as in a dialog.
      if (form.Handle() != nullptr && ::IsDialogMessageW(form.Handle(), &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  } catch (const std::exception& error) {
    quorvel::ShowModalErrorBox(nullptr, quorvel::ApplicationTitle(quorvel::ExecutablePath()),
                               quorvel::ErrorBoxText(error, {}));
    return 1;
  }
}
