#include "platform/paths.h"

namespace quorvel {

const char* const kPathSeparators = "\\/";
const char* const kFileNameSeparators = "\\/:";
const char kPreferredSeparator = '\\';

std::size_t FileNameLength(const std::string& name) {
  // One UTF-16 unit for each character, two for one of four UTF-8 bytes (beyond U+FFFF).
  std::size_t units = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace quorvel
