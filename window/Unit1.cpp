#include "window/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QScreen>
#include <exception>
#include <utility>

#include "convert/IdaImg.h"
#include "platform/decimal_symbol.h"
#include "window/window_steps.h"

namespace quorvel {

namespace {

// The designed outer size of the window, frame included, at 96 dpi.
constexpr QSize kOuterSize(kFormWidth, kFormHeight);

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
  setWindowTitle(QLatin1String(kFormCaption));
  // The designed face. Where it is missing, a face of Arial's widths stands in before the system's own
  // choice: wider faces push the labels under the edit boxes and past the window's edge.
  const QString designed_face = QStringLiteral("MS Sans Serif");
  if (QFont::substitutes(designed_face).isEmpty()) {
    QFont::insertSubstitutions(designed_face,
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
  }
  QFont face(designed_face);
  face.setPixelSize(kFontPixelHeight);
  setFont(face);
  resize(kOuterSize);

  // Every control at its designed place, with its designed text; labels take the size of their text.
  const struct {
    QWidget* control;
    const char* name;
  } controls[] = {
      {&Label1, "Label1"},   {&Label2, "Label2"},   {&Edit1, "Edit1"},     {&Edit2, "Edit2"},
      {&Button1, "Button1"}, {&Button2, "Button2"}, {&Button3, "Button3"}, {&Label3, "Label3"},
      {&Label6, "Label6"},   {&Edit3, "Edit3"},     {&Label4, "Label4"},   {&CheckBox1, "CheckBox1"},
  };
  for (const auto& c : controls) {
    const ControlDesign& design = DesignOf(c.name);
    c.control->setObjectName(QLatin1String(c.name));
    c.control->setGeometry(design.left, design.top, design.width, design.height);
    const QString text = QString::fromUtf8(design.text);
    if (auto* label = qobject_cast<QLabel*>(c.control)) {
      label->setText(text);
      if (!text.isEmpty()) label->adjustSize();
    } else if (auto* button = qobject_cast<QAbstractButton*>(c.control)) {
      button->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(c.control)) {
      edit->setText(text);
    }
  }

  QFont bold = font();
  bold.setBold(true);
  Label6.setFont(bold);

  QWidget* previous = nullptr;
  for (const char* name : kTabOrder) {
    auto* next = findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (previous != nullptr) setTabOrder(previous, next);
    previous = next;
  }
  Edit1.setFocus();

  connect(&Button1, &QPushButton::clicked, this, [this] { Run(&TForm1::Button1Click, &Button1); });
  connect(&Button2, &QPushButton::clicked, this, [this] { Run(&TForm1::Button2Click, &Button2); });
  connect(&Button3, &QPushButton::clicked, this, [this] { Run(&TForm1::Button3Click, &Button3); });
  connect(&CheckBox1, &QCheckBox::clicked, this, [this] { Run(&TForm1::CheckBox1Click, &CheckBox1); });
}

void TForm1::FormCreate(QObject*) {
  Settings = std::make_unique<TIniFile>(WindowSettingsPath(executable_folder_));
  const StoredChoices stored = ReadStoredChoices(*Settings);
  Edit1.setText(QString::fromStdString(stored.input));
  Edit2.setText(QString::fromStdString(stored.output));
  CheckBox1.setChecked(stored.georeference);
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
  if (OpenDialog1.Execute(this, Edit1.text())) Edit1.setText(OpenDialog1.FileName());
}

void TForm1::Button2Click(QObject*) {
  if (SaveDialog1.Execute(this, Edit2.text())) Edit2.setText(SaveDialog1.FileName());
}

void TForm1::CheckBox1Click(QObject*) {
  StoreGeoreference(*Settings, CheckBox1.isChecked());
}

void TForm1::Button3Click(QObject*) {
  const BusyCursor busy;
  // A conversion that fails must not leave an earlier one's success and formula on screen.
  ClearResults();
  RunConversion(*Settings, Text(Edit1), Text(Edit2), CheckBox1.isChecked(), IdaImg1,
                [this](const std::string& formula) {
                  Label4.show();
                  Label6.show();
                  Edit3.show();
                  Label6.setText(QLatin1String(kSuccessText));
                  Label4.setText(QLatin1String(kInstructionText));
                  Label6.adjustSize();
                  Label4.adjustSize();
                  Edit3.setText(QString::fromStdString(formula));
                });
}

void TForm1::Run(void (TForm1::*handler)(QObject*), QObject* sender) {
  // The image a conversion was started on, for its errors that name no file of their own.
  const std::string image = handler == &TForm1::Button3Click ? Text(Edit1) : std::string();
  try {
    (this->*handler)(sender);
  } catch (const std::exception& error) {
    ShowErrorBox(QString::fromStdString(ErrorBoxText(error, image)));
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
