#include "cli/messages.h"

#include "image/image_header.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace quorvel {

std::string MessageLine(const std::string& image, const std::string& text) {
  std::string line = std::string(kProgramName) + ": ";
  if (!image.empty()) line += image + ": ";
  return line + text;
}

std::string ErrorText(const std::exception& error, const std::string& image) {
  std::string text = error.what();
  if (const auto* create = dynamic_cast<const CreateFileError*>(&error)) {
    if (!create->reason().empty()) text += ": " + create->reason();
  } else if (const auto* io = dynamic_cast<const InOutError*>(&error)) {
    if (!io->path().empty() && io->path() != image) text += ": " + io->path();
    if (io->system_error() != 0) text += ": " + io->SystemReason();
  }
  return text;
}

std::optional<std::string> ExtraBytesWarning(const std::string& image, int rows, int cols) {
  if (rows < 0 || cols < 0) return std::nullopt;
  const auto file_size = RegularFileSize(image);
  if (!file_size) return std::nullopt;
  const std::int64_t expected = static_cast<std::int64_t>(kHeaderSize) + std::int64_t{rows} * cols;
  const auto size = static_cast<std::int64_t>(*file_size);
  if (size <= expected) return std::nullopt;
  return "warning: the file holds " + std::to_string(size - expected) + " bytes beyond its " +
         std::to_string(rows) + " x " + std::to_string(cols) + " pixels (" + std::to_string(size) +
         " bytes in all, " + std::to_string(expected) + " expected); they are not converted";
}

std::string ForTheLocale(std::string text) {
  static constexpr char kTimes[] = "\u00d7";
  if (text.find(kTimes) == std::string::npos || CharacterSetIsUtf8()) return text;
  for (std::size_t at; (at = text.find(kTimes)) != std::string::npos;)
    text.replace(at, sizeof kTimes - 1, "*");
  return text;
}

namespace {

// The size of the regular file `image` names, or nothing.
std::optional<std::int64_t> ImageFileSize(const std::string& image) {
  const auto size = RegularFileSize(image);
  if (!size) return std::nullopt;
  return static_cast<std::int64_t>(*size);
}

}  // namespace

std::optional<std::string> InvalidImageReason(const std::string& image, const HeaderLoad& load) {
  const ImageHeader& h = load.header;
  if (!load.valid) {
    const std::optional<std::int64_t> size = ImageFileSize(image);
    if (!size || *size < static_cast<std::int64_t>(kHeaderSize)) {
      return "the file has " + std::to_string(size.value_or(0)) + " bytes, a header needs " +
             std::to_string(kHeaderSize);
    }
    if (!IsImageKind(h.ImageKind)) return "unknown image kind " + std::to_string(h.ImageKind);
    return "unknown projection code " + std::to_string(h.ProjectionCode);
  }
  if (h.Rows == 0 || h.Cols == 0) return std::string("0 rows or columns");
  return std::nullopt;
}

std::optional<std::string> MissingPixelsReason(const std::string& image, int rows, int cols) {
  if (rows <= 0 || cols <= 0) return std::nullopt;
  const std::optional<std::int64_t> size = ImageFileSize(image);
  const std::int64_t pixel_bytes = std::int64_t{rows} * cols;
  if (!size || *size - static_cast<std::int64_t>(kHeaderSize) >= pixel_bytes) return std::nullopt;
  return "the file ends after " + std::to_string(*size - static_cast<std::int64_t>(kHeaderSize)) +
         " of its " + std::to_string(pixel_bytes) + " pixel bytes";
}

}  // namespace quorvel
