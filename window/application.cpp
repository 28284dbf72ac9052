#include "window/application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace quorvel {

std::string ExecutablePath() {
  return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath().toStdString();
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

QString ApplicationTitle(const std::string& executable_path) {
  const QString name = QString::fromStdString(executable_path.substr(FolderOf(executable_path).size()));
  const QString stem = name.left(name.indexOf(QLatin1Char('.')));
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
