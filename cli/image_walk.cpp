#include "cli/image_walk.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>

#include "convert/bil_format.h"
#include "image/image_header.h"
#include "image/image_reasons.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// The extension of a file name in lower case, with its dot, or empty.
std::string LowercaseExtension(const std::string& name) {
  std::string extension = ExtensionOf(name);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

class Finder {
 public:
  Finder(std::string out_dir, bool recursive, std::string report, bool mirror_folders)
      : out_dir_(WithoutTrailingSeparators(std::move(out_dir))),
        out_identity_(File::IdentityOf(out_dir_)),
        recursive_(recursive),
        report_(std::move(report)),
        mirror_folders_(mirror_folders) {}

  void AddPath(const std::string& path) {
    if (IsFolder(path)) {
      Walk(WithoutTrailingSeparators(path), out_dir_);
    } else {
      AddFile(BatchItem{path, JoinPath(out_dir_, ReplaceExtension(FileNameOf(path), ".bil"))});
    }
  }

  std::vector<BatchItem> Take() { return std::move(items_); }

 private:
  // Walks `folder`, whose images go into `out_folder`.
  void Walk(const std::string& folder, const std::string& out_folder) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(NativePath(folder), error), end; !error && it != end;
         it.increment(error)) {
      names.push_back(Utf8Path(it->path().filename()));
    }
    if (error) {
      BatchItem item{folder, ""};
      item.refused = "Cannot read folder: " + error.message();
      items_.push_back(std::move(item));
      return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = JoinPath(folder, name);
      const auto link = LinkStatusOf(path);
      const bool is_link = link && link->kind == FileKind::kLink;
      const auto target = StatusOf(path);
      if (target && target->kind == FileKind::kFolder) {
        if (target->identity == out_identity_) continue;  // the run's own output folder
        // A Zarr store is a cube Quorvel writes, not a folder of images.
        if (LowercaseExtension(name) == ".zarr") {
          BatchItem store{path, "", true};
          store.skipped = "a store Quorvel writes (.zarr)";
          items_.push_back(std::move(store));
          continue;
        }
        if (recursive_ && !is_link) {
          Walk(path, JoinPath(out_folder, name));
          continue;
        }
        // A folder not walked is said, so that a run that finds nothing tells why. Links to folders are not
        // followed: a link back up the tree would never end.
        BatchItem item{path, "", true};
        item.skipped =
            is_link ? "a link to a folder, never followed" : "a folder, walked only with --recursive";
        items_.push_back(std::move(item));
        continue;
      }
      BatchItem item{path, JoinPath(out_folder, ReplaceExtension(name, ".bil")), true};
      const WalkedFile found = ClassifyWalkedFile(path, report_);
      if (found.kind == WalkedKind::kOutput || found.kind == WalkedKind::kOther) item.skipped = found.reason;
      if (found.kind == WalkedKind::kDamagedImage) {
        item.refused = found.reason;
        item.output.clear();  // a damaged image has no files
      }
      AddFile(std::move(item));
    }
  }

  // Only an image takes its place under the output folder: a note "ndvi.txt" or an earlier output "ndvi.bil"
  // beside "ndvi.img" must not take the image's files, and a damaged image has none. A run that only reads
  // the images (`mirror_folders` false) writes no files of theirs: two of one name ("a.img", "a.IMG") are
  // both taken.
  void AddFile(BatchItem item) {
    // A missing input takes no place: it fails as "File not found", however many there are of its name.
    const bool exists = LinkStatusOf(item.input).has_value();
    if (exists && item.refused.empty() && item.skipped.empty() && mirror_folders_) {
      const std::string raster = ReplaceExtension(item.output, ".bil");
      if (!outputs_.insert(raster).second) {
        item.refused = CreateFileError(raster, "another image of this batch was converted there").what();
      } else if (item.walked) {
        std::error_code error;
        const std::string folder = FolderOf(item.output);
        fs::create_directories(NativePath(folder), error);
        if (error) item.refused = "Cannot create folder " + folder + ": " + error.message();
      }
    }
    items_.push_back(std::move(item));
  }

  std::string out_dir_;
  std::optional<File::Identity> out_identity_;
  bool recursive_;
  std::string report_;
  bool mirror_folders_;
  std::vector<BatchItem> items_;
  std::set<std::string> outputs_;
};

}  // namespace

WalkedFile ClassifyWalkedFile(const std::string& path, const std::string& report) {
  static constexpr const char* kOutputExtensions[] = {".bil", ".hdr", ".prj", ".tif", ".tiff", ".png", ".nc"};
  const std::string name = FileNameOf(path);
  const std::string extension = LowercaseExtension(name);
  for (const char* output : kOutputExtensions) {
    if (extension == output) return {WalkedKind::kOutput, "a file Quorvel writes (" + extension + ")"};
  }
  if (!report.empty()) {
    const auto report_identity = File::IdentityOf(report);
    if (report_identity && report_identity == File::IdentityOf(path))
      return {WalkedKind::kOutput, "the run's report"};
  }
  if (!RegularFileSize(path)) return {WalkedKind::kOther, "not a regular file"};
  try {
    const HeaderLoad load = LoadImageHeader(path);
    if (const auto refusal = RefusalOf(load)) {
      if (extension == ".img") return {WalkedKind::kDamagedImage, refusal->message};
      return {WalkedKind::kOther, "not a Windisp image"};
    }
  } catch (const Error&) {  // fails with the reason when it is converted
  }
  return {WalkedKind::kImage, ""};
}

std::vector<BatchItem> FindImages(const std::vector<std::string>& paths, const std::string& out_dir,
                                  bool recursive, const std::string& report, bool mirror_folders) {
  Finder finder(out_dir, recursive, report, mirror_folders);
  for (const std::string& path : paths) finder.AddPath(path);
  return finder.Take();
}

}  // namespace quorvel
