#include "window/file_dialog.h"

#include <QFileDialog>

namespace quorvel {

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  const bool save = request.kind == FileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, save);
  dialog.setNameFilter(request.filter);
  if (!request.initial_file.isEmpty()) dialog.selectFile(request.initial_file);
}

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  ConfigureFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

bool TFileDialog::Execute(QWidget* parent) {
  const std::optional<QString> chosen = runner_(parent, FileDialogRequest{kind_, filter_, file_name_});
  if (!chosen) return false;
  file_name_ = *chosen;
  return true;
}

}  // namespace quorvel
