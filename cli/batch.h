// Converting many images: finding them (folders walked, their tree mirrored under the output folder),
// converting several at once, printing what happened in the order of the inputs, and the records for the
// report.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "cli/output_form.h"
#include "cli/report.h"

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

// The items for the command line's PATHs, in order: a file converts to `out_dir`/NAME.bil (NAME: its file
// name with the extension replaced); a folder converts the files in it, in the byte order of their names,
// each to the same relative place under `out_dir` (`recursive`: its subfolders too, except `out_dir` itself
// and links to folders). The folders of the mirrored tree are created here, for the images in them. A file
// of a folder that is no valid image, or not a regular file, is skipped. Two images that would write the
// same files: the later one is refused. `mirror_folders` false: the folders under `out_dir` are not created
// (a run that only reads the images).
std::vector<BatchItem> FindImages(const std::vector<std::string>& paths, const std::string& out_dir,
                                  bool recursive, bool mirror_folders = true);

struct BatchOptions {
  unsigned jobs = 1;              // images converted at a time, each with its own image component
  bool skip_existing = false;     // skip an image whose files are complete (OutputForm::complete)
  bool name_lines = true;         // standard output lines read "IMAGE: formula", not just the formula
  bool progress = false;          // show on standard error which image the run is at (a terminal)
  bool watch_interrupts = false;  // SIGINT, SIGTERM or SIGHUP stop the run after the images under way
};

struct BatchResult {
  std::vector<ImageRecord> records;  // of every image finished, in the order of the inputs
  int interrupted_by = 0;            // the signal that stopped the run, or 0
};

// Converts the items, printing for each, in the order of the items: its messages on `err` (warnings, the
// component's messages, the error or why it was skipped, each "quorvel-cli: IMAGE: ...") and, converted, its
// formula line on `out`. The component's error boxes are routed to the image whose job shows them for the
// duration of the run. The decimal symbol must have been read before.
BatchResult RunBatch(const std::vector<BatchItem>& items, const OutputForm& form, const BatchOptions& options,
                     std::ostream& out, std::ostream& err);

// "N converted, M failed, K skipped".
std::string Summary(const std::vector<ImageRecord>& records);

}  // namespace quorvel
