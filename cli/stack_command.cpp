#include <optional>
#include <ostream>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "convert/compression.h"
#include "platform/errors.h"
#include "platform/interruption.h"
#include "platform/paths.h"
#include "series/archive_dates.h"
#include "series/cube_layout.h"
#include "series/cube_writer.h"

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
  if (!out) throw UsageError("stack needs --out CUBE.nc");
  if (paths.empty()) throw UsageError("stack needs at least one image or folder");
  const ImageDates dates = DatesOfOption(*dates_option);
  options.history = HistoryLine("stack", args);

  std::optional<InterruptionGuard> interruptions;
  if (s.watch_interrupts) {
    interruptions.emplace();
    options.check_interrupted = [&interruptions] { interruptions->Check(); };
  }

  // Every image's period first: one that has none fails the run, and all such are named.
  std::vector<DatedImage> images;
  bool failed = false;
  for (const BatchItem& item : FindImages(paths, FolderOf(*out), recursive, "", false)) {
    if (!item.refused.empty() && options.skip_damaged) {
      options.left_out.push_back({item.input, item.refused});
    } else if (!item.refused.empty()) {
      s.err << MessageLine(item.input, item.refused) << '\n';
      failed = true;
    } else if (!item.skipped.empty()) {
      s.err << MessageLine(item.input, "skipped: " + item.skipped) << '\n';
    } else {
      try {
        images.push_back({item.input, dates.PeriodOf(item.input)});
      } catch (const Error& e) {
        s.err << MessageLine(item.input, e.what()) << '\n';
        failed = true;
      }
    }
  }
  const char* nothing = append ? "the cube was left as it was" : "no cube written";
  if (failed) {
    s.err << MessageLine("", std::string(nothing) + ": every image needs a period") << '\n' << std::flush;
    return 1;
  }
  if (images.empty()) {
    for (const LeftOutImage& left : options.left_out)
      s.err << MessageLine(left.path, "left out as damaged: " + left.reason) << '\n';
    s.err << MessageLine("", append ? "no images to add" : "no images to stack") << '\n' << std::flush;
    return 1;
  }

  BoxesToStream boxes(s.err, *out);
  CubeResult result;
  try {
    result = append ? AppendToCube(images, *out, options) : WriteCube(images, *out, options);
  } catch (const InterruptedError& e) {
    // The guard's end then lets the signal end the program, as it would have without the clean-up.
    s.err << MessageLine(*out, std::string(e.what()) + ": " + nothing) << '\n' << std::flush;
    return 128 + e.signal_number();
  } catch (const CubeImageError& e) {
    s.err << MessageLine(e.image(), e.what()) << '\n' << MessageLine("", nothing) << '\n' << std::flush;
    return 1;
  } catch (const Error& e) {
    // What goes wrong with the cube an append reads is said naming it.
    s.err << (append ? MessageLine("", ErrorText(e, "")) : MessageLine(*out, ErrorText(e, *out))) << '\n'
          << std::flush;
    return 1;
  }
  for (const LeftOutImage& left : result.left_out)
    s.err << MessageLine(left.path, "left out as damaged: " + left.reason) << '\n';
  const std::size_t n = result.added;
  s.err << n << (n == 1 ? " image" : " images") << (append ? " added to " : " stacked into ") << *out;
  if (append) s.err << ", which now holds " << result.dates << (result.dates == 1 ? " date" : " dates");
  if (!result.left_out.empty()) {
    s.err << "; left out as damaged:";
    for (std::size_t i = 0; i < result.left_out.size(); ++i)
      s.err << (i == 0 ? " " : ", ") << result.left_out[i].path;
  }
  s.err << '\n' << std::flush;
  return 0;
}

}  // namespace quorvel
