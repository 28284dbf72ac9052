#include "window/application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace quorvel {

std::string ExecutablePath() {
  return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath().toStdString();
}

QString ApplicationTitle(const std::string& executable_path) {
  const QString stem = QString::fromStdString(ExecutableStem(executable_path));
  return stem.left(1) + stem.mid(1).toLower();  // the first character keeps its case
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& caption, const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

ErrorBoxShower ModalErrorBox(QWidget* parent) {
  return
      [parent](const QString& caption, const QString& text) { MakeErrorBox(parent, caption, text)->exec(); };
}

}  // namespace quorvel
