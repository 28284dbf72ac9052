/*
 * Carries out the convert command: checks the options against one another, lists the images,
 * clears what stopped runs left behind, converts through RunBatch and turns the outcome into an
 * exit status. Wrong combinations of options throw UsageError before the output folder is made.
 * For a catalogue, the periods are settled before the batch, a callback writes an item as an image
 * completes, and the catalogue itself is written after the batch. Report and catalogue are written
 * after an interrupted batch too, and the signal then decides the status.
 */
#include <algorithm>
#include <charconv>
#include <map>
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
#include "image/image_kinds.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "series/stac_catalog.h"

namespace quorvel {

namespace {

// The whole text has to be the number: from_chars stops at the first character it cannot use, so
// "8x" parses as 8 but leaves r.ptr short of the end and is refused. Empty text, a sign, a leading
// space or a number too large for unsigned sets r.ec; "0" and "1025" fail the range.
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
  // hardware_concurrency may return 0 when the number is not known, and a batch needs at least one
  // job.
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  if (const auto jobs = line.Value("--jobs")) options.jobs = JobCount(*jobs);
  options.progress = s.progress;
  options.progress_redraw = s.progress_redraw;
  options.skip_existing = line.Has("--skip-existing");

  // An absent --format compares unequal to "gtiff", so --legacy on its own passes.
  if (legacy && (geotiff.values == PixelValues::kPhysical || format == "gtiff" || compress_given)) {
    throw UsageError(
        "--legacy writes the window's BIL of stored bytes: it takes no --values physical, --format gtiff "
        "or --compress");
  }
  // --format decides; without it, a single OUTPUT named .tif or .tiff asks for a GeoTIFF.
  const bool gtiff =
      format ? *format == "gtiff" : !out_dir && operands.size() == 2 && NamesGeoTiff(operands[1]);
  // Tested on the form decided above, not on --format: with a single output named b.tif,
  // --compress is accepted without --format, while with --out-dir the format has to be spelled
  // out.
  if (compress_given && !gtiff) throw UsageError("--compress needs a GeoTIFF output (--format gtiff)");
  const bool stac = line.Has("--stac");
  const std::optional<std::string> dates_option = line.Value("--dates");
  // Here the name of an output cannot stand in for the option: a missing --format is unequal to
  // "gtiff" and is refused.
  if (stac && (!out_dir || format != "gtiff" || !dates_option))
    throw UsageError("--stac needs --out-dir DIR, --format gtiff and --dates PATTERN|FILE.csv");
  if (dates_option && !stac) throw UsageError("--dates gives the periods of the catalogue: it needs --stac");
  std::optional<ImageDates> dates;
  if (stac) dates = DatesOfOption(*dates_option);

  // From here on no interruption ends the process before what it made is cleaned up.
  std::optional<InterruptionWatch> interruptions;
  if (s.watch_interrupts) interruptions.emplace();
  // A plain pointer into the local optional, so the watch has to stay in place until RunBatch has
  // returned; null when the caller asked for no watching.
  options.interruptions = interruptions ? &*interruptions : nullptr;

  std::vector<BatchItem> items;
  if (!out_dir) {
    if (operands.size() != 2) throw UsageError("convert needs an image and an output path");
    if (recursive) throw UsageError("--recursive needs --out-dir");

    std::string output = operands[1];
    // Into a folder, as cp copies: the image's own name with the extension replaced.
    if (EndsInSeparator(output) || IsFolder(output)) {
      // With "in/ndvi.img" and an existing folder "out", the output becomes "out/ndvi.bil".
      output = JoinPath(output, ReplaceExtension(FileNameOf(operands[0]), ".bil"));
    }
    items.push_back(BatchItem{operands[0], output});
    // Recorded on the item instead of thrown, so the message reaches the user through RunBatch, as
    // for other refused images.
    if (IsFolder(operands[0])) {
      items.back().refused =
          "a folder, not an image: to convert the images in it, use convert --out-dir DIR " + operands[0];
    }
    options.name_lines = false;
    options.progress = false;
    options.abandon_at_first = true;  // one image: an interruption abandons it at once
  } else {
    if (operands.empty()) throw UsageError("convert --out-dir needs at least one image or folder");
    // Has to come before FindImages, which takes the identity of this folder once, at its start,
    // to leave it out when a walk meets it.
    if (!MadeOutputFolder(*out_dir, s.err)) return 1;
    items = FindImages(operands, *out_dir, recursive, report.value_or(""));
  }

  // The catalogue's periods first: an image without one is not converted, as stack takes none.
  std::map<std::string, Period> periods;
  if (dates) {
    for (BatchItem& item : items) {
      // Items already refused or skipped keep their first reason and need no period.
      if (!item.refused.empty() || !item.skipped.empty()) continue;
      try {
        periods.emplace(item.input, dates->PeriodOf(item.input));
      } catch (const Error& e) {
        item.refused = std::string(e.what()) + "; not converted: the catalogue needs each image's period";
      }
    }
  }

  // Temporary files of earlier runs that were killed outright, in every folder this run writes into.
  std::set<std::string> folders;
  for (const BatchItem& item : items) {
    // Items without an output, such as folders not walked, add no folder; the set visits a folder
    // shared by many images once.
    if (!item.output.empty()) folders.insert(FolderOf(item.output));
  }
  if (report) folders.insert(FolderOf(*report));
  // --legacy is asked first: with an output named b.tif and no --format, gtiff is true, yet the
  // legacy form is the one taken.
  const BatchForm form = ForBatch(legacy  ? LegacyBilForm()
                                  : gtiff ? GeoTiffForm(geotiff)
                                          : StandardBilForm(geotiff.values));
  std::optional<StacCatalogue> catalogue;
  // The catalogue gets a raw pointer to the form's cache. As form is declared earlier, it is
  // destroyed later and the pointer stays good.
  if (stac) catalogue.emplace(*out_dir, form.crs_cache.get());
  std::vector<std::string> stale;
  for (const std::string& folder : folders) {
    for (std::string& removed : OutputFiles::RemoveStaleTemporaries(folder))
      stale.push_back(std::move(removed));
  }
  if (catalogue) {
    for (std::string& removed : catalogue->RemoveStaleTemporaries()) stale.push_back(std::move(removed));
  }
  // The folders and the catalogue may report the same path; sorting brings equal paths together so
  // that unique leaves one message for it.
  std::sort(stale.begin(), stale.end());
  stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
  for (const std::string& removed : stale) {
    s.err << MessageLine("", "removed " + removed + ", a temporary file left by a run that was stopped")
          << '\n';
  }

  std::optional<ReportFile> report_file;
  options.bounds = report.has_value();
  if (report) {
    try {
      // Opened before the batch, so a report that cannot be created ends the run with status 2
      // before an image is converted.
      report_file.emplace(*report);
    } catch (const Error& e) {
      s.err << MessageLine("", ErrorText(e, "")) << '\n';
      return 2;
    }
  }

  if (catalogue) {
    // Each image's item as its GeoTIFF (and picture) is complete, on the job's thread.
    options.on_complete = [&](const BatchItem& item, const ImageHeader& header, EdgeBounds& edges) {
      StacImage image;
      image.parts = NamesUnder(*out_dir, GeoTiffPath(item.output));
      image.thumbnail = preview;
      image.header = header;
      image.title = TitleText(header.Title);
      // at() finds its entry because the loop above either stored a period for an item or refused
      // it.
      image.period = periods.at(item.input);
      image.values = geotiff.values;
      image.unit = KindUnits(header.ImageKind);  // the unit a cube of the kind takes by default
      try {
        catalogue->WriteItem(image, edges);
      } catch (const Error& e) {
        // Thrown on to the batch with a prefix, so that the message tells a failed item from a
        // failed conversion.
        throw Error("the catalogue's item is not written: " + ErrorText(e, ""));
      }
    };
  }
  const BatchResult result = RunBatch(items, preview ? WithPreview(form) : form, options, s.out, s.err);
  int status = 0;
  // A single failed image makes the status 1; skipped ones leave it at 0.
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
  if (catalogue) {
    // Written from the items there, whatever the run came to: an interrupted run's catalogue lists the
    // images it completed.
    try {
      const StacCatalogueWritten written = catalogue->WriteCatalogue();
      for (const std::string& note : written.left_out) s.err << MessageLine("", note) << '\n';
      s.err << MessageLine("", catalogue->catalog_path() + ": " + Count(written.items, "image") + " in " +
                                   Count(written.collections, "collection"))
            << '\n';
    } catch (const Error& e) {
      s.err << MessageLine("", ErrorText(e, "") + "; the catalogue " + catalogue->catalog_path() +
                                   " is not up to date: a run with --skip-existing writes it again")
            << '\n';
      status = 1;
    }
  }
  // Stopped only now, so that the report and the catalogue are still written under the watch.
  if (interruptions) interruptions->Stop();
  const int signal_number = interruptions ? interruptions->first_signal() : 0;
  if (signal_number != 0) {
    s.err << MessageLine("", "interrupted: " + Count(result.unfinished, "image") + " not converted") << '\n';
  }
  if (out_dir) s.err << Summary(result.records) << '\n' << std::flush;
  // The shell's convention for a run ended by a signal: SIGINT, number 2, gives 130. It takes
  // precedence over a status of 1 from failed images.
  return signal_number != 0 ? 128 + signal_number : status;
}

}  // namespace quorvel
