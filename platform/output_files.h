// Output written whole or not at all. Each file (or folder of files) is written under a temporary name in the
// folder of its final name and renamed into place only when every output of the set is complete; a set that
// is not committed removes its temporary files and folders when it ends, so a failure or an interruption
// leaves the folder as it was.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace quorvel {

class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // Closes and removes every temporary file and folder that was not committed; errors are not reported.
  ~OutputFiles();

  // Creates an empty temporary file beside `final_path` (in its folder, a hidden name of its own) that
  // Commit will rename to `final_path`. Raises the input/output error of the creation. The file stays owned
  // by the set: write through the reference, and leave closing to Commit. Its errors name `final_path`.
  File& Create(const std::string& final_path);

  // Creates the temporary file of `final_path` as Create does, closed, and gives its name: for a library
  // that writes a file by its name. Commit renames it into place with the others.
  std::string CreateNamed(const std::string& final_path);

  // Creates an empty temporary folder beside `final_path`, named as the temporary files are, and gives its
  // name: for an output that is a folder of files (a Zarr store), which the caller writes into. Commit
  // renames it to `final_path` with the others, replacing whatever that name holds: an earlier folder is
  // renamed aside under a temporary name of its own, the new one renamed in, and the earlier one then
  // removed with everything in it (when the new one cannot be renamed in, the earlier one is put back).
  std::string CreateFolderNamed(const std::string& final_path);

  // A scratch file for reading and writing in the folder of `beside_path`, whose name is removed as soon as
  // it is created: it takes space only while the returned File is open, and nothing of it can stay behind.
  static File CreateScratch(const std::string& beside_path);

  // Removes the temporary files and folders in `folder` that a process of this machine made and that no
  // running process owns any more (a run killed outright, or a machine that lost power): their names say
  // which process made them. A temporary folder goes with everything in it; a link of such a name stays.
  // Only the caller's own process must not be writing into the folder yet. Returns the paths removed; what
  // cannot be removed stays, without an error.
  static std::vector<std::string> RemoveStaleTemporaries(const std::string& folder);

  // Names a file that Commit removes, when it exists, once the new files are in place: a companion of an
  // earlier output that the new one does not have.
  void RemoveOnCommit(const std::string& path);

  // Closes every file, then renames each file and folder to its final name in the order they were created.
  // A file's final name held by a folder fails before anything is renamed ("File access denied", EISDIR).
  // Any failure removes what is left of the temporary files and folders and raises its error.
  void Commit();

 private:
  struct Entry {
    File file;
    std::string temporary, final_path;
    bool folder = false;
  };
  // Renames the temporary folder of `entry` into place, as CreateFolderNamed says.
  static void CommitFolder(const Entry& entry);
  std::deque<Entry> entries_;  // a deque: the references Create hands out stay valid
  std::vector<std::string> stale_;
};

}  // namespace quorvel
