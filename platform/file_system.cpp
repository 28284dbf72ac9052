#include "platform/file_system.h"

namespace quorvel {

bool IsFolder(const std::string& path) {
  const auto status = StatusOf(path);
  return status && status->kind == FileKind::kFolder;
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  const auto status = StatusOf(path);
  if (!status || status->kind != FileKind::kRegular) return std::nullopt;
  return status->size;
}

bool RemoveTree(const std::string& path) noexcept {
  try {
    std::error_code error;
    std::filesystem::remove_all(NativePath(path), error);
    return !error;
  } catch (...) {  // the path's conversion
    return false;
  }
}

std::optional<File::Identity> File::IdentityOf(const std::string& path) {
  const auto status = StatusOf(path);
  if (!status) return std::nullopt;
  return status->identity;
}

}  // namespace quorvel
