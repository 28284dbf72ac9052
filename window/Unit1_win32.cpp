#include "window/Unit1_win32.h"

#include <cstring>
#include <cwchar>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "convert/IdaImg.h"
#include "platform/decimal_symbol.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
// Control identifiers: 100 + the control's index in kControls, clear of IDOK and IDCANCEL, which the
// dialog keys (Enter, Escape) send.
constexpr int kFirstControlId = 100;

std::string Text(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), length + 1)));
  return WideToUtf8(text);
}

void SetText(HWND control, const std::string& text) {
  ::SetWindowTextW(control, Utf8ToWide(text).c_str());
}

// A label takes the size of its text in its font.
void SizeToText(HWND label) {
  const std::wstring text = Utf8ToWide(Text(label));
  HDC context = ::GetDC(label);
  const HGDIOBJ previous =
      ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE size = {};
  ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(context, previous);
  ::ReleaseDC(label, context);
  ::SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT MakeFont(int weight) {
  // The dialog face of Windows (Microsoft Sans Serif or Tahoma, as the system maps it) at the window's
  // 8 points.
  return ::CreateFontW(-kFontPixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"MS Shell Dlg");
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  // The icon resource 1 (window/quorvel_win32.rc), at the sizes of the title bar and the task bar.
  window_class.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXICON),
                                                       ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  window_class.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                         ::GetSystemMetrics(SM_CXSMICON),
                                                         ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("Cannot register the window class: " + WindowsErrorText(::GetLastError()));
  }
}

// Shows the busy cursor over the window for its lifetime: the normal cursor comes back on every path out of
// a conversion.
class BusyCursor {
 public:
  explicit BusyCursor(bool& busy) : busy_(busy), previous_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {
    busy_ = true;
  }
  ~BusyCursor() {
    busy_ = false;
    ::SetCursor(previous_);
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool& busy_;
  HCURSOR previous_;
};

}  // namespace

TForm1::TForm1(HINSTANCE instance, std::string executable_folder)
    : TComponent(nullptr),
      IdaImg1(TComponent::CreateOwned<TIdaImg>(*this)),
      font_(MakeFont(FW_NORMAL)),
      bold_font_(MakeFont(FW_BOLD)),
      executable_folder_(std::move(executable_folder)) {
  RegisterWindowClass(instance, WindowProcedure);
  // The designed outer size, in the middle of the screen's work area.
  RECT area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const int left = area.left + (area.right - area.left - kFormWidth) / 2;
  const int top = area.top + (area.bottom - area.top - kFormHeight) / 2;
  ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Utf8ToWide(kFormCaption).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top, kFormWidth, kFormHeight, nullptr,
                    nullptr, instance, this);
  if (handle_ == nullptr) {
    throw std::runtime_error("Cannot create the window: " + WindowsErrorText(::GetLastError()));
  }
  CreateControls(instance);
  previous_error_box_hook_ = SetErrorBoxHook([this](const std::string& text) { ShowErrorBox(text); });
  FormCreate(handle_);
}

TForm1::~TForm1() {
  FormDestroy(handle_);
  if (handle_ != nullptr) ::DestroyWindow(handle_);
  SetErrorBoxHook(std::move(previous_error_box_hook_));
}

void TForm1::CreateControls(HINSTANCE instance) {
  struct Field {
    const char* name;
    HWND* control;
  };
  const Field fields[] = {
      {"Label1", &Label1},   {"Label2", &Label2},   {"Edit1", &Edit1},     {"Edit2", &Edit2},
      {"Button1", &Button1}, {"Button2", &Button2}, {"Button3", &Button3}, {"Label3", &Label3},
      {"Label6", &Label6},   {"Edit3", &Edit3},     {"Label4", &Label4},   {"CheckBox1", &CheckBox1},
  };
  // Tab walks the controls in the order they are made: first those of the tab order, then the labels.
  std::vector<const char*> order(std::begin(kTabOrder), std::end(kTabOrder));
  for (const ControlDesign& design : kControls) {
    if (design.kind == ControlKind::kLabel) order.push_back(design.name);
  }
  for (const char* name : order) {
    const ControlDesign& design = DesignOf(name);
    const wchar_t* window_class = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE, extended_style = 0;
    switch (design.kind) {
      case ControlKind::kLabel: style |= SS_LEFT | SS_NOPREFIX; break;
      case ControlKind::kEdit:
        window_class = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        extended_style = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kButton:
        window_class = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case ControlKind::kCheckBox:
        window_class = L"BUTTON";
        style |= WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
    }
    const auto id = kFirstControlId + (&design - std::begin(kControls));
    HWND control = ::CreateWindowExW(extended_style, window_class, Utf8ToWide(design.text).c_str(), style,
                                     design.left, design.top, design.width, design.height, handle_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control == nullptr) {
      throw std::runtime_error("Cannot create the window's controls: " + WindowsErrorText(::GetLastError()));
    }
    for (const Field& field : fields) {
      if (std::strcmp(field.name, name) == 0) *field.control = control;
    }
    const bool bold = std::strcmp(name, "Label6") == 0;
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(bold ? bold_font_.handle : font_.handle),
                   FALSE);
    if (design.kind == ControlKind::kLabel && design.text[0] != '\0') SizeToText(control);
  }
  focus_ = Edit1;
}

void TForm1::Show(int show_command) {
  ::ShowWindow(handle_, show_command);
  ::UpdateWindow(handle_);
  ::SetFocus(focus_);
}

void TForm1::FormCreate(HWND) {
  Settings = std::make_unique<TIniFile>(WindowSettingsPath(executable_folder_));
  const StoredChoices stored = ReadStoredChoices(*Settings);
  SetText(Edit1, stored.input);
  SetText(Edit2, stored.output);
  ::SendMessageW(CheckBox1, BM_SETCHECK, stored.georeference ? BST_CHECKED : BST_UNCHECKED, 0);
  ClearResults();
}

void TForm1::ClearResults() {
  ::ShowWindow(Label4, SW_HIDE);
  ::ShowWindow(Label6, SW_HIDE);
  ::ShowWindow(Edit3, SW_HIDE);
  SetText(Label4, "");
  SetText(Label6, "");
  SetText(Edit3, "");
}

void TForm1::ShowResults(const std::string& formula) {
  ::ShowWindow(Label4, SW_SHOW);
  ::ShowWindow(Label6, SW_SHOW);
  ::ShowWindow(Edit3, SW_SHOW);
  SetText(Label6, kSuccessText);
  SetText(Label4, kInstructionText);
  SizeToText(Label6);
  SizeToText(Label4);
  SetText(Edit3, formula);
}

void TForm1::FormDestroy(HWND) {
  Settings.reset();
}

void TForm1::Button1Click(HWND) {
  if (OpenDialog1.Execute(handle_, Text(Edit1))) SetText(Edit1, OpenDialog1.FileName());
}

void TForm1::Button2Click(HWND) {
  if (SaveDialog1.Execute(handle_, Text(Edit2))) SetText(Edit2, SaveDialog1.FileName());
}

void TForm1::CheckBox1Click(HWND) {
  StoreGeoreference(*Settings, ::SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void TForm1::Button3Click(HWND) {
  const BusyCursor busy(busy_);
  // A conversion that fails must not leave an earlier one's success and formula on screen.
  ClearResults();
  RunConversion(*Settings, Text(Edit1), Text(Edit2),
                ::SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED, IdaImg1,
                [this](const std::string& formula) { ShowResults(formula); });
}

void TForm1::Run(void (TForm1::*handler)(HWND), HWND sender) {
  // The image a conversion was started on, for its errors that name no file of their own.
  const std::string image = handler == &TForm1::Button3Click ? Text(Edit1) : std::string();
  try {
    (this->*handler)(sender);
  } catch (const std::exception& error) {
    ShowErrorBox(ErrorBoxText(error, image));
  }
}

void TForm1::ShowErrorBox(const std::string& text) {
  show_error_box_(ApplicationTitle(ExecutablePath()), text);
}

LRESULT CALLBACK TForm1::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->handle_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = form->HandleMessage(message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->handle_ = nullptr;
  }
  return result;
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED && lparam != 0) {
        const auto sender = reinterpret_cast<HWND>(lparam);
        if (sender == Button1) Run(&TForm1::Button1Click, sender);
        if (sender == Button2) Run(&TForm1::Button2Click, sender);
        if (sender == Button3) Run(&TForm1::Button3Click, sender);
        if (sender == CheckBox1) Run(&TForm1::CheckBox1Click, sender);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (busy_) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_SETTINGCHANGE:
      // The user changed the regional settings: numbers from now on use the new decimal symbol.
      if (lparam != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"intl") == 0) {
        ReadDecimalSymbol();
      }
      break;
    case WM_ACTIVATE:
      // The focus leaves with the window and comes back to the control that had it.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(handle_, focus)) focus_ = focus;
      } else if (focus_ != nullptr) {
        ::SetFocus(focus_);
        return 0;
      }
      break;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: break;
  }
  return ::DefWindowProcW(handle_, message, wparam, lparam);
}

}  // namespace quorvel
