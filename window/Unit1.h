// TForm1: the converter's one window. The user names an input image and an output BIL file, typed or chosen
// through the two browse buttons, and starts the conversion with "Convert"; after a successful conversion the
// window shows the formula that turns the stored bytes back into physical values; each conversion first hides
// the results of the one before. The last paths converted are kept in "quorvel.ini": beside the executable
// when one is there (a portable install), otherwise in the user's configuration folder
// ($XDG_CONFIG_HOME/quorvel/, ~/.config/quorvel/ by default).
//
// Controls sit at fixed positions in the client area (left and top in pixels at 96 dpi) and keep their place
// when the window is resized. Each control's objectName is its field name.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "window/application.h"
#include "window/file_dialog.h"

namespace quorvel {

class TIdaImg;

class TForm1 : public QWidget, public TComponent {
  Q_OBJECT

 public:
  // Creates the window and runs FormCreate, which reads "quorvel.ini" (see above; `executable_folder` is a
  // path ending in "/"). The window shows every error box, the image component's too, through itself until
  // destroyed.
  explicit TForm1(std::string executable_folder = FolderOf(ExecutablePath()));
  // Runs FormDestroy and gives the error boxes back to whoever showed them before.
  ~TForm1() override;

  QLabel Label1{this};
  QLabel Label2{this};
  QLineEdit Edit1{this};
  QLineEdit Edit2{this};
  QPushButton Button1{this};
  QPushButton Button2{this};
  QPushButton Button3{this};
  QLabel Label3{this};
  TFileDialog OpenDialog1{FileDialogKind::Open, QtFilter(kOpenFilters)};
  TFileDialog SaveDialog1{FileDialogKind::Save, QtFilter(kSaveFilters)};
  TIdaImg& IdaImg1;
  QLabel Label6{this};
  QLineEdit Edit3{this};
  QLabel Label4{this};
  // Checked: Convert writes the standard form, placed in the image's own coordinate system, with a .prj.
  // Unchecked (the default), the legacy form. Remembered in the settings file.
  QCheckBox CheckBox1{this};

  void Button1Click(QObject* sender);  // browse for the input image
  void FormCreate(QObject* sender);
  void FormDestroy(QObject* sender);
  void Button3Click(QObject* sender);    // convert
  void Button2Click(QObject* sender);    // browse for the output file
  void CheckBox1Click(QObject* sender);  // remembers the choice of form

  // Every error box the window shows goes through `shower`: the errors that end a command, with a full stop
  // appended, and the image component's own messages, as they are. The caption is the application's title.
  void SetErrorBoxShower(ErrorBoxShower shower) { show_error_box_ = std::move(shower); }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetUpControls();
  // Hides the three result controls and empties them, as at the start.
  void ClearResults();
  // Runs a handler as the window framework does: an error that leaves it is shown and the window goes on.
  void Run(void (TForm1::*handler)(QObject*), QObject* sender);
  void ShowErrorBox(const QString& text);
  void PlaceOnFirstShow();

  std::unique_ptr<TIniFile> Settings;
  std::string executable_folder_;
  ErrorBoxShower show_error_box_ = ModalErrorBox(this);
  ErrorBoxHook previous_error_box_hook_;
  bool shown_before_ = false;
};

}  // namespace quorvel
