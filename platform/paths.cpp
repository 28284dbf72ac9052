#include "platform/paths.h"

#include <cstring>

namespace quorvel {

namespace {

// The index just after the last character that ends the folder part, or 0 when there is none.
std::size_t NameStart(const std::string& path) {
  const std::size_t last = path.find_last_of(kFileNameSeparators);
  return last == std::string::npos ? 0 : last + 1;
}

bool IsFolderSeparator(char c) {
  return c != '\0' && std::strchr(kPathSeparators, c) != nullptr;
}

// A drive's ":" (on Windows): it ends the folder part but is no separator of folders.
bool IsDriveMark(char c) {
  return EndsFolderPart(c) && !IsFolderSeparator(c);
}

// Where the extension of the path's file begins: at its last full stop when no "\\", "/" or ":" follows it,
// on every system (an extension holds none of them), or npos.
std::size_t ExtensionStart(const std::string& path) {
  const std::size_t last = path.find_last_of(".\\/:");
  return last != std::string::npos && path[last] == '.' ? last : std::string::npos;
}

}  // namespace

bool EndsFolderPart(char c) {
  return c != '\0' && std::strchr(kFileNameSeparators, c) != nullptr;
}

std::string FileNameOf(const std::string& path) {
  return path.substr(NameStart(path));
}

std::string FolderOf(const std::string& path) {
  const std::size_t start = NameStart(path);
  return start == 0 ? std::string(".") : WithoutTrailingSeparators(path.substr(0, start));
}

std::string ExtensionOf(const std::string& path) {
  const std::size_t dot = ExtensionStart(path);
  return dot == std::string::npos || dot == NameStart(path) ? std::string() : path.substr(dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  const std::size_t dot = ExtensionStart(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (EndsInSeparator(folder)) return folder + name;
  const std::size_t last = folder.find_last_of(kPathSeparators);
  return folder + (last == std::string::npos ? kPreferredSeparator : folder[last]) + name;
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && EndsFolderPart(path.back());
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsFolderSeparator(path.back()) && !IsDriveMark(path[path.size() - 2]))
    path.pop_back();
  return path;
}

std::vector<std::string> NamesUnder(const std::string& folder, const std::string& path) {
  const std::string base = WithoutTrailingSeparators(folder);
  if (base.empty() || path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return {};
  std::size_t at = base.size();
  if (!EndsInSeparator(base) && !EndsFolderPart(path[at])) return {};
  std::vector<std::string> names;
  while (at < path.size()) {
    while (at < path.size() && EndsFolderPart(path[at])) ++at;
    std::size_t end = at;
    while (end < path.size() && !EndsFolderPart(path[end])) ++end;
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end;
  }
  return names;
}

std::string FileNameStart(const std::string& name, std::size_t length) {
  const auto continues = [&](std::size_t at) {
    return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80;
  };
  std::size_t end = 0, taken = 0;  // the whole characters that fit, and what they take
  while (end < name.size()) {
    std::size_t next = end + 1;
    while (next < name.size() && continues(next)) ++next;
    taken += FileNameLength(name.substr(end, next - end));
    if (taken > length) break;
    end = next;
  }
  return name.substr(0, end);
}

}  // namespace quorvel
