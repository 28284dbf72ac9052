#include "platform/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/errors.h"

namespace quorvel {

namespace {

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the final one, unlikely to be taken: ".NAME.XXXXXXXX.part".
std::string TemporaryName(const std::string& final_path, std::mt19937_64& random) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tag;
  for (int i = 0; i < 8; ++i) tag += kDigits[random() % 36];
  return FolderPart(final_path) + "." + NamePart(final_path) + "." + tag + ".part";
}

}  // namespace

OutputFiles::~OutputFiles() {
  for (Entry& entry : entries_) {
    entry.file = File();  // closes silently
    if (!entry.temporary.empty()) ::unlink(entry.temporary.c_str());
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
      if (e.system_error() == EEXIST && attempt < 100) continue;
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

File OutputFiles::CreateScratch(const std::string& beside_path) {
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0;; ++attempt) {
    const std::string temporary = TemporaryName(beside_path + ".scratch", random);
    try {
      File file = File::CreateNew(temporary, beside_path);
      ::unlink(temporary.c_str());
      return file;
    } catch (const InOutError& e) {
      if (e.system_error() == EEXIST && attempt < 100) continue;
      throw;
    }
  }
}

void OutputFiles::RemoveOnCommit(const std::string& path) {
  stale_.push_back(path);
}

void OutputFiles::Commit() {
  for (Entry& entry : entries_) entry.file.Close();
  for (const Entry& entry : entries_) {
    struct stat st {};
    if (::stat(entry.final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      throw InOutError::FromErrno(EISDIR, entry.final_path);
    }
  }
  for (Entry& entry : entries_) {
    if (::rename(entry.temporary.c_str(), entry.final_path.c_str()) != 0) {
      throw InOutError::FromErrno(errno, entry.final_path);
    }
    entry.temporary.clear();
  }
  for (const std::string& path : stale_) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  }
}

}  // namespace quorvel
