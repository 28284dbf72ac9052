// The images of a command line's paths: files as given, folders walked (their subfolders too with
// --recursive), each image with the place of its output under an output folder that mirrors the tree walked.
// convert, stack and series find their images through it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// One image of a run and where its files go.
struct BatchItem {
  BatchItem(std::string input_path, std::string output_path, bool found_in_folder = false)
      : input(std::move(input_path)), output(std::move(output_path)), walked(found_in_folder) {}

  std::string input;
  std::string output;   // the output path handed to the conversion (".../NAME.bil")
  bool walked = false;  // found in a folder: a file that is not an image is skipped, not failed
  std::string refused;  // already failed when it was found: the message
  std::string skipped;  // already skipped when it was found: why
};

// What a file found in a walked folder is to a run.
enum class WalkedKind {
  kImage,   // converted
  kOutput,  // skipped by its name: a file Quorvel writes (.bil, .hdr, .prj, .tif, .tiff, .png, the report)
  kOther,   // skipped: not a regular file, or no valid image and not named as one
  kDamagedImage,  // fails: named ".img" (any case) but not a valid image
};

struct WalkedFile {
  WalkedKind kind = WalkedKind::kImage;
  std::string reason;  // skipped: why; damaged: the message ("not a valid image: unknown image kind 7")
};

// What the file at `path`, found in a walked folder, is. `report`: the run's report file, or empty. A file
// that cannot be read is an image: it fails with the reason when it is converted.
WalkedFile ClassifyWalkedFile(const std::string& path, const std::string& report = "");

// The items for the command line's PATHs, in order: a file converts to `out_dir`/NAME.bil (NAME: its file
// name with the extension replaced); a folder converts the files in it, in the byte order of their names,
// each to the same relative place under `out_dir` (`recursive`: its subfolders too, except `out_dir` itself
// and links to folders). A subfolder that is not walked (without `recursive`, or a link) is an item skipped
// with the reason, so that every command says which folders it left and why. The folders of the mirrored tree
// are created here, for the images in them, unless `mirror_folders` is false (a run that only reads the
// images). The files of a folder are taken as ClassifyWalkedFile says (`report`: the run's report, or empty).
// Two images that would write the same files: the later one is refused (not in a run that only reads them,
// `mirror_folders` false).
std::vector<BatchItem> FindImages(const std::vector<std::string>& paths, const std::string& out_dir,
                                  bool recursive, const std::string& report = "", bool mirror_folders = true);

}  // namespace quorvel
