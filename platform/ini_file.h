// TIniFile: the settings store on a text file of sections ("[name]" lines) and "key=value" lines.
//
// Section and key names match without regard to ASCII case; the first matching section and key count. Every
// read reads the file afresh, and a file that is missing or cannot be read reads as empty. Every write
// reaches the file at once: the whole new text goes to a temporary file in the same folder, is flushed to the
// disk and then renamed over the old file, so a crash or a full disk leaves either the old file or the new
// one, never a mix. Other sections, keys and lines are kept as they were; the first write creates the file
// and the section.
#pragma once

#include <string>

#include "platform/settings.h"

namespace quorvel {

class TIniFile : public SettingsStore {
 public:
  // Names the file; touches nothing.
  explicit TIniFile(std::string path) : path_(std::move(path)) {}

  const std::string& FileName() const noexcept { return path_; }

  // The value after the "=" of the key's line, exactly as written there (no blanks or quotes removed), or
  // `default_value` when the file, the section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) const override;

  // Sets the key's line to "key=value", adding the section and the key where they are missing. Raises
  // "Unable to write to %s" (WriteFileError, the full path) when the file cannot be read or replaced, and for
  // names or values that the file's line format cannot hold (line breaks, "]" in a section, "=" in a key);
  // the file is then unchanged.
  void WriteString(const std::string& section, const std::string& key, const std::string& value) override;

 private:
  std::string path_;
};

}  // namespace quorvel
