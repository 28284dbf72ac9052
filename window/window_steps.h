// The window's steps that are the same on every system: its texts and captions, where its controls sit, what
// its settings file keeps, the conversion that "Convert" starts and the text of its error boxes. The window
// on Qt (Unit1.cpp) and the one on Windows' own controls (Unit1_win32.cpp) differ only in their widgets.
#pragma once

#include <exception>
#include <functional>
#include <span>
#include <string>

#include "convert/output_forms.h"
#include "platform/ini_file.h"

namespace quorvel {

class TIdaImg;

// The window's caption, and its outer size, frame included, at 96 dpi.
inline constexpr char kFormCaption[] = "Windisp image to BIL converter";
inline constexpr int kFormWidth = 550;
inline constexpr int kFormHeight = 258;
// The height of the window's font in pixels (8 point at 96 dpi).
inline constexpr int kFontPixelHeight = 11;

// What a conversion that succeeded shows: Label6 (bold), Label4, and the formula in Edit3.
inline constexpr char kSuccessText[] = "Image created succesfully!";
inline constexpr char kInstructionText[] =
    "The value range needs correction. Please use Spatial Analyst - Raster Calculator with the formula: ";

enum class ControlKind { kLabel, kEdit, kButton, kCheckBox };

// A control as designed: its name (the field's), kind, place in the client area at 96 dpi (left, top,
// width, height) and its text at the start. A label takes the size of its text: its width and height are
// those of its text as designed.
struct ControlDesign {
  const char* name;
  ControlKind kind;
  int left, top, width, height;
  const char* text;
};

inline constexpr ControlDesign kControls[] = {
    {"Label1", ControlKind::kLabel, 16, 18, 69, 13, "Windisp image"},
    {"Label2", ControlKind::kLabel, 16, 51, 91, 13, "BIL image to export"},
    {"Edit1", ControlKind::kEdit, 120, 16, 369, 21, ""},
    {"Edit2", ControlKind::kEdit, 120, 48, 369, 21, ""},
    {"Button1", ControlKind::kButton, 496, 14, 33, 25, "..."},
    {"Button2", ControlKind::kButton, 496, 46, 33, 25, "..."},
    {"Button3", ControlKind::kButton, 16, 80, 75, 25, "Convert"},
    {"Label3", ControlKind::kLabel, 280, 208, 248, 13, "Quorvel - Windisp images into any GIS"},
    {"Label6", ControlKind::kLabel, 16, 120, 363, 13, ""},  // bold
    {"Edit3", ControlKind::kEdit, 16, 168, 497, 21, ""},
    {"Label4", ControlKind::kLabel, 16, 144, 32, 13, ""},
    {"CheckBox1", ControlKind::kCheckBox, 104, 84, 400, 17, "Georeference in the image's own projection"},
};

// The controls that take the focus, in the order Tab walks them.
inline constexpr const char* kTabOrder[] = {"Edit1",   "Edit2",     "Button1", "Button2",
                                            "Button3", "CheckBox1", "Edit3"};

// The design of the control `name`; raises std::out_of_range for a name that is not one.
const ControlDesign& DesignOf(const char* name);

// A file dialog's filter: a description and its pattern ("*" lists every file).
struct FileFilter {
  const char* description;
  const char* pattern;
};
inline constexpr FileFilter kOpenFilters[] = {{"Windisp images", "*"}};
inline constexpr FileFilter kSaveFilters[] = {{"BIL files", "*.BIL"}, {"GeoTIFF", "*.tif"}};

// Where a file dialog opens, given the path in its box and the file last chosen in the dialog: on that file
// when the box names no folder that exists, or the file lies in the folder the box names; otherwise in the
// folder of the box's path (the nearest folder above it that exists), with no file. Empty `folder` and
// `file`: where the system opens it.
struct DialogStart {
  std::string folder;
  std::string file;
};
DialogStart DialogStartOf(const std::string& box_path, const std::string& last_chosen);

// A name chosen in a save dialog with the extension of the chosen filter's pattern ("*.tif": ".tif") added
// when its file name has none, so that choosing "GeoTIFF" and typing "ndvi" gives "ndvi.tif"; a pattern of
// every file ("*") adds nothing.
std::string WithFilterExtension(const std::string& chosen, const std::string& pattern);

// The executable's file name up to its first full stop ("/usr/bin/quorvel" and "C:\QUORVEL.EXE" give
// "quorvel" and "QUORVEL"). The application's title is this with every character after the first in lower
// case, which each front end does with its toolkit's case mapping.
std::string ExecutableStem(const std::string& executable_path);

// The settings file "quorvel.ini" of a program in `executable_folder` (a path ending in a separator): beside
// the program when one is there, otherwise where the system keeps a user's settings.
std::string WindowSettingsPath(const std::string& executable_folder);

// What the settings file gives the window at its start.
struct StoredChoices {
  std::string input;         // section "files", key "input"; empty when missing
  std::string output;        // key "output"
  bool georeference = true;  // section "options", key "georeference": "1" or missing ticks the check box
};
StoredChoices ReadStoredChoices(const TIniFile& settings);

// Remembers the check box: "1" ticked, "0" not; the settings file's folders are made first.
void StoreGeoreference(TIniFile& settings, bool georeference);

// The form "Convert" writes: a name ending in .tif or .tiff asks for a GeoTIFF of the stored bytes in the
// image's own projection; otherwise the ticked check box the standard BIL, unticked the legacy BIL.
OutputForm ChosenOutputForm(const std::string& output, bool georeference);

// The conversion "Convert" starts: stores both paths in the settings file (its folders made first: "input",
// then "output"), then converts `input` to `output` in the chosen form through `image`. `on_formula`
// receives the formula of a conversion that succeeded. A signal or console event that would end the program
// meanwhile waits until the temporary files of a whole-or-nothing form are gone. Errors propagate.
void RunConversion(TIniFile& settings, const std::string& input, const std::string& output, bool georeference,
                   TIdaImg& image, const std::function<void(const std::string& formula)>& on_formula);

// The text of the error box for an error that ended a command: the message with a full stop appended unless
// it ends in one, and a second line with the file the error is about (its own, or `image`, the image of the
// conversion; empty for other commands) and the operating system's reason, leaving out what the message
// already says.
std::string ErrorBoxText(const std::exception& error, const std::string& image);

}  // namespace quorvel
