// Small text files read and replaced whole (the settings file).
#pragma once

#include <string>

namespace quorvel {

struct WholeFileText {
  std::string text;
  bool read = false;     // the whole text was read
  bool missing = false;  // there is no file of that name
};

// The whole of the file at `path`.
WholeFileText ReadWholeFile(const std::string& path);

// Replaces the file at `path` by `text` through a temporary file beside it: written, flushed to the disk,
// then renamed over the old one. On a failure the temporary file is removed and the old file stays whole; a
// file that exists keeps its permissions. False on a failure.
bool ReplaceWholeFile(const std::string& path, const std::string& text);

}  // namespace quorvel
