// The running program as the window sees it: where its executable lies, the title it goes by, and the modal
// error box that shows what went wrong.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "window/window_steps.h"

class QMessageBox;
class QWidget;

namespace quorvel {

// The real path of the running executable, links resolved.
std::string ExecutablePath();

// The title the program goes by: the executable's file name up to its first full stop (ExecutableStem), every
// character after the first in lower case ("/usr/bin/quorvel" gives "quorvel", "C:\QUORVEL.EXE" would give
// "Quorvel").
QString ApplicationTitle(const std::string& executable_path);

// The error box: error icon, one OK button, `caption` and `text`, modal to `parent`.
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& caption, const QString& text);

// Shows an error box and returns when the user has closed it. The window shows every error through one of
// these; tests put a recorder in its place.
using ErrorBoxShower = std::function<void(const QString& caption, const QString& text)>;

// The real one: MakeErrorBox run modally.
ErrorBoxShower ModalErrorBox(QWidget* parent);

}  // namespace quorvel
