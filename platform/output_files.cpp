#include "platform/output_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <random>
#include <string_view>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace quorvel {

namespace {

constexpr char kTagDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTagSize = 8;
constexpr char kSuffix[] = ".part";

// The machine's name as it goes into a temporary name: letters, digits, "-" and "." kept, anything else "_".
std::string HostTag() {
  std::string host = HostName();
  for (char& c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
  }
  return host;
}

// The part of a temporary name that stands for the final name `name`, so that the temporary name takes no
// more than `room`: the name itself, or, when it is longer, as much of its start as fits before "~" and its
// extension, so that the temporaries of an image's .hdr and .bil are told apart.
std::string NameInTemporary(const std::string& name, std::size_t room) {
  if (FileNameLength(name) <= room) return name;
  std::string extension = ExtensionOf(name);
  if (FileNameLength(extension) > room / 4) extension.clear();
  const std::size_t end = FileNameLength(extension) + 1;
  return FileNameStart(name.substr(0, name.size() - extension.size()), room - end) + "~" + extension;
}

// A hidden name beside the final one, unlikely to be taken, that says which process on which machine made
// it: ".NAME.TAG.PID@HOST.part" (TAG: 8 random letters and digits), with NAME shortened where the whole
// would not fit into a file name: a temporary name fits wherever its final name fits.
std::string TemporaryName(const std::string& final_path, std::mt19937_64& random) {
  std::string tag;
  for (std::size_t i = 0; i < kTagSize; ++i) tag += kTagDigits[random() % 36];
  const std::string name = FileNameOf(final_path);
  const std::string ending = "." + tag + "." + std::to_string(ProcessId()) + "@" + HostTag() + kSuffix;
  const std::size_t taken = FileNameLength(ending) + 1;  // and the leading "."
  const std::size_t room = kLongestFileName > taken ? kLongestFileName - taken : 1;
  return final_path.substr(0, final_path.size() - name.size()) + "." + NameInTemporary(name, room) + ending;
}

// The process id in a temporary name made on the machine `host`, or nothing for any other name.
std::optional<long> MakerOf(const std::string& name, const std::string& host) {
  const std::string ending = "@" + host + kSuffix;
  if (name.size() <= ending.size() || name[0] != '.' || !name.ends_with(ending)) return std::nullopt;
  const std::string rest = name.substr(0, name.size() - ending.size());  // ".NAME.TAG.PID"
  const std::size_t pid_dot = rest.find_last_of('.');
  if (pid_dot == std::string::npos || pid_dot < kTagSize + 2) return std::nullopt;
  long pid = 0;
  const char* first = rest.data() + pid_dot + 1;
  const char* last = rest.data() + rest.size();
  const auto parsed = std::from_chars(first, last, pid);
  if (first == last || parsed.ec != std::errc() || parsed.ptr != last || pid <= 0) return std::nullopt;
  const std::size_t tag_start = pid_dot - kTagSize;
  if (rest[tag_start - 1] != '.' || tag_start - 1 < 2) return std::nullopt;  // a NAME of one byte at least
  for (std::size_t i = tag_start; i < pid_dot; ++i) {
    if (std::string_view(kTagDigits).find(rest[i]) == std::string_view::npos) return std::nullopt;
  }
  return pid;
}

}  // namespace

std::vector<std::string> OutputFiles::RemoveStaleTemporaries(const std::string& folder) {
  std::vector<std::string> removed;
  const auto names = FolderNames(folder);
  if (!names) return removed;
  const std::string host = HostTag();
  const long own = ProcessId();
  for (const std::string& name : *names) {
    const std::optional<long> maker = MakerOf(name, host);
    // This process has made none yet; an earlier one of the same id has ended.
    if (!maker || (*maker != own && ProcessIsRunning(*maker))) continue;
    const std::string path = JoinPath(folder, name);
    const auto status = LinkStatusOf(path);
    if (!status) continue;
    if ((status->kind == FileKind::kRegular && RemoveFile(path)) ||
        (status->kind == FileKind::kFolder && RemoveTree(path)))
      removed.push_back(path);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

OutputFiles::~OutputFiles() {
  for (Entry& entry : entries_) {
    entry.file = File();  // closes silently
    if (entry.temporary.empty()) continue;
    entry.folder ? RemoveTree(entry.temporary) : RemoveFile(entry.temporary);
  }
}

File& OutputFiles::Create(const std::string& final_path) {
  std::mt19937_64 random(std::random_device{}());
  // Created exclusively, so an existing file of that name (or a link planted there) is never written.
  for (int attempt = 0;; ++attempt) {
    std::string temporary = TemporaryName(final_path, random);
    File file;
    try {
      file = File::CreateNew(temporary, final_path);
    } catch (const InOutError& e) {
      if (e.NameTaken() && attempt < 100) continue;
      throw;
    }
    entries_.push_back({std::move(file), std::move(temporary), final_path});
    return entries_.back().file;
  }
}

std::string OutputFiles::CreateNamed(const std::string& final_path) {
  Create(final_path).Close();
  return entries_.back().temporary;
}

std::string OutputFiles::CreateFolderNamed(const std::string& final_path) {
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0;; ++attempt) {
    std::string temporary = TemporaryName(final_path, random);
    try {
      CreateNewFolder(temporary, final_path);
    } catch (const InOutError& e) {
      if (e.NameTaken() && attempt < 100) continue;
      throw;
    }
    entries_.push_back({File(), temporary, final_path, true});
    return temporary;
  }
}

File OutputFiles::CreateScratch(const std::string& beside_path) {
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0;; ++attempt) {
    const std::string temporary = TemporaryName(beside_path + ".scratch", random);
    try {
      File file = File::CreateNew(temporary, beside_path);
      RemoveFile(temporary);
      return file;
    } catch (const InOutError& e) {
      if (e.NameTaken() && attempt < 100) continue;
      throw;
    }
  }
}

void OutputFiles::CommitFolder(const Entry& entry) {
  if (!LinkStatusOf(entry.final_path)) {
    RenameToFreeName(entry.temporary, entry.final_path, entry.final_path);
    return;
  }
  // The earlier output goes aside under a temporary name of this process, so that a run killed before it is
  // removed leaves nothing that a later run would not remove; it comes back when the new one cannot go in.
  std::mt19937_64 random(std::random_device{}());
  std::string aside;
  for (int attempt = 0;; ++attempt) {
    aside = TemporaryName(entry.final_path, random);
    if (!LinkStatusOf(aside) || attempt >= 100) break;
  }
  RenameToFreeName(entry.final_path, aside, entry.final_path);
  try {
    RenameToFreeName(entry.temporary, entry.final_path, entry.final_path);
  } catch (const InOutError&) {
    try {
      RenameToFreeName(aside, entry.final_path, entry.final_path);
    } catch (const InOutError&) {  // the first error is the one to report
    }
    throw;
  }
  RemoveTree(aside);
}

void OutputFiles::RemoveOnCommit(const std::string& path) {
  stale_.push_back(path);
}

void OutputFiles::Commit() {
  for (Entry& entry : entries_) entry.file.Close();
  for (const Entry& entry : entries_) {
    if (!entry.folder && IsFolder(entry.final_path)) ThrowFolderInTheWay(entry.final_path);
  }
  for (Entry& entry : entries_) {
    if (entry.folder) {
      CommitFolder(entry);
    } else {
      RenameReplacing(entry.temporary, entry.final_path, entry.final_path);
    }
    entry.temporary.clear();
  }
  for (const std::string& path : stale_) {
    const auto status = LinkStatusOf(path);
    if (status && status->kind != FileKind::kFolder) RemoveFile(path);
  }
}

}  // namespace quorvel
