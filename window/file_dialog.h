// The window's file dialogs. A TFileDialog remembers the file last chosen in it and opens on that file the
// next time, or in the folder of the path in its box when that names another folder (DialogStartOf); a
// name typed into the save dialog without an extension gets the chosen filter's. The dialog itself is shown
// by a runner that tests replace to stand in for the user.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <span>

#include "window/window_steps.h"

class QFileDialog;
class QWidget;

namespace quorvel {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogKind kind;
  QString filter;        // each description and its patterns, as "Windisp images (*)", separated by ";;"
  QString initial_file;  // the file to open on: the one last chosen in the dialog, empty at first
  QString initial_folder = {};  // the folder to open in instead, that of the box's path; empty for none
};

// The filters of window_steps.h in Qt's form: "BIL files (*.BIL);;GeoTIFF (*.tif)".
QString QtFilter(std::span<const FileFilter> filters);

// Shows a dialog over `parent` and returns the chosen full path, or nothing when the user cancels.
using FileDialogRunner = std::function<std::optional<QString>(QWidget* parent, const FileDialogRequest&)>;

// Sets a dialog up for a request with the default options: an open dialog that accepts names of files that
// do not exist, a save dialog that asks nothing before an existing file and has no default extension, no
// title, in the initial folder or on the initial file.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The real runner: a QFileDialog set up by ConfigureFileDialog, run modally; a name chosen in a save dialog
// without an extension gets that of the chosen filter (WithFilterExtension).
std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request);

class TFileDialog {
 public:
  TFileDialog(FileDialogKind kind, QString filter) : kind_(kind), filter_(std::move(filter)) {}

  // Shows the dialog where DialogStartOf says for `box_path`, the path in the dialog's box: on the file last
  // chosen in it, or in the folder of the box's path. True when the user confirmed a file, which FileName
  // then holds; on a cancel nothing changes.
  bool Execute(QWidget* parent, const QString& box_path = {});

  const QString& FileName() const noexcept { return file_name_; }
  void SetRunner(FileDialogRunner runner) { runner_ = std::move(runner); }

 private:
  FileDialogKind kind_;
  QString filter_;
  QString file_name_;
  FileDialogRunner runner_ = RunFileDialog;
};

}  // namespace quorvel
