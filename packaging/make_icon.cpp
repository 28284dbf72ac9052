// Writes the program's icon as a PNG for the desktop.
//
//   make_icon OUTPUT.png SIZE
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "window/icon.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fputs("usage: make_icon OUTPUT.png SIZE\n", stderr);
    return 2;
  }
  if (!quorvel::DrawIcon(std::atoi(argv[2])).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
