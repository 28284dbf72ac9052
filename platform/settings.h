// The settings store: named values in sections, each write reaching the file at once.
#pragma once

#include <string>

namespace quorvel {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& default_value) const = 0;
  // Raises WriteFileError ("Unable to write to %s") when the store cannot be written.
  virtual void WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
};

}  // namespace quorvel
