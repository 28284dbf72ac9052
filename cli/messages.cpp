/*
 * Builds the texts for standard error and adapts a formula to the user's character set. The
 * functions return strings and print nothing, so callers can hold a message back until its turn.
 */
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
    // The image's own path is left out because MessageLine already puts it in front.
    if (!io->path().empty() && io->path() != image) text += ": " + io->path();
    if (io->system_error() != 0) text += ": " + io->SystemReason();
  }
  return text;
}

std::optional<std::string> ExtraBytesWarning(const std::string& image, int rows, int cols) {
  if (rows < 0 || cols < 0) return std::nullopt;
  const auto file_size = RegularFileSize(image);
  if (!file_size) return std::nullopt;
  // The product is taken in 64 bits: 50000 x 50000 is 2500000000, more than a 32-bit int holds.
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
  // The size less one leaves out the terminating null, so just the sign's bytes are replaced. The
  // loop ends because "*" never brings the sign back.
  for (std::size_t at; (at = text.find(kTimes)) != std::string::npos;)
    text.replace(at, sizeof kTimes - 1, "*");
  return text;
}

}  // namespace quorvel
