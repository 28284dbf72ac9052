// Converting many images: several at once, printing what happened in the order of the inputs, and the
// records for the report. The images come from the walk of the command line's paths (cli/image_walk.h).
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/image_walk.h"
#include "cli/output_form.h"
#include "cli/report.h"
#include "convert/georeference.h"
#include "image/image_header.h"
#include "platform/console.h"
#include "platform/interruption.h"

namespace quorvel {

struct BatchOptions {
  unsigned jobs = 1;           // images converted at a time, each with its own image component
  bool skip_existing = false;  // skip an image whose files are complete (OutputForm::Complete)
  bool name_lines = true;      // standard output lines read "IMAGE: formula", not just the formula
  bool progress = false;       // show on standard error which image the run is at (a terminal)
  LineRedraw progress_redraw = LineRedraw::kEscapeCode;  // how the terminal redraws that line
  bool bounds = false;                                   // give each record its bounds (for a report)
  // The signals that stop the run, or nullptr: after the first one no image starts; the images under way
  // finish whole, unless `abandon_at_first` or a second signal: then they are abandoned at once, leaving
  // nothing behind (a form that cannot be abandoned, the legacy one, finishes).
  const InterruptionWatch* interruptions = nullptr;
  bool abandon_at_first = false;
  // Called for each image whose files are complete when its turn ends (converted, or skipped because they
  // were), on the job's thread, with its header and the job's own EdgeBounds: the catalogue's item of
  // convert --stac. What it raises fails the image; its files stay.
  std::function<void(const BatchItem& item, const ImageHeader& header, EdgeBounds& edges)> on_complete;
};

struct BatchResult {
  std::vector<ImageRecord> records;  // of every image finished, in the order of the inputs
  std::size_t unfinished = 0;        // images not started or abandoned after an interruption
};

// Converts the items, printing for each, in the order of the items: its messages on `err` (warnings, the
// component's messages, the error or why it was skipped, each "quorvel-cli: IMAGE: ...") and, converted, its
// formula line on `out`. The component's error boxes are routed to the image whose job shows them for the
// duration of the run. The decimal symbol must have been read before. An image abandoned after an
// interruption has no record and prints nothing.
BatchResult RunBatch(const std::vector<BatchItem>& items, const BatchForm& form, const BatchOptions& options,
                     std::ostream& out, std::ostream& err);

// "N converted, M failed, K skipped".
std::string Summary(const std::vector<ImageRecord>& records);

}  // namespace quorvel
