// The window on Windows' own controls, run under Wine on a virtual X server (`make test-windows`): its
// controls, places, fonts and tab order as designed, the conversion and its results, the check box and the
// settings file in %APPDATA%, the error boxes (through their seam), the application's title, the dialogs'
// filters and the decimal symbol that follows the regional settings; and, since it needs a display too,
// quorvel-cli.exe's progress line on a console.
#include <gtest/gtest.h>
#include <windows.h>
// commdlg.h and dlgs.h need windows.h before them.
#include <commdlg.h>
#include <dlgs.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/decimal_symbol.h"
#include "platform/wide_text_win32.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windows_child.h"
#include "window/Unit1_win32.h"
#include "window/file_dialog_win32.h"
#include "window/window_steps.h"

namespace quorvel {
namespace {

using testing::ReadFileText;
using testing::TempDir;
using testing::TestImage;
using testing::WriteFileText;
namespace fs = std::filesystem;

const std::string kFormula = "([out.bil] * 0.00390625) + -0.3203125";

std::string Text(HWND control) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(control, text, 1024);
  return WideToUtf8(text);
}

bool Shown(HWND control) {
  return (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Checked(HWND check_box) {
  return ::SendMessageW(check_box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

struct ErrorBox {
  std::string caption, text;
  bool busy_cursor;  // the busy cursor was up while the box was shown
};

// A window on a folder of its own, as if its executable were there, with %APPDATA% inside it too; its error
// boxes recorded instead of shown.
class Window {
 public:
  explicit Window(const TempDir& dir) {
    ::_putenv_s("APPDATA", (dir / "appdata").c_str());
    form_ = std::make_unique<TForm1>(::GetModuleHandleW(nullptr), dir.path() + "\\");
    form_->SetErrorBoxShower([this](const std::string& caption, const std::string& text) {
      boxes.push_back({caption, text, ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT)});
    });
    ::ShowWindow(form_->Handle(), SW_SHOWNOACTIVATE);
  }

  TForm1& form() { return *form_; }
  HWND Control(const std::string& name) {
    TForm1& f = *form_;
    const std::pair<const char*, HWND> controls[] = {
        {"Label1", f.Label1},   {"Label2", f.Label2},   {"Edit1", f.Edit1},     {"Edit2", f.Edit2},
        {"Button1", f.Button1}, {"Button2", f.Button2}, {"Button3", f.Button3}, {"Label3", f.Label3},
        {"Label6", f.Label6},   {"Edit3", f.Edit3},     {"Label4", f.Label4},   {"CheckBox1", f.CheckBox1},
    };
    for (const auto& [control_name, control] : controls) {
      if (name == control_name) return control;
    }
    ADD_FAILURE() << "no control " << name;
    return nullptr;
  }
  void Type(HWND edit, const std::string& text) { ::SetWindowTextW(edit, Utf8ToWide(text).c_str()); }
  // A click as the user's: the button tells the window.
  void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }

  std::vector<ErrorBox> boxes;

 private:
  std::unique_ptr<TForm1> form_;
};

std::string AppDataIni(const TempDir& dir) {
  return dir / "appdata/Quorvel/quorvel.ini";
}

void ExpectNoResults(TForm1& form) {
  EXPECT_FALSE(Shown(form.Label4) || Shown(form.Label6) || Shown(form.Edit3));
  EXPECT_EQ(Text(form.Label4) + Text(form.Label6) + Text(form.Edit3), "");
}

void ExpectResults(TForm1& form, const std::string& formula) {
  EXPECT_TRUE(Shown(form.Label4) && Shown(form.Label6) && Shown(form.Edit3));
  EXPECT_EQ(Text(form.Label6), "Image created succesfully!");
  EXPECT_EQ(
      Text(form.Label4),
      "The value range needs correction. Please use Spatial Analyst - Raster Calculator with the formula: ");
  EXPECT_EQ(Text(form.Edit3), formula);
}

TEST(Win32WindowTest, ControlsSitAtTheirDesignedPlacesWithTheirTextsAndFonts) {
  TempDir dir;
  Window window(dir);
  HWND form = window.form().Handle();
  EXPECT_EQ(Text(form), "Windisp image to BIL converter");
  RECT outer = {};
  ::GetWindowRect(form, &outer);
  EXPECT_EQ(outer.right - outer.left, 550);
  EXPECT_EQ(outer.bottom - outer.top, 258);
  RECT area = {};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_EQ(outer.left, area.left + (area.right - area.left - 550) / 2);
  EXPECT_EQ(outer.top, area.top + (area.bottom - area.top - 258) / 2);

  // Resizing the window moves no control.
  for (const SIZE size : {SIZE{550, 258}, SIZE{900, 700}, SIZE{300, 120}}) {
    ::SetWindowPos(form, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const ControlDesign& design : kControls) {
      SCOPED_TRACE(design.name);
      HWND control = window.Control(design.name);
      RECT place = {};
      ::GetWindowRect(control, &place);
      ::MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&place), 2);
      EXPECT_EQ(place.left, design.left);
      EXPECT_EQ(place.top, design.top);
      if (design.kind != ControlKind::kLabel) {
        EXPECT_EQ(place.right - place.left, design.width);
        EXPECT_EQ(place.bottom - place.top, design.height);
      } else if (design.text[0] != '\0' && std::string(design.name) != "Label3") {
        // A label takes the size of its text: about its designed size in the dialog face. (The designed
        // width of the credit line is that of another text.)
        EXPECT_NEAR(place.right - place.left, design.width, design.width / 5);
        EXPECT_NEAR(place.bottom - place.top, design.height, 2);
      }
      EXPECT_EQ(Text(control), design.text);

      LOGFONTW font = {};
      ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
      EXPECT_EQ(font.lfHeight, -11);
      EXPECT_EQ(font.lfWeight, std::string(design.name) == "Label6" ? FW_BOLD : FW_NORMAL);
    }
  }
  EXPECT_FALSE(Text(window.form().Label3).empty());
  EXPECT_EQ(::GetWindowLongW(window.form().Edit3, GWL_STYLE) & ES_READONLY, 0);
}

// The focus chain as Tab walks it: the result box only once it is shown.
TEST(Win32WindowTest, TabWalksTheControlsInTheirOrder) {
  TempDir dir;
  TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
  Window window(dir);
  const auto walk = [&window] {
    std::vector<std::string> names;
    HWND form = window.form().Handle(), control = window.form().Edit1;
    do {
      for (const ControlDesign& design : kControls) {
        if (window.Control(design.name) == control) names.push_back(design.name);
      }
      control = ::GetNextDlgTabItem(form, control, FALSE);
    } while (control != window.form().Edit1 && names.size() < 20);
    return names;
  };
  EXPECT_EQ(walk(),
            (std::vector<std::string>{"Edit1", "Edit2", "Button1", "Button2", "Button3", "CheckBox1"}));
  window.Type(window.form().Edit1, dir / "in.img");
  window.Type(window.form().Edit2, dir / "out.BIL");
  window.Click(window.form().Button3);
  EXPECT_EQ(walk(), (std::vector<std::string>{"Edit1", "Edit2", "Button1", "Button2", "Button3", "CheckBox1",
                                              "Edit3"}));
}

TEST(Win32WindowTest, AConversionShowsTheFormulaAndStoresThePathsInAppData) {
  TempDir dir;
  TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
  {
    Window window(dir);
    TForm1& form = window.form();
    EXPECT_EQ(Text(form.Edit1), "");
    ExpectNoResults(form);
    EXPECT_TRUE(Checked(form.CheckBox1));
    EXPECT_FALSE(fs::exists(dir / "appdata"));  // nothing written before a conversion

    window.Type(form.Edit1, dir / "in.img");
    window.Type(form.Edit2, dir / "out.BIL");
    window.Click(form.Button3);
    EXPECT_TRUE(window.boxes.empty());
    ExpectResults(form, kFormula);
    EXPECT_TRUE(fs::exists(dir / "out.prj"));  // the standard form
    EXPECT_EQ(ReadFileText(AppDataIni(dir)),
              "[files]\ninput=" + (dir / "in.img") + "\noutput=" + (dir / "out.BIL") + "\n");
    EXPECT_FALSE(fs::exists(dir / "quorvel.ini"));

    // Unticked, the legacy form; the choice is remembered at once.
    window.Click(form.CheckBox1);
    EXPECT_FALSE(Checked(form.CheckBox1));
    window.Type(form.Edit2, dir / "legacy.BIL");
    window.Click(form.Button3);
    ExpectResults(form, "([legacy.bil] * 0.00390625) + -0.3203125");
    EXPECT_TRUE(
        ReadFileText(dir / "legacy.hdr").ends_with("XDIM          0.3750\r\nYDIM          0.3333\r\n"));
    EXPECT_FALSE(fs::exists(dir / "legacy.prj"));
  }
  Window next(dir);
  EXPECT_EQ(Text(next.form().Edit1), dir / "in.img");
  EXPECT_EQ(Text(next.form().Edit2), dir / "legacy.BIL");
  EXPECT_FALSE(Checked(next.form().CheckBox1));
}

// A quorvel.ini beside the program (a portable install) is the one read and written.
TEST(Win32WindowTest, APortableSettingsFileBesideTheProgramCounts) {
  TempDir dir;
  TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
  WriteFileText(dir / "quorvel.ini", "[files]\ninput=C:\\earlier.img\n[options]\ngeoreference=0\n");
  Window window(dir);
  EXPECT_EQ(Text(window.form().Edit1), "C:\\earlier.img");
  EXPECT_FALSE(Checked(window.form().CheckBox1));
  window.Type(window.form().Edit1, dir / "in.img");
  window.Type(window.form().Edit2, dir / "out.BIL");
  window.Click(window.form().Button3);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(ReadFileText(dir / "quorvel.ini"), "[files]\ninput=" + (dir / "in.img") + "\noutput=" +
                                                   (dir / "out.BIL") + "\n[options]\ngeoreference=0\n");
  EXPECT_FALSE(fs::exists(dir / "appdata"));
}

TEST(Win32WindowTest, ErrorBoxesCarryTheTitleAndTheFileAndClearTheResults) {
  TempDir dir;
  TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
  TestImage invalid = TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L);
  invalid.kind = 2;  // no such kind
  invalid.WriteTo(dir / "invalid.img");
  Window window(dir);
  TForm1& form = window.form();
  window.Type(form.Edit1, dir / "in.img");
  window.Type(form.Edit2, dir / "out.BIL");
  window.Click(form.Button3);
  ExpectResults(form, kFormula);

  const std::string title = ApplicationTitle(ExecutablePath());
  window.Type(form.Edit1, dir / "missing.img");
  window.Click(form.Button3);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].caption, title);
  // The system's text, and the file with Windows' own reason on a second line; the cursor is back first.
  EXPECT_TRUE(window.boxes[0].text.starts_with("File not found.\n" + (dir / "missing.img") + ": "))
      << window.boxes[0].text;
  EXPECT_GT(window.boxes[0].text.size(), ("File not found.\n" + (dir / "missing.img") + ": ").size());
  EXPECT_FALSE(window.boxes[0].busy_cursor);
  ExpectNoResults(form);

  // The component's own message, as it is, under the busy cursor.
  window.Type(form.Edit1, dir / "invalid.img");
  window.Click(form.Button3);
  ASSERT_EQ(window.boxes.size(), 2u);
  EXPECT_EQ(window.boxes[1].caption, title);
  EXPECT_EQ(window.boxes[1].text, "No valid image attached");
  EXPECT_TRUE(window.boxes[1].busy_cursor);
  ExpectNoResults(form);
}

TEST(Win32WindowTest, TheApplicationTitleLowersAllButTheFirstCharacter) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\Program Files\\Quorvel\\QUORVEL.EXE", "Quorvel"},
      {"D:/a.b/Quorvel-CLI.exe", "Quorvel-cli"},
      {"C:\\x\\my.Tool.v2.exe", "my"},
      // Beyond ASCII: "ÉCOLE" gives "École".
      {"\\\\server\\share\\\xc3\x89"
       "COLE.EXE",
       "\xc3\x89"
       "cole"},
      {"quorvel.exe", "quorvel"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
  EXPECT_TRUE(ExecutablePath().ends_with(".exe")) << ExecutablePath();
  EXPECT_EQ(FolderOf("C:\\Quorvel\\quorvel.exe"), "C:\\Quorvel");
}

TEST(Win32WindowTest, TheDialogsFiltersInTheCommonDialogsForm) {
  // Null characters inside: the whole literal but its own closing one.
  const auto all = []<std::size_t N>(const wchar_t(&text)[N]) { return std::wstring(text, N - 1); };
  EXPECT_EQ(CommonDialogFilter(kOpenFilters), all(L"Windisp images\0*.*\0\0"));
  EXPECT_EQ(CommonDialogFilter(kSaveFilters), all(L"BIL files\0*.BIL\0GeoTIFF\0*.tif\0\0"));
}

// A user's answer to a common dialog, given by its hook once the dialog is up: the filter to choose (counted
// from 1; 0 keeps the first), the name to type; and the folder the dialog opened in.
struct DialogAnswer {
  int filter = 0;
  std::wstring name;
  std::wstring folder_seen;
};

UINT_PTR CALLBACK AnswerTheDialog(HWND hook, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto* dialog = reinterpret_cast<const OPENFILENAMEW*>(lparam);
    ::SetWindowLongPtrW(hook, GWLP_USERDATA, dialog->lCustData);
    return 0;
  }
  if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lparam)->code != CDN_INITDONE) return 0;
  auto* answer = reinterpret_cast<DialogAnswer*>(::GetWindowLongPtrW(hook, GWLP_USERDATA));
  HWND dialog = ::GetParent(hook);
  wchar_t folder[MAX_PATH] = {};
  ::SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
  answer->folder_seen = folder;
  if (answer->filter > 0) {  // as a click in the list of file types
    HWND types = ::GetDlgItem(dialog, cmb1);
    ::SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(answer->filter - 1), 0);
    for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK})
      ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, notification), reinterpret_cast<LPARAM>(types));
  }
  for (const int name_box : {edt1, cmb13})  // Wine's name box, and Windows' own
    ::SendMessageW(dialog, CDM_SETCONTROLTEXT, name_box, reinterpret_cast<LPARAM>(answer->name.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  return 0;
}

// A path as Windows gives it back, to compare: "\" for "/", in lower case.
std::string Normal(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

// Windows' own Save As and Open dialogs, answered by their hook as a user would: each opens in the folder of
// the path in its box, and a name typed without an extension into the Save As dialog gets the chosen
// filter's, so that choosing "GeoTIFF" writes a GeoTIFF.
TEST(Win32WindowTest, TheDialogsOpenInTheBoxsFolderAndAddTheFiltersExtension) {
  TempDir dir;
  fs::create_directories(dir / "maps");
  fs::create_directories(dir / "in");
  const struct {
    const char* what;
    bool save;
    std::string box;
    int filter;
    std::wstring typed;
    std::string folder, result;
  } rows[] = {
      {"GeoTIFF chosen, a name without an extension", true, dir / "maps/earlier.BIL", 2, L"chosen",
       dir / "maps", dir / "maps/chosen.tif"},
      {"BIL files kept, a name without an extension", true, dir / "maps/earlier.BIL", 0, L"chosen",
       dir / "maps", dir / "maps/chosen.BIL"},
      {"a name with an extension of its own keeps it", true, dir / "maps/earlier.BIL", 2, L"chosen.bil",
       dir / "maps", dir / "maps/chosen.bil"},
      {"the open dialog adds nothing", false, dir / "in/earlier.img", 0, L"picked", dir / "in",
       dir / "in/picked"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Window window(dir);
    TForm1& form = window.form();
    HWND edit = row.save ? form.Edit2 : form.Edit1;
    window.Type(edit, row.box);
    DialogAnswer answer{row.filter, row.typed, L""};
    TFileDialog& dialog = row.save ? form.SaveDialog1 : form.OpenDialog1;
    dialog.SetRunner([&answer, save = row.save](OPENFILENAMEW& d) {
      d.Flags |= OFN_ENABLEHOOK;
      d.lpfnHook = AnswerTheDialog;
      d.lCustData = reinterpret_cast<LPARAM>(&answer);
      return save ? ::GetSaveFileNameW(&d) : ::GetOpenFileNameW(&d);
    });
    window.Click(row.save ? form.Button2 : form.Button1);
    EXPECT_EQ(Normal(WideToUtf8(answer.folder_seen)), Normal(row.folder));
    EXPECT_EQ(Normal(Text(edit)), Normal(row.result));
  }
}

// The regional settings' change, as Windows announces it to every top-level window, reads the decimal symbol
// again; other settings' changes do not.
TEST(Win32WindowTest, AChangeOfTheRegionalSettingsReadsTheDecimalSymbolAgain) {
  TempDir dir;
  Window window(dir);
  ReadDecimalSymbol();
  const std::string regional = DecimalSymbol();
  SetDecimalSymbol("#");
  ::SendMessageW(window.form().Handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));
  EXPECT_EQ(DecimalSymbol(), "#");
  ::SendMessageW(window.form().Handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
  EXPECT_EQ(DecimalSymbol(), regional);
}

// The progress line on a console shows no escape code as text ("[K", which a console without virtual
// terminal processing shows, and Wine's even with it) and is cleared before each line and at the end; the
// console's mode is as it was. A console of its own needs a display, which this suite has (a virtual X
// server).
TEST(Win32ConsoleTest, QuorvelCliShowsItsProgressLineWithoutEscapeCodes) {
  TempDir dir;
  for (const char* name : {"a.img", "b.img", "c.img"})
    testing::TestImage::Geographic(300, 400, 45, 20, 0.1L).WriteTo(dir / name);
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
  SECURITY_ATTRIBUTES inherit = testing::Inheritable();
  testing::InheritedHandle console;
  console.handle = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console.handle, INVALID_HANDLE_VALUE);
  DWORD mode_before = 0;
  ASSERT_TRUE(::GetConsoleMode(console.handle, &mode_before)) << ::GetLastError();
  const std::wstring command_line = L"\"" + testing::CliProgram() + L"\" convert --jobs 1 --out-dir \"" +
                                    Utf8ToWide(dir / "out") + L"\" \"" + Utf8ToWide(dir / "a.img") +
                                    L"\" \"" + Utf8ToWide(dir / "b.img") + L"\" \"" +
                                    Utf8ToWide(dir / "c.img") + L"\"";
  {
    testing::Child child(command_line, 0, nullptr, console.handle);
    EXPECT_EQ(child.Status(), 0);
  }
  DWORD mode_after = 0;
  ASSERT_TRUE(::GetConsoleMode(console.handle, &mode_after));
  EXPECT_EQ(mode_after, mode_before);
  CONSOLE_SCREEN_BUFFER_INFO buffer = {};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console.handle, &buffer));
  std::wstring screen(static_cast<std::size_t>(buffer.dwSize.X) * buffer.dwSize.Y, L' ');
  DWORD read = 0;
  ASSERT_TRUE(::ReadConsoleOutputCharacterW(console.handle, screen.data(), static_cast<DWORD>(screen.size()),
                                            COORD{0, 0}, &read));
  screen.resize(read);
  EXPECT_NE(screen.find(L"3 converted, 0 failed, 0 skipped"), std::wstring::npos) << WideToUtf8(screen);
  EXPECT_EQ(screen.find(L"[K"), std::wstring::npos) << WideToUtf8(screen);
  EXPECT_EQ(screen.find(L"image 2 of 3"), std::wstring::npos) << "the progress line was not cleared";
  ::FreeConsole();
}

}  // namespace
}  // namespace quorvel
