#include "platform/paths.h"

namespace quorvel {

const char* const kPathSeparators = "/";
// ":" and "\\" are characters of a file name ("10:30.bil").
const char* const kFileNameSeparators = "/";
const char kPreferredSeparator = '/';

std::size_t FileNameLength(const std::string& name) {
  return name.size();
}

}  // namespace quorvel
