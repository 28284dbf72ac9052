#include <algorithm>
#include <charconv>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/output_form.h"
#include "cli/report.h"
#include "cli/text.h"
#include "convert/bil_format.h"
#include "convert/compression.h"
#include "convert/geotiff_output.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/output_files.h"
#include "platform/paths.h"

namespace quorvel {

namespace {

unsigned JobCount(const std::string& text) {
  unsigned jobs = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || jobs < 1 || jobs > 1024) {
    throw UsageError("--jobs needs a number from 1 to 1024");
  }
  return jobs;
}

}  // namespace

int Convert(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("convert"), args);
  const std::optional<std::string> out_dir = line.Value("--out-dir"), report = line.Value("--report"),
                                   format = line.Value("--format");
  const bool recursive = line.Has("--recursive"), legacy = line.Has("--legacy"),
             preview = line.Has("--preview"), compress_given = line.Has("--compress");
  const std::vector<std::string>& operands = line.operands();
  if (out_dir && out_dir->empty()) throw UsageError("--out-dir needs a folder");
  if (report && !ReportFormatOf(*report)) throw UsageError("--report needs a file ending in .csv or .json");
  GeoTiffOptions geotiff;
  geotiff.values = line.Value("--values") == "physical" ? PixelValues::kPhysical : PixelValues::kStored;
  if (compress_given) geotiff.compression = *CompressionNamed(*line.Value("--compress"));
  BatchOptions options;
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  if (const auto jobs = line.Value("--jobs")) options.jobs = JobCount(*jobs);
  options.progress = s.progress;
  options.progress_redraw = s.progress_redraw;
  options.skip_existing = line.Has("--skip-existing");

  if (legacy && (geotiff.values == PixelValues::kPhysical || format == "gtiff" || compress_given)) {
    throw UsageError(
        "--legacy writes the window's BIL of stored bytes: it takes no --values physical, --format gtiff "
        "or --compress");
  }
  // --format decides; without it, a single OUTPUT named .tif or .tiff asks for a GeoTIFF.
  const bool gtiff =
      format ? *format == "gtiff" : !out_dir && operands.size() == 2 && NamesGeoTiff(operands[1]);
  if (compress_given && !gtiff) throw UsageError("--compress needs a GeoTIFF output (--format gtiff)");

  // From here on no interruption ends the process before what it made is cleaned up.
  std::optional<InterruptionWatch> interruptions;
  if (s.watch_interrupts) interruptions.emplace();
  options.interruptions = interruptions ? &*interruptions : nullptr;

  std::vector<BatchItem> items;
  if (!out_dir) {
    if (operands.size() != 2) throw UsageError("convert needs an image and an output path");
    if (recursive) throw UsageError("--recursive needs --out-dir");

    std::string output = operands[1];
    // Into a folder, as cp copies: the image's own name with the extension replaced.
    if (EndsInSeparator(output) || IsFolder(output)) {
      output = JoinPath(output, ReplaceExtension(FileNameOf(operands[0]), ".bil"));
    }
    items.push_back(BatchItem{operands[0], output});
    if (IsFolder(operands[0])) {
      items.back().refused =
          "a folder, not an image: to convert the images in it, use convert --out-dir DIR " + operands[0];
    }
    options.name_lines = false;
    options.progress = false;
    options.abandon_at_first = true;  // one image: an interruption abandons it at once
  } else {
    if (operands.empty()) throw UsageError("convert --out-dir needs at least one image or folder");
    if (!MadeOutputFolder(*out_dir, s.err)) return 1;
    items = FindImages(operands, *out_dir, recursive, report.value_or(""));
  }

  // Temporary files of earlier runs that were killed outright, in every folder this run writes into.
  std::set<std::string> folders;
  for (const BatchItem& item : items) {
    if (!item.output.empty()) folders.insert(FolderOf(item.output));
  }
  if (report) folders.insert(FolderOf(*report));
  for (const std::string& folder : folders) {
    for (const std::string& removed : OutputFiles::RemoveStaleTemporaries(folder)) {
      s.err << MessageLine("", "removed " + removed + ", a temporary file left by a run that was stopped")
            << '\n';
    }
  }

  std::optional<ReportFile> report_file;
  options.bounds = report.has_value();
  if (report) {
    try {
      report_file.emplace(*report);
    } catch (const Error& e) {
      s.err << MessageLine("", ErrorText(e, "")) << '\n';
      return 2;
    }
  }

  const BatchForm form = ForBatch(legacy  ? LegacyBilForm()
                                  : gtiff ? GeoTiffForm(geotiff)
                                          : StandardBilForm(geotiff.values));
  const BatchResult result = RunBatch(items, preview ? WithPreview(form) : form, options, s.out, s.err);
  int status = 0;
  for (const ImageRecord& r : result.records) {
    if (r.status == ImageStatus::kFailed) status = 1;
  }
  if (report_file) {
    try {
      report_file->Write(result.records);
    } catch (const Error& e) {
      // The images' own files stay; only the report is lost, and an earlier one of that name stays.
      s.err << MessageLine("", ErrorText(e, "") + "; the report of " + Count(result.records.size(), "image") +
                                   " is lost, and " + *report + " stays as it was")
            << '\n';
      status = 1;
    }
  }
  if (interruptions) interruptions->Stop();
  const int signal_number = interruptions ? interruptions->first_signal() : 0;
  if (signal_number != 0) {
    s.err << MessageLine("", "interrupted: " + Count(result.unfinished, "image") + " not converted") << '\n';
  }
  if (out_dir) s.err << Summary(result.records) << '\n' << std::flush;
  return signal_number != 0 ? 128 + signal_number : status;
}

}  // namespace quorvel
