#include "window/file_dialog.h"

#include <QFileDialog>

namespace quorvel {

QString QtFilter(std::span<const FileFilter> filters) {
  QStringList parts;
  for (const FileFilter& filter : filters)
    parts << QString::fromUtf8(filter.description) + QStringLiteral(" (") +
                 QString::fromUtf8(filter.pattern) + QStringLiteral(")");
  return parts.join(QStringLiteral(";;"));
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  const bool save = request.kind == FileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, save);
  dialog.setNameFilter(request.filter);
  if (!request.initial_folder.isEmpty()) dialog.setDirectory(request.initial_folder);
  if (!request.initial_file.isEmpty()) dialog.selectFile(request.initial_file);
}

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  ConfigureFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  if (request.kind != FileDialogKind::Save) return chosen;
  // The chosen filter's first pattern, "*.tif" of "GeoTIFF (*.tif)".
  const QString filter = dialog.selectedNameFilter();
  const qsizetype open = filter.lastIndexOf(QLatin1Char('(')), close = filter.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close < open) return chosen;
  const QString pattern = filter.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0);
  return QString::fromStdString(WithFilterExtension(chosen.toStdString(), pattern.toStdString()));
}

bool TFileDialog::Execute(QWidget* parent, const QString& box_path) {
  const DialogStart start = DialogStartOf(box_path.toStdString(), file_name_.toStdString());
  const std::optional<QString> chosen =
      runner_(parent, FileDialogRequest{kind_, filter_, QString::fromStdString(start.file),
                                        QString::fromStdString(start.folder)});
  if (!chosen) return false;
  file_name_ = *chosen;
  return true;
}

}  // namespace quorvel
