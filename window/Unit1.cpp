#include "window/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QScreen>
#include <exception>
#include <utility>

#include "convert/IdaImg.h"
#include "convert/convert_to_bil.h"
#include "convert/geotiff_output.h"
#include "convert/output_forms.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/interruption.h"
#include "platform/settings_location.h"

namespace quorvel {

namespace {

// The designed outer size of the window, frame included, at 96 dpi.
constexpr QSize kOuterSize(550, 258);

const char kSuccessText[] = "Image created succesfully!";
const char kInstructionText[] =
    "The value range needs correction. Please use Spatial Analyst - Raster Calculator with the formula: ";

std::string Text(const QLineEdit& edit) {
  return edit.text().toStdString();
}

// Shows the busy cursor for its lifetime: the normal cursor comes back on every path out of a conversion.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TForm1::TForm1(std::string executable_folder)
    : TComponent(nullptr),
      IdaImg1(TComponent::CreateOwned<TIdaImg>(*this)),
      executable_folder_(std::move(executable_folder)) {
  SetUpControls();
  previous_error_box_hook_ =
      SetErrorBoxHook([this](const std::string& text) { ShowErrorBox(QString::fromStdString(text)); });
  FormCreate(this);
}

TForm1::~TForm1() {
  FormDestroy(this);
  SetErrorBoxHook(std::move(previous_error_box_hook_));
}

void TForm1::SetUpControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Windisp image to BIL converter"));
  // The designed face. Where it is missing, a face of Arial's widths stands in before the system's own
  // choice: wider faces push the labels under the edit boxes and past the window's edge.
  const QString designed_face = QStringLiteral("MS Sans Serif");
  if (QFont::substitutes(designed_face).isEmpty()) {
    QFont::insertSubstitutions(designed_face,
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
  }
  QFont face(designed_face);
  face.setPixelSize(11);
  setFont(face);
  resize(kOuterSize);

  struct Place {
    QWidget* control;
    const char* name;
    int left, top, width, height;
  };
  for (const Place& p : {
           Place{&Label1, "Label1", 16, 18, 69, 13},
           Place{&Label2, "Label2", 16, 51, 91, 13},
           Place{&Edit1, "Edit1", 120, 16, 369, 21},
           Place{&Edit2, "Edit2", 120, 48, 369, 21},
           Place{&Button1, "Button1", 496, 14, 33, 25},
           Place{&Button2, "Button2", 496, 46, 33, 25},
           Place{&Button3, "Button3", 16, 80, 75, 25},
           Place{&Label3, "Label3", 280, 208, 248, 13},
           Place{&Label6, "Label6", 16, 120, 363, 13},
           Place{&Edit3, "Edit3", 16, 168, 497, 21},
           Place{&Label4, "Label4", 16, 144, 32, 13},
           Place{&CheckBox1, "CheckBox1", 104, 84, 400, 17},
       }) {
    p.control->setObjectName(QLatin1String(p.name));
    p.control->setGeometry(p.left, p.top, p.width, p.height);
  }

  QFont bold = font();
  bold.setBold(true);
  Label6.setFont(bold);
  Label1.setText(QStringLiteral("Windisp image"));
  Label2.setText(QStringLiteral("BIL image to export"));
  Label3.setText(QStringLiteral("Quorvel - Windisp images into any GIS"));
  Button1.setText(QStringLiteral("..."));
  Button2.setText(QStringLiteral("..."));
  Button3.setText(QStringLiteral("Convert"));
  CheckBox1.setText(QStringLiteral("Georeference in the image's own projection"));
  // Labels take the size of their text.
  for (QLabel* label : {&Label1, &Label2, &Label3}) label->adjustSize();

  setTabOrder(&Edit1, &Edit2);
  setTabOrder(&Edit2, &Button1);
  setTabOrder(&Button1, &Button2);
  setTabOrder(&Button2, &Button3);
  setTabOrder(&Button3, &CheckBox1);
  setTabOrder(&CheckBox1, &Edit3);
  Edit1.setFocus();

  connect(&Button1, &QPushButton::clicked, this, [this] { Run(&TForm1::Button1Click, &Button1); });
  connect(&Button2, &QPushButton::clicked, this, [this] { Run(&TForm1::Button2Click, &Button2); });
  connect(&Button3, &QPushButton::clicked, this, [this] { Run(&TForm1::Button3Click, &Button3); });
  connect(&CheckBox1, &QCheckBox::clicked, this, [this] { Run(&TForm1::CheckBox1Click, &CheckBox1); });
}

void TForm1::FormCreate(QObject*) {
  Settings = std::make_unique<TIniFile>(SettingsFilePath(executable_folder_, "quorvel.ini"));
  Edit1.setText(QString::fromStdString(Settings->ReadString("files", "input", "")));
  Edit2.setText(QString::fromStdString(Settings->ReadString("files", "output", "")));
  // Ticked on a first start: the legacy form places pixels up to 1000 km off. A choice made stays.
  CheckBox1.setChecked(Settings->ReadString("options", "georeference", "1") == "1");
  ClearResults();
}

void TForm1::ClearResults() {
  Label4.hide();
  Label6.hide();
  Edit3.hide();
  Label4.clear();
  Label6.clear();
  Edit3.clear();
}

void TForm1::FormDestroy(QObject*) {
  Settings.reset();
}

void TForm1::Button1Click(QObject*) {
  if (OpenDialog1.Execute(this)) Edit1.setText(OpenDialog1.FileName());
}

void TForm1::Button2Click(QObject*) {
  if (SaveDialog1.Execute(this)) Edit2.setText(SaveDialog1.FileName());
}

void TForm1::CheckBox1Click(QObject*) {
  CreateSettingsFolders(Settings->FileName());
  Settings->WriteString("options", "georeference", CheckBox1.isChecked() ? "1" : "0");
}

void TForm1::Button3Click(QObject*) {
  const BusyCursor busy;
  // A conversion that fails must not leave an earlier one's success and formula on screen.
  ClearResults();
  const std::string input = Text(Edit1), output = Text(Edit2);
  CreateSettingsFolders(Settings->FileName());
  Settings->WriteString("files", "input", input);
  Settings->WriteString("files", "output", output);
  ConversionHooks hooks;
  hooks.on_formula = [this](const std::string& formula) {
    Label4.show();
    Label6.show();
    Edit3.show();
    Label6.setText(QLatin1String(kSuccessText));
    Label4.setText(QLatin1String(kInstructionText));
    Label6.adjustSize();
    Label4.adjustSize();
    Edit3.setText(QString::fromStdString(formula));
  };
  // A name ending in .tif or .tiff asks for a GeoTIFF of the stored bytes in the image's own projection.
  const OutputForm form = NamesGeoTiff(output)    ? GeoTiffForm()
                          : CheckBox1.isChecked() ? StandardBilForm()
                                                  : LegacyBilForm();
  if (!form.WholeOrNothing()) {
    form.Convert(input, output, IdaImg1, hooks);
    return;
  }
  // A signal that would end the program during the conversion waits until its temporary files are gone.
  const InterruptionGuard guard;
  hooks.check_interrupted = [&guard] { guard.Check(); };
  form.Convert(input, output, IdaImg1, hooks);
}

namespace {

// The second line of an error box: the file the error is about (its own, or the image of the conversion)
// and the operating system's reason, leaving out what the message already says.
std::string ErrorFileLine(const std::exception& error, const std::string& image) {
  const std::string message = error.what();
  std::string file = image, reason;
  if (const auto* io = dynamic_cast<const InOutError*>(&error)) {
    if (!io->path().empty()) file = io->path();
    reason = io->SystemReason();
  } else if (const auto* create = dynamic_cast<const CreateFileError*>(&error)) {
    reason = create->reason();
    file.clear();  // the message names it
  } else if (dynamic_cast<const WriteFileError*>(&error) != nullptr) {
    file.clear();  // the settings file, which the message names
  }
  if (!file.empty() && message.find(file) != std::string::npos) file.clear();
  if (file.empty()) return reason;
  return reason.empty() ? file : file + ": " + reason;
}

}  // namespace

void TForm1::Run(void (TForm1::*handler)(QObject*), QObject* sender) {
  // The image a conversion was started on, for its errors that name no file of their own.
  const std::string image = handler == &TForm1::Button3Click ? Text(Edit1) : std::string();
  try {
    (this->*handler)(sender);
  } catch (const std::exception& error) {
    const std::string file = ErrorFileLine(error, image);
    ShowErrorBox(QString::fromStdString(WithFullStop(error.what()) + (file.empty() ? "" : "\n" + file)));
  }
}

void TForm1::ShowErrorBox(const QString& text) {
  show_error_box_(ApplicationTitle(ExecutablePath()), text);
}

void TForm1::changeEvent(QEvent* event) {
  // The user changed the regional settings: numbers from now on use the new decimal symbol.
  if (event->type() == QEvent::LocaleChange) ReadDecimalSymbol();
  QWidget::changeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!std::exchange(shown_before_, true)) PlaceOnFirstShow();
}

// The designed size is the outer one: the client area gives up what the frame takes, as far as the platform
// tells the frame's size at this point. Then the whole window goes to the middle of its screen.
void TForm1::PlaceOnFirstShow() {
  const QSize frame = frameGeometry().size() - size();
  resize(kOuterSize - frame);
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kOuterSize.width()) / 2,
         area.y() + (area.height() - kOuterSize.height()) / 2);
  }
}

}  // namespace quorvel
