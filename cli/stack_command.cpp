#include <optional>
#include <ostream>
#include <utility>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "convert/compression.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "series/archive_dates.h"
#include "series/cube_layout.h"
#include "series/cube_writer.h"
#include "series/netcdf_file.h"

namespace quorvel {

int Stack(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("stack"), args);
  const std::optional<std::string> dates_option = line.Value("--dates"), out = line.Value("--out");
  const bool recursive = line.Has("--recursive"), append = line.Has("--append");
  const std::vector<std::string>& paths = line.operands();
  CubeOptions options;
  if (const auto values = line.Value("--values"))
    options.values = *values == "physical" ? PixelValues::kPhysical : PixelValues::kStored;
  if (const auto compression = line.Value("--compress"))
    options.compression = *CompressionNamed(*compression, kCubeCompressions);
  options.name = line.Value("--name");
  options.units = line.Value("--units");
  options.long_name = line.Value("--long-name");
  options.standard_name = line.Value("--standard-name");
  options.skip_damaged = line.Has("--skip-damaged");
  if (options.name && !cube_layout::IsDataVariableName(*options.name))
    throw UsageError(
        "--name takes a letter, then letters, digits and _, and none of the cube's own names "
        "(time, x, y, nv, time_bnds, crs, image), not " +
        *options.name);
  if (options.standard_name && !cube_layout::IsStandardNameForm(*options.standard_name))
    throw UsageError("--standard-name takes a CF standard name (lower-case letters, digits and _), not " +
                     *options.standard_name);
  if (out && out->empty()) throw UsageError("--out needs a file name");
  if (!dates_option) throw UsageError("stack needs --dates PATTERN or --dates FILE.csv");
  if (!out) throw UsageError("stack needs --out CUBE.nc or --out CUBE.zarr");
  if (paths.empty()) throw UsageError("stack needs at least one image or folder");
  const ImageDates dates = DatesOfOption(*dates_option);
  options.history = HistoryLine("stack", args);

  // Every image's period first: one that has none, or is not a valid image, fails the run, and all such are
  // named; with --skip-damaged an image that is not valid is left out instead.
  const std::string out_folder = FolderOf(WithoutTrailingSeparators(*out));
  std::vector<DatedImage> images;
  SeriesFailures failures;
  for (const BatchItem& item : FindImages(paths, out_folder, recursive, "", false)) {
    if (!item.refused.empty() && options.skip_damaged && !IsFolder(item.input)) {
      options.left_out.push_back({item.input, item.refused});
    } else if (!item.refused.empty()) {
      s.err << MessageLine(item.input, item.refused) << '\n';
      failures.Refused(item);
    } else if (!item.skipped.empty()) {
      s.err << MessageLine(item.input, "skipped: " + item.skipped) << '\n';
    } else {
      try {
        images.push_back({item.input, dates.PeriodOf(item.input)});
      } catch (const Error& e) {
        s.err << MessageLine(item.input, e.what()) << '\n';
        ++failures.without_period;
      }
    }
  }
  const std::string nothing = append ? "the cube was left as it was" : "no cube written";
  if (failures.Any()) {
    s.err << MessageLine("", nothing + ": " + failures.Text()) << '\n' << std::flush;
    return 1;
  }
  if (images.empty()) {
    for (const LeftOutImage& left : options.left_out)
      s.err << MessageLine(left.path, "left out as damaged: " + left.reason) << '\n';
    s.err << MessageLine("", append ? "no images to add" : "no images to stack") << '\n' << std::flush;
    return 1;
  }
  if (append) return StackImages(std::move(images), *out, std::move(options), s, AppendToCube, true);
  return StackImages(std::move(images), *out, std::move(options), s);
}

int StackImages(std::vector<DatedImage> images, const std::string& out, CubeOptions options, CliStreams& s,
                const CubeWrite& write, bool append) {
  std::optional<InterruptionGuard> interruptions;
  if (s.watch_interrupts) {
    interruptions.emplace();
    options.check_interrupted = [&interruptions] { interruptions->Check(); };
  }
  // Temporary cubes of earlier runs that were killed outright.
  for (const std::string& removed :
       OutputFiles::RemoveStaleTemporaries(FolderOf(WithoutTrailingSeparators(out)))) {
    s.err << MessageLine("", "removed " + removed + ", a temporary output left by a run that was stopped")
          << '\n';
  }
  const std::string nothing = append ? "the cube was left as it was" : "no cube written";
  BoxesToStream boxes(s.err, out);
  CubeResult result;
  try {
    // Its last check comes once the cube is whole, just before the rename.
    result = write(std::move(images), out, options);
  } catch (const InterruptedError& e) {
    // The guard's end then lets the signal end the program, as it would have without the clean-up.
    s.err << MessageLine(out, std::string(e.what()) + ": " + nothing) << '\n' << std::flush;
    return 128 + e.signal_number();
  } catch (const CubeImageError& e) {
    s.err << MessageLine(e.image(), e.what()) << '\n' << MessageLine("", nothing) << '\n' << std::flush;
    return 1;
  } catch (const Error& e) {
    // A text that names the cube already ("Cannot create file CUBE", "NetCDF error in CUBE", and whatever is
    // wrong with the cube an append reads) is not preceded by its name again.
    const bool names_cube =
        append || dynamic_cast<const CreateFileError*>(&e) || dynamic_cast<const NetcdfError*>(&e);
    s.err << MessageLine(names_cube ? "" : out, ErrorText(e, out)) << '\n' << std::flush;
    return 1;
  }
  // The cube is in place: a signal taken now came too late to stop anything, and is said with it.
  const int late = interruptions ? interruptions->TakePending() : 0;
  for (const LeftOutImage& left : result.left_out)
    s.err << MessageLine(left.path, "left out as damaged: " + left.reason) << '\n';
  s.err << Count(result.added, "image") << (append ? " added to " : " stacked into ") << out;
  if (append) s.err << ", which now holds " << Count(result.dates, "date");
  if (!result.left_out.empty()) {
    s.err << "; left out as damaged:";
    for (std::size_t i = 0; i < result.left_out.size(); ++i)
      s.err << (i == 0 ? " " : ", ") << result.left_out[i].path;
  }
  if (late != 0) s.err << " (" << InterruptedError(late).what() << " once it was in place)";
  s.err << '\n' << std::flush;
  // One that came while this was said changes nothing either.
  if (interruptions) interruptions->TakePending();
  return 0;
}

}  // namespace quorvel
