// The window's file dialogs. A TFileDialog remembers the file last chosen in it and opens on that file the
// next time; the dialog itself is shown by a runner that tests replace to stand in for the user.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace quorvel {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogKind kind;
  QString filter;        // one description and its patterns, as "Windisp images (*)"
  QString initial_file;  // the file last chosen in the dialog, empty at first
};

// Shows a dialog over `parent` and returns the chosen full path, or nothing when the user cancels.
using FileDialogRunner = std::function<std::optional<QString>(QWidget* parent, const FileDialogRequest&)>;

// Sets a dialog up for a request with the default options: an open dialog that accepts names of files that
// do not exist, a save dialog that asks nothing before an existing file and adds no extension, no title and
// no folder of its own besides the initial file's.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The real runner: a QFileDialog set up by ConfigureFileDialog, run modally.
std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request);

class TFileDialog {
 public:
  TFileDialog(FileDialogKind kind, QString filter) : kind_(kind), filter_(std::move(filter)) {}

  // Shows the dialog on the file last chosen in it. True when the user confirmed a file, which FileName then
  // holds; on a cancel nothing changes.
  bool Execute(QWidget* parent);

  const QString& FileName() const noexcept { return file_name_; }
  void SetRunner(FileDialogRunner runner) { runner_ = std::move(runner); }

 private:
  FileDialogKind kind_;
  QString filter_;
  QString file_name_;
  FileDialogRunner runner_ = RunFileDialog;
};

}  // namespace quorvel
