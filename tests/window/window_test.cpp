// The window driven as a user drives it: controls found by their objectName, paths typed, buttons clicked,
// the file dialogs and the error boxes answered through their seams.
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/decimal_symbol.h"
#include "tests/support/cog_layout.h"
#include "tests/support/error_box_recorder.h"
#include "tests/support/image_writer.h"
#include "tests/support/locales.h"
#include "tests/support/temp_dir.h"
#include "window/Unit1.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

const QString kSuccessText = QStringLiteral("Image created succesfully!");
const QString kInstructionText = QStringLiteral(
    "The value range needs correction. Please use Spatial Analyst - Raster Calculator with the formula: ");
// Kind 1 (a vegetation index): slope 1/256 and intercept -82/256.
const QString kFormula = QStringLiteral("([out.bil] * 0.00390625) + -0.3203125");

using testing::ReadFileText;
using testing::WriteFileText;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

struct ErrorBox {
  QString caption;
  QString text;
  bool busy_cursor;  // the busy cursor was up while the box was shown
};

// The settings file of a window on `dir` without a portable quorvel.ini: under its XDG_CONFIG_HOME.
std::string ConfigIni(const TempDir& dir) {
  return dir / "config/quorvel/quorvel.ini";
}

// A window on a folder of its own, as if its executable were there, with the user's configuration folder
// inside it too; its error boxes recorded instead of shown.
class Window {
 public:
  explicit Window(const TempDir& dir) : form_(MakeForm(dir)) {
    form_->SetErrorBoxShower([this](const QString& caption, const QString& text) {
      const QCursor* cursor = QApplication::overrideCursor();
      boxes.push_back({caption, text, cursor != nullptr && cursor->shape() == Qt::WaitCursor});
    });
  }

  TForm1& form() { return *form_; }

  template <typename T>
  T& Child(const char* name) {
    T* child = form_->findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("the window has no %s", name);
    return *child;
  }
  QLineEdit& Edit(const char* name) { return Child<QLineEdit>(name); }
  QLabel& Label(const char* name) { return Child<QLabel>(name); }

  void Type(const char* edit, const std::string& text) {
    Edit(edit).selectAll();
    QTest::keyClicks(&Edit(edit), Q(text));
  }
  void Click(const char* button) { QTest::mouseClick(&Child<QPushButton>(button), Qt::LeftButton); }

  // The three result controls as a user sees them: shown or not, and their texts.
  struct Results {
    bool label4_shown, label6_shown, edit3_shown;
    QString label4, label6, edit3;
  };
  Results results() {
    return {Label("Label4").isVisibleTo(form_.get()),
            Label("Label6").isVisibleTo(form_.get()),
            Edit("Edit3").isVisibleTo(form_.get()),
            Label("Label4").text(),
            Label("Label6").text(),
            Edit("Edit3").text()};
  }

  std::vector<ErrorBox> boxes;

 private:
  static std::unique_ptr<TForm1> MakeForm(const TempDir& dir) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir / "config"));
    return std::make_unique<TForm1>(dir.path() + "/");
  }

  std::unique_ptr<TForm1> form_;
};

void VerifyNoResults(Window& window) {
  const Window::Results r = window.results();
  QVERIFY(!r.label4_shown && !r.label6_shown && !r.edit3_shown);
  QVERIFY(r.label4.isEmpty() && r.label6.isEmpty() && r.edit3.isEmpty());
}

void VerifyResults(Window& window, const QString& formula) {
  const Window::Results r = window.results();
  QVERIFY(r.label4_shown && r.label6_shown && r.edit3_shown);
  QCOMPARE(r.label6, kSuccessText);
  QCOMPARE(r.label4, kInstructionText);
  QCOMPARE(r.edit3, formula);
}

// The window showed one error box, under the application's title, with `text`; the cursor is normal again.
void VerifyOneErrorBox(const Window& window, const QString& text, bool under_busy_cursor) {
  QCOMPARE(window.boxes.size(), std::size_t{1});
  QCOMPARE(window.boxes[0].caption, ApplicationTitle(ExecutablePath()));
  QCOMPARE(window.boxes[0].text, text);
  QCOMPARE(window.boxes[0].busy_cursor, under_busy_cursor);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { SetDecimalSymbol("."); }

  void firstStartBesideNoSettingsFile() {
    TempDir dir;
    {
      Window window(dir);
      QCOMPARE(window.Edit("Edit1").text(), QString());
      QCOMPARE(window.Edit("Edit2").text(), QString());
      VerifyNoResults(window);
      window.form().show();
      QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
    }
    QVERIFY(dir.Entries().empty());
  }

  void layoutTextsAndTabOrder() {
    TempDir dir;
    Window window(dir);
    TForm1& form = window.form();
    QCOMPARE(form.windowTitle(), QStringLiteral("Windisp image to BIL converter"));
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 11);
    QVERIFY(window.Label("Label6").font().bold());

    const struct {
      const char* name;
      int left, top, width, height;  // width and height 0: a label, sized by its text
      const char* text;
    } controls[] = {
        {"Label1", 16, 18, 0, 0, "Windisp image"},
        {"Edit1", 120, 16, 369, 21, ""},
        {"Button1", 496, 14, 33, 25, "..."},
        {"Label2", 16, 51, 0, 0, "BIL image to export"},
        {"Edit2", 120, 48, 369, 21, ""},
        {"Button2", 496, 46, 33, 25, "..."},
        {"Button3", 16, 80, 75, 25, "Convert"},
        {"CheckBox1", 104, 84, 400, 17, nullptr},
        {"Label6", 16, 120, 0, 0, ""},
        {"Label4", 16, 144, 0, 0, ""},
        {"Edit3", 16, 168, 497, 21, ""},
        {"Label3", 280, 208, 0, 0, nullptr},
    };
    // Resizing the window moves no control.
    for (const QSize size : {QSize(550, 258), QSize(900, 700), QSize(300, 120)}) {
      form.resize(size);
      for (const auto& c : controls) {
        QWidget& control = window.Child<QWidget>(c.name);
        QCOMPARE(control.pos(), QPoint(c.left, c.top));
        if (c.width != 0) QCOMPARE(control.size(), QSize(c.width, c.height));
        QVERIFY2(!control.font().bold() || QLatin1String(c.name) == QLatin1String("Label6"), c.name);
      }
    }
    for (const auto& c : controls) {
      if (c.text == nullptr) continue;
      QWidget& control = window.Child<QWidget>(c.name);
      const QString text = qobject_cast<QLabel*>(&control)        ? static_cast<QLabel&>(control).text()
                           : qobject_cast<QPushButton*>(&control) ? static_cast<QPushButton&>(control).text()
                                                                  : static_cast<QLineEdit&>(control).text();
      QCOMPARE(text, QLatin1String(c.text));
    }
    QVERIFY(!window.Label("Label3").text().isEmpty());
    QVERIFY(!window.Edit("Edit3").isReadOnly());

    // The focus chain, as Tab walks it.
    QStringList order;
    QWidget* w = &window.Edit("Edit1");
    do {
      if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
      w = w->nextInFocusChain();
    } while (w != &window.Edit("Edit1"));
    QCOMPARE(order, QStringList({"Edit1", "Edit2", "Button1", "Button2", "Button3", "CheckBox1", "Edit3"}));
  }

  void outerSizeAndCentredWhenFirstShown() {
    TempDir dir;
    Window window(dir);
    TForm1& form = window.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect frame = form.frameGeometry();
    QCOMPARE(frame.size(), QSize(550, 258));
    const QRect area = form.screen()->availableGeometry();
    QCOMPARE(frame.topLeft(), area.topLeft() + QPoint((area.width() - 550) / 2, (area.height() - 258) / 2));
  }

  void settingsFileFillsTheBoxes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("both") << "[files]\ninput=/a/in.img\noutput=/b/out.BIL\n"
                          << "/a/in.img"
                          << "/b/out.BIL";
    QTest::newRow("no output") << "[files]\ninput=/a/in.img\n"
                               << "/a/in.img"
                               << "";
    QTest::newRow("no input") << "[Files]\nOUTPUT=/b/out\n[other]\ninput=x\n"
                              << ""
                              << "/b/out";
    QTest::newRow("no section") << "[other]\ninput=x\n"
                                << ""
                                << "";
  }
  void settingsFileFillsTheBoxes() {
    QFETCH(QString, file);
    QFETCH(QString, input);
    QFETCH(QString, output);
    TempDir dir;
    WriteFileText(dir / "quorvel.ini", file.toStdString());
    Window window(dir);
    QCOMPARE(window.Edit("Edit1").text(), input);
    QCOMPARE(window.Edit("Edit2").text(), output);
    VerifyNoResults(window);
    QCOMPARE(Q(ReadFileText(dir / "quorvel.ini")), file);
  }

  void aConversionShowsTheFormulaAndStoresThePaths() {
    TempDir dir;
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    Window window(dir);
    window.form().show();
    window.Type("Edit1", dir / "in.img");
    window.Type("Edit2", dir / "out.BIL");
    window.Click("Button3");

    QVERIFY(window.boxes.empty());
    VerifyResults(window, kFormula);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(ReadFileText(ConfigIni(dir)),
             "[files]\ninput=" + (dir / "in.img") + "\noutput=" + (dir / "out.BIL") + "\n");
    QVERIFY(!fs::exists(dir / "quorvel.ini"));
    QCOMPARE(testing::ReadFileBytes(dir / "out.bil").size(), std::size_t{12});
    QVERIFY(ReadFileText(dir / "out.hdr")
                .starts_with("BYTEORDER     I\r\nLAYOUT        BIL\r\nNROWS         3\r\n"));

    // What is typed into the formula box changes nothing; the next conversion puts its own formula there.
    window.Type("Edit3", "edited");
    window.Type("Edit2", dir / "second");
    window.Click("Button3");
    VerifyResults(window, QStringLiteral("([second.bil] * 0.00390625) + -0.3203125"));
  }

  // Checked on a first start, so that a new user gets the form that places pixels right: Convert writes the
  // standard form; unchecked, the legacy form, and that choice outlives the window.
  void theCheckBoxChoosesTheStandardFormAndIsRemembered() {
    TempDir dir;
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    {
      Window window(dir);
      QCheckBox& box = window.Child<QCheckBox>("CheckBox1");
      QCOMPARE(box.text(), QStringLiteral("Georeference in the image's own projection"));
      QVERIFY(box.isChecked());
      window.Type("Edit1", dir / "in.img");
      window.Type("Edit2", dir / "standard.BIL");
      window.Click("Button3");
      QVERIFY(window.boxes.empty());
      VerifyResults(window, QStringLiteral("([standard.bil] * 0.00390625) + -0.3203125"));
      QVERIFY(ReadFileText(dir / "standard.hdr").ends_with("XDIM          0.5\r\nYDIM          0.5\r\n"));
      QVERIFY(fs::exists(dir / "standard.prj"));

      QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
      QVERIFY(!box.isChecked());
      window.Type("Edit2", dir / "legacy.BIL");
      window.Click("Button3");
      QVERIFY(ReadFileText(dir / "legacy.hdr").ends_with("XDIM          0.3750\r\nYDIM          0.3333\r\n"));
      QVERIFY(!fs::exists(dir / "legacy.prj"));
    }
    Window next(dir);
    QVERIFY(!next.Child<QCheckBox>("CheckBox1").isChecked());
    // A settings file that says so keeps the choice, as one without the option starts checked.
    WriteFileText(ConfigIni(dir), "[options]\ngeoreference=1\n");
    QVERIFY(Window(dir).Child<QCheckBox>("CheckBox1").isChecked());
    WriteFileText(ConfigIni(dir), "[files]\ninput=x\n");
    QVERIFY(Window(dir).Child<QCheckBox>("CheckBox1").isChecked());
  }

  // A name ending in .tif writes a GeoTIFF of the stored bytes in the image's own projection, whatever the
  // check box says, and nothing else.
  void aTifNameWritesAGeoTiff() {
    TempDir dir;
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    fs::create_directories(fs::path(ConfigIni(dir)).parent_path());
    WriteFileText(ConfigIni(dir), "[options]\ngeoreference=0\n");
    Window window(dir);
    QVERIFY(!window.Child<QCheckBox>("CheckBox1").isChecked());
    window.Type("Edit1", dir / "in.img");
    window.Type("Edit2", dir / "scene.tif");
    window.Click("Button3");
    QVERIFY(window.boxes.empty());
    VerifyResults(window, QStringLiteral("([scene.tif] * 0.00390625) + -0.3203125"));
    QCOMPARE(testing::CogLayoutFault(dir / "scene.tif"), std::string());
    QVERIFY(!fs::exists(dir / "scene.hdr") && !fs::exists(dir / "scene.bil") &&
            !fs::exists(dir / "scene.prj"));
  }

  // Each conversion first clears the results of the one before: a failure never leaves an earlier success
  // and its formula on screen.
  void aFailedConversionClearsTheLastResultsAndKeepsThePaths() {
    TempDir dir;
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    TestImage invalid = TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L);
    invalid.kind = 2;
    invalid.WriteTo(dir / "invalid.img");
    {
      Window window(dir);
      window.Type("Edit1", dir / "in.img");
      window.Type("Edit2", dir / "out.BIL");
      window.Click("Button3");
      VerifyResults(window, kFormula);

      window.Type("Edit1", dir / "missing.img");
      window.Type("Edit2", dir / "other.BIL");
      window.Click("Button3");
      // The cursor is back before the error box.
      // The system's text, and the file with the operating system's reason on a second line.
      VerifyOneErrorBox(window, "File not found.\n" + Q(dir / "missing.img") + ": No such file or directory",
                        false);
      VerifyNoResults(window);
      QVERIFY(!fs::exists(dir / "other.bil"));

      // The window goes on: the next conversion runs.
      window.Type("Edit1", dir / "in.img");
      window.Click("Button3");
      VerifyResults(window, QStringLiteral("([other.bil] * 0.00390625) + -0.3203125"));
      // A failure shown by the component's own box clears them as well.
      window.Type("Edit1", dir / "invalid.img");
      window.Click("Button3");
      QCOMPARE(window.boxes.size(), std::size_t{2});
      QCOMPARE(window.boxes[1].text, QStringLiteral("No valid image attached"));
      VerifyNoResults(window);
      window.Type("Edit1", dir / "missing.img");
      window.Click("Button3");
    }
    // The paths of the failed conversion come back at the next start.
    Window next(dir);
    QCOMPARE(next.Edit("Edit1").text(), Q(dir / "missing.img"));
    QCOMPARE(next.Edit("Edit2").text(), Q(dir / "other.BIL"));
    VerifyNoResults(next);
  }

  // The settings file: beside the executable when a quorvel.ini is there (a portable install), otherwise
  // under $XDG_CONFIG_HOME/quorvel/, its folders created at the first conversion.
  void theSettingsFileLivesWhereLinuxKeepsThem_data() {
    QTest::addColumn<bool>("portable");
    QTest::newRow("configuration folder") << false;
    QTest::newRow("portable install") << true;
  }
  void theSettingsFileLivesWhereLinuxKeepsThem() {
    QFETCH(bool, portable);
    TempDir dir;
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    const std::string ini = portable ? dir / "quorvel.ini" : ConfigIni(dir);
    if (portable) WriteFileText(ini, "[files]\ninput=/earlier.img\n");
    {
      Window window(dir);
      QCOMPARE(window.Edit("Edit1").text(), portable ? QStringLiteral("/earlier.img") : QString());
      QVERIFY(!fs::exists(dir / "config"));  // nothing written before a conversion
      window.Type("Edit1", dir / "in.img");
      window.Type("Edit2", dir / "out.BIL");
      window.Click("Button3");
      QVERIFY(window.boxes.empty());
    }
    QCOMPARE(ReadFileText(ini),
             "[files]\ninput=" + (dir / "in.img") + "\noutput=" + (dir / "out.BIL") + "\n");
    QCOMPARE(fs::exists(dir / "config"), !portable);
    QCOMPARE(fs::exists(dir / "quorvel.ini"), portable);
    Window next(dir);
    QCOMPARE(next.Edit("Edit1").text(), Q(dir / "in.img"));
  }

  // A configuration folder that cannot be made stops the conversion before anything is written.
  void aSettingsFolderThatCannotBeMadeEndsTheConversion() {
    TempDir dir;
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    WriteFileText(dir / "config", "a file where the folder should be");
    Window window(dir);
    window.Type("Edit1", dir / "in.img");
    window.Type("Edit2", dir / "out.BIL");
    window.Click("Button3");
    VerifyOneErrorBox(window, "Unable to write to " + Q(ConfigIni(dir)) + ".", false);
    QVERIFY(!fs::exists(dir / "out.hdr"));
  }

  void aSettingsFileThatCannotBeWrittenEndsTheConversion() {
    TempDir dir;
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    fs::create_directory(dir / "quorvel.ini");  // tests run as root: permissions would not stop the write
    Window window(dir);
    window.Type("Edit1", dir / "in.img");
    window.Type("Edit2", dir / "out.BIL");
    window.Click("Button3");
    VerifyOneErrorBox(window, "Unable to write to " + Q(dir / "quorvel.ini") + ".", false);
    VerifyNoResults(window);
    QCOMPARE(dir.Entries(), (std::vector<std::string>{"in.img", "quorvel.ini"}));
  }

  // The image component's own message reaches a real error box of the window, under the busy cursor, as it
  // is (no full stop added); the conversion then ends without a file.
  void theComponentsMessagesGoToTheWindowsErrorBox() {
    TempDir dir;
    TestImage bad = TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L);
    bad.kind = 2;  // no such kind
    bad.WriteTo(dir / "bad.img");
    testing::ErrorBoxRecorder outside;
    {
      Window window(dir);
      window.Type("Edit1", dir / "bad.img");
      window.Type("Edit2", dir / "out.BIL");
      window.Click("Button3");
      VerifyOneErrorBox(window, QStringLiteral("No valid image attached"), true);
      VerifyNoResults(window);
      QVERIFY(!fs::exists(dir / "out.hdr") && !fs::exists(dir / "out.bil"));
      QVERIFY(outside.texts().empty());
    }
    // Destroyed, the window gives the error boxes back.
    quorvel::ShowErrorBox("after");
    QCOMPARE(outside.texts(), std::vector<std::string>{"after"});
  }

  void theErrorBoxIsAnErrorWithOneButton() {
    QWidget parent;
    const auto box = MakeErrorBox(&parent, QStringLiteral("Quorvel"), QStringLiteral("File not found."));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(box->text(), QStringLiteral("File not found."));
    QCOMPARE(box->parentWidget(), &parent);
    QVERIFY(box->windowModality() != Qt::NonModal);
  }

  void applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed") << "/usr/local/bin/quorvel"
                               << "quorvel";
    QTest::newRow("upper case, extension") << "C/QUORVEL.EXE"
                                           << "Quorvel";
    QTest::newRow("first full stop") << "/opt/my.Tool.v2"
                                     << "my";
    QTest::newRow("dot in a folder") << "/a.b/quorvel-Cli"
                                     << "quorvel-cli";
    QTest::newRow("no folder") << "x"
                               << "x";
  }
  void applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path.toStdString()), title);
  }

  void theSettingsFileLiesBesideTheExecutable() {
    QCOMPARE(Q(FolderOf(ExecutablePath())),
             QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
    // A portable install: the quorvel.ini in the program's folder.
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    testing::WriteFileText(dir / "bin/quorvel.ini", "");
    QCOMPARE(WindowSettingsPath(FolderOf(dir / "bin/quorvel")), dir / "bin/quorvel.ini");
  }

  // Each dialog opens on the file last chosen in it (not on its box's text); a confirmed file replaces the
  // box's whole text, a cancel changes nothing.
  void browseButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("save");
    QTest::newRow("input") << "Button1"
                           << "Edit1" << false;
    QTest::newRow("output") << "Button2"
                            << "Edit2" << true;
  }
  void browseButtons() {
    QFETCH(QString, button);
    QFETCH(QString, edit);
    QFETCH(bool, save);
    TempDir dir;
    Window window(dir);
    TForm1& form = window.form();
    std::vector<FileDialogRequest> requests;
    std::vector<std::optional<QString>> answers = {QStringLiteral("/maps/first"), std::nullopt,
                                                   QStringLiteral("/maps/second.BIL")};
    const FileDialogRunner runner = [&](QWidget* parent, const FileDialogRequest& request) {
      if (parent != &form) qFatal("the dialog is not modal to the window");
      requests.push_back(request);
      return answers[requests.size() - 1];
    };
    TFileDialog& dialog = save ? form.SaveDialog1 : form.OpenDialog1;
    TFileDialog& other = save ? form.OpenDialog1 : form.SaveDialog1;
    dialog.SetRunner(runner);
    other.SetRunner([](QWidget*, const FileDialogRequest&) -> std::optional<QString> {
      qFatal("the other dialog opened");
    });
    const QByteArray b = button.toLatin1(), e = edit.toLatin1();

    window.Type(e, "typed");
    window.Click(b);
    QCOMPARE(window.Edit(e).text(), QStringLiteral("/maps/first"));
    window.Type(e, "typed again");
    window.Click(b);
    QCOMPARE(window.Edit(e).text(), QStringLiteral("typed again"));
    window.Click(b);
    QCOMPARE(window.Edit(e).text(), QStringLiteral("/maps/second.BIL"));

    QCOMPARE(requests.size(), std::size_t{3});
    for (const FileDialogRequest& r : requests) {
      QCOMPARE(r.kind, save ? FileDialogKind::Save : FileDialogKind::Open);
      QCOMPARE(r.filter, save ? QStringLiteral("BIL files (*.BIL);;GeoTIFF (*.tif)")
                              : QStringLiteral("Windisp images (*)"));
    }
    QCOMPARE(requests[0].initial_file, QString());
    QCOMPARE(requests[1].initial_file, QStringLiteral("/maps/first"));
    QCOMPARE(requests[2].initial_file, QStringLiteral("/maps/first"));
    QVERIFY(window.boxes.empty());
  }

  void theDialogsAreSetUpAsDesigned() {
    TempDir dir;
    for (const bool save : {false, true}) {
      QFileDialog dialog;
      const std::string initial = dir / "chosen.BIL";
      ConfigureFileDialog(dialog, {save ? FileDialogKind::Save : FileDialogKind::Open,
                                   QStringLiteral("BIL files (*.BIL);;GeoTIFF (*.tif)"), Q(initial)});
      QCOMPARE(dialog.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
      QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);  // a name that does not exist is accepted
      QCOMPARE(dialog.options(),
               save ? QFileDialog::Options(QFileDialog::DontConfirmOverwrite) : QFileDialog::Options());
      QCOMPARE(dialog.defaultSuffix(), QString());
      QCOMPARE(dialog.nameFilters(), (QStringList{"BIL files (*.BIL)", "GeoTIFF (*.tif)"}));
      QCOMPARE(dialog.selectedFiles(), QStringList{Q(initial)});
      QCOMPARE(dialog.directory().absolutePath(), Q(dir.path()));
    }
  }

  // Where a dialog opens: on the file last chosen in it, unless the box names another folder that exists (or
  // has one above it that exists); and which extension a name chosen in the save dialog gets.
  void dialogsOpenInTheBoxsFolderAndNamesGetTheFiltersExtension() {
    TempDir dir;
    fs::create_directories(dir / "maps");
    fs::create_directories(dir / "other");
    const struct {
      const char* what;
      std::string box, last_chosen;
      DialogStart start;
    } starts[] = {
        {"nothing typed, nothing chosen", "", "", {"", ""}},
        {"a name without a folder: the file last chosen", "typed", "/maps/first", {"", "/maps/first"}},
        {"the box's folder", dir / "maps/out.BIL", "", {dir / "maps", ""}},
        {"the file last chosen is in the box's folder",
         dir / "maps/out.BIL",
         dir / "maps/first.BIL",
         {"", dir / "maps/first.BIL"}},
        {"the box names another folder than the file last chosen",
         dir / "maps/out.BIL",
         dir / "other/a.BIL",
         {dir / "maps", ""}},
        {"the nearest folder that exists", dir / "missing/deeper/out.BIL", "", {dir.path(), ""}},
        {"a box that names a folder", dir / "maps/", "", {dir / "maps/", ""}},
    };
    for (const auto& row : starts) {
      const DialogStart start = DialogStartOf(row.box, row.last_chosen);
      QVERIFY2(start.folder == row.start.folder && start.file == row.start.file,
               (std::string(row.what) + ": " + start.folder + " | " + start.file).c_str());
    }
    const struct {
      std::string chosen, pattern, named;
    } names[] = {
        {"/maps/out", "*.tif", "/maps/out.tif"},     {"/maps/out", "*.BIL", "/maps/out.BIL"},
        {"/maps/out.bil", "*.tif", "/maps/out.bil"}, {"/maps/out", "*", "/maps/out"},
        {"/maps.d/out", "*.tif", "/maps.d/out.tif"}, {"/maps/", "*.tif", "/maps/"},
    };
    for (const auto& row : names) QCOMPARE(WithFilterExtension(row.chosen, row.pattern), row.named);
  }

  // The real dialogs, answered as a user would: each opens in the folder of the path in its box, and a name
  // typed without an extension into the save dialog gets the chosen filter's, so that choosing "GeoTIFF"
  // writes a GeoTIFF.
  void theRealDialogsOpenInTheBoxsFolderAndAddTheFiltersExtension() {
    TempDir dir;
    fs::create_directories(dir / "maps");
    fs::create_directories(dir / "in");
    const struct {
      const char* what;
      const char* button;
      const char* edit;
      std::string box;  // the box's text before the click
      QString filter;   // the filter chosen, or empty to keep the first
      QString typed;
      std::string folder, result;
    } rows[] = {
        {"GeoTIFF chosen, a name without an extension", "Button2", "Edit2", dir / "maps/earlier.BIL",
         QStringLiteral("GeoTIFF (*.tif)"), QStringLiteral("chosen"), dir / "maps", dir / "maps/chosen.tif"},
        {"BIL files kept, a name without an extension",
         "Button2",
         "Edit2",
         dir / "maps/earlier.BIL",
         {},
         QStringLiteral("chosen"),
         dir / "maps",
         dir / "maps/chosen.BIL"},
        {"a name with an extension of its own keeps it", "Button2", "Edit2", dir / "maps/earlier.BIL",
         QStringLiteral("GeoTIFF (*.tif)"), QStringLiteral("chosen.bil"), dir / "maps",
         dir / "maps/chosen.bil"},
        {"the open dialog adds nothing",
         "Button1",
         "Edit1",
         dir / "in/earlier.img",
         {},
         QStringLiteral("picked"),
         dir / "in",
         dir / "in/picked"},
    };
    for (const auto& row : rows) {
      Window window(dir);
      window.Type(row.edit, row.box);
      QString opened_in;
      QTimer::singleShot(0, &window.form(), [&] {
        auto* dialog = window.form().findChild<QFileDialog*>();
        if (dialog == nullptr) qFatal("no dialog");
        opened_in = dialog->directory().absolutePath();
        if (!row.filter.isEmpty()) dialog->selectNameFilter(row.filter);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) qFatal("the dialog has no name box");
        name->clear();
        QTest::keyClicks(name, row.typed);
        QTest::keyClick(name, Qt::Key_Return);
      });
      window.Click(row.button);
      QVERIFY2(opened_in == Q(row.folder), (std::string(row.what) + ": " + opened_in.toStdString()).c_str());
      QVERIFY2(window.Edit(row.edit).text() == Q(row.result),
               (std::string(row.what) + ": " + window.Edit(row.edit).text().toStdString()).c_str());
    }
  }

  // The decimal symbol follows the regional settings when the system announces their change.
  void aLocaleChangeSwitchesTheDecimalSymbol() {
    TempDir dir;
    const std::string locale_dir = dir / "locales";
    fs::create_directory(locale_dir);
    QVERIFY2(quorvel::testing::CompileLocale(locale_dir, "de_DE"),
             "localedef cannot make de_DE.UTF-8 (is the locales package in?)");
    TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
    fs::create_directories(fs::path(ConfigIni(dir)).parent_path());
    WriteFileText(ConfigIni(dir), "[options]\ngeoreference=0\n");  // the legacy form, in the locale's numbers
    Window window(dir);
    window.Type("Edit1", dir / "in.img");
    window.Type("Edit2", dir / "out.BIL");

    qputenv("LOCPATH", QByteArray::fromStdString(locale_dir));
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCOMPARE(DecimalSymbol(), std::string("."));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&window.form(), &change);
    const std::string symbol = DecimalSymbol();
    qunsetenv("LC_ALL");
    qunsetenv("LOCPATH");
    QCOMPARE(symbol, std::string(","));

    window.Click("Button3");
    VerifyResults(window, QStringLiteral("([out.bil] * 0,00390625) + -0,3203125"));
    QVERIFY(ReadFileText(dir / "out.hdr")
                .ends_with("ULXMAP        20,0000\r\nULYMAP        45,0000\r\n"
                           "XDIM          0,3750\r\nYDIM          0,3333\r\n"));

    QEvent back(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&window.form(), &back);
    QCOMPARE(DecimalSymbol(), std::string("."));
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::WindowTest)
#include "window_test.moc"
