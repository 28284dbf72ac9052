// quorvel: the converter's window. No command-line options; the last paths converted are kept in
// quorvel.ini (see TForm1).
#include <QApplication>

#include "platform/decimal_symbol.h"
#include "platform/process.h"
#include "window/Unit1.h"
#include "window/icon.h"

int main(int argc, char** argv) {
  quorvel::IgnoreFileSizeLimitSignal();
  QApplication application(argc, argv);
  QApplication::setWindowIcon(quorvel::ApplicationIcon());
  quorvel::ReadDecimalSymbol();
  quorvel::TForm1 form;
  form.show();
  return QApplication::exec();
}
