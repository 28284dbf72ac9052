/*
 * Runs one anomaly request from command line to written files. The options are checked against
 * each other first, and a wrong combination raises UsageError before the cube is opened. One
 * Anomalies object then serves the whole run: it goes either to a single cube writer, or through a
 * loop that writes one GeoTIFF per date and, with --preview, a picture after each. The
 * interruption check is handed to the writers through the write options and to the pictures
 * through their style. Failures after the checks become a message on the error stream and an exit
 * status.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>

#include "cli/commands.h"
#include "cli/messages.h"
#include "convert/compression.h"
#include "platform/errors.h"
#include "platform/interruption.h"
#include "platform/paths.h"
#include "preview/value_picture.h"
#include "series/anomaly.h"
#include "series/cube_layout.h"

namespace quorvel {

namespace {

using cube_layout::AnomalyKind;
using cube_layout::Statistic;

// Matches three names exactly and case-sensitively; whatever else comes in gives kDifference, so
// an unknown name is not refused here.
AnomalyKind KindOf(const std::string& name) {
  if (name == "percent") return AnomalyKind::kPercent;
  if (name == "standardized") return AnomalyKind::kStandardized;
  if (name == "vci") return AnomalyKind::kVci;
  return AnomalyKind::kDifference;
}

// The picture of an anomaly by its kind: the diverging ramp about 0 (a difference, a standardized anomaly)
// or 100 (percent of the normal), its range symmetric about that centre; the condition index on its own
// ramp from 0 to 100 unless a range is given.
ValuePictureStyle PictureStyleOf(AnomalyKind kind, const std::optional<PictureRange>& range) {
  ValuePictureStyle style;
  // The centre and palette depend on the kind alone. Of these kinds only kVci starts with a fixed
  // range, which the block below may replace.
  switch (kind) {
    case AnomalyKind::kDifference:
    case AnomalyKind::kStandardized:
      style.palette = Palette::kBrownGreen;
      style.centre = 0;
      break;
    case AnomalyKind::kPercent:
      style.palette = Palette::kBrownGreen;
      style.centre = 100;
      break;
    case AnomalyKind::kVci:
      style.palette = Palette::kYellowGreen;
      style.range = ValueRange{0, 100};
      break;
  }
  // A --range value first drops the kind's own range, so for vci the 0 to 100 disappears even when
  // no numbers were given. Only a kGiven range puts numbers back; for the others the style is left
  // without a range.
  if (range) {
    style.range = std::nullopt;
    if (range->from == PictureRange::From::kGiven) style.range = range->given;
  }
  return style;
}

CivilDate DateOf(const std::string& option, const std::string& text) {
  const std::optional<CivilDate> date = ParseIsoDate(text);
  if (!date) throw UsageError(option + " takes a day written YYYY-MM-DD, not " + text);
  return *date;
}

// The anomalies of date dates()[index] as the picture reads them.
ValueGrid AnomalyGrid(const Anomalies& anomalies, std::size_t index) {
  // The returned grid computes rows on demand and holds the anomalies by reference, so it must not
  // outlive them. The column count is copied into the lambda because `grid` is a local name here.
  // Each call asks for full rows, from column 0 to `cols`.
  const CubeGrid& grid = anomalies.cube().grid();
  return {static_cast<int>(grid.rows), static_cast<int>(grid.cols),
          [&anomalies, index, cols = grid.cols](int first_row, int count, std::span<float> out) {
            anomalies.Compute(index, static_cast<std::size_t>(first_row), static_cast<std::size_t>(count), 0,
                              cols, out);
          }};
}

// The style of the picture of date dates()[index]: its period as the title, the variable and its unit.
ValuePictureStyle PictureOfDate(const Anomalies& anomalies, std::size_t index, ValuePictureStyle style,
                                const AnomalyWriteOptions& write) {
  // Two indexes are in play: `index` counts the anomalies' dates, and dates() turns it into a
  // position among the cube's periods. The period is copied because its kind is changed on the
  // next line, to kListed where its days fit no known kind, before the title is made from it.
  Period period = anomalies.cube().periods()[anomalies.dates().at(index)];
  period.kind = KindOfDays(period).value_or(PeriodKind::kListed);
  style.title = PeriodText(period);
  style.variable = anomalies.names().name;
  style.units = anomalies.names().units;
  // Lets a signal stop the drawing of a picture too, not only the writing of the data files.
  style.check_interrupted = write.check_interrupted;
  return style;
}

}  // namespace

int Anomaly(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("anomaly"), args);
  const std::optional<std::string> out = line.Value("--out"), out_dir = line.Value("--out-dir"),
                                   climatology = line.Value("--climatology"), kind = line.Value("--kind");
  const bool gtiff = line.Value("--format") == "gtiff";
  const std::vector<std::string>& paths = line.operands();
  if (paths.size() != 1) throw UsageError("anomaly reads one cube");
  if (!climatology || climatology->empty()) throw UsageError("anomaly needs --climatology CLIM.nc");
  if (!kind) throw UsageError("anomaly needs --kind difference, percent, standardized or vci");
  AnomalyOptions options;
  options.kind = KindOf(*kind);
  if (const auto of = line.Value("--of")) {
    // Only a difference or a percent lets the user choose the normal, so --of is refused with the
    // other kinds rather than ignored.
    if (options.kind != AnomalyKind::kDifference && options.kind != AnomalyKind::kPercent)
      throw UsageError("--of chooses the normal of a difference or a percent, not of --kind " + *kind);
    options.of = *of == "median" ? Statistic::kMedian : Statistic::kMean;
  }
  if (const auto min_normal = line.Value("--min-normal")) {
    if (options.kind != AnomalyKind::kPercent) throw UsageError("--min-normal goes with --kind percent");
    // The whole text must be one finite number. For "10mm" the parse stops after "10", so r.ptr is
    // short of the end and the value is refused; "inf" parses but fails the isfinite test.
    const auto r =
        std::from_chars(min_normal->data(), min_normal->data() + min_normal->size(), options.min_normal);
    if (min_normal->empty() || r.ec != std::errc() || r.ptr != min_normal->data() + min_normal->size() ||
        !std::isfinite(options.min_normal))
      throw UsageError("--min-normal takes a number, such as 10, not " + *min_normal);
  }
  if (const auto from = line.Value("--from")) options.from = DateOf("--from", *from);
  if (const auto to = line.Value("--to")) options.to = DateOf("--to", *to);
  // Equal days pass, so --from and --to may name the same day; the order is checked only when both
  // are given.
  if (options.from && options.to && *options.to < *options.from)
    throw UsageError("--to " + IsoText(*options.to) + " comes before --from " + IsoText(*options.from));
  AnomalyWriteOptions write;
  if (const auto compression = line.Value("--compress")) write.compression = *CompressionNamed(*compression);
  // Each format takes just one destination option, and giving the other one is an error, so a
  // mistaken option is never silently dropped.
  if (gtiff) {
    if (!out_dir || out_dir->empty()) throw UsageError("--format gtiff writes into --out-dir DIR");
    if (out) throw UsageError("--format gtiff writes one GeoTIFF per date into --out-dir, not --out");
  } else {
    if (out_dir) throw UsageError("--out-dir goes with --format gtiff");
    if (!out || out->empty())
      throw UsageError("anomaly needs --out ANOM.nc, or --format gtiff --out-dir DIR");
    // Tested only in this branch: lzw stays allowed for GeoTIFF output.
    if (write.compression == Compression::kLzw)
      throw UsageError("a NetCDF cube cannot be compressed with lzw");
  }
  write.history = HistoryLine("anomaly", args);
  const bool preview = line.Has("--preview");
  std::optional<PictureRange> range;
  // The false refuses "valid" as a range here, leaving "auto" or LOW,HIGH.
  if (const auto given = line.Value("--range")) range = RangeOfOption(*given, false);
  if (preview && !gtiff) throw UsageError("--preview goes with --format gtiff");
  if (range && !preview) throw UsageError("--range goes with --preview");
  // Made once for the run; PictureOfDate takes it by value, so one date's title does not carry
  // over to the next.
  ValuePictureStyle picture = PictureStyleOf(options.kind, range);

  // Declared outside the try block so that the guard is still in force while the handlers below
  // print their message. The check holds it by reference, so it may be called only while this
  // function runs.
  std::optional<InterruptionGuard> interruptions;
  if (s.watch_interrupts) {
    interruptions.emplace();
    write.check_interrupted = [&interruptions] { interruptions->Check(); };
  }
  // Used only to name the destination in the interruption message.
  const std::string& target = gtiff ? *out_dir : *out;
  try {
    // Built inside the try block, so a cube or climatology that raises Error ends in a message and
    // status 1.
    const Anomalies anomalies(paths.front(), *climatology, options);
    if (!gtiff) {
      WriteAnomalyCube(anomalies, *out, write);
      const std::size_t n = anomalies.dates().size();
      s.err << n << (n == 1 ? " date" : " dates") << " of " << anomalies.names().name << " written to "
            << *out << '\n'
            << std::flush;
      return 0;
    }
    // Comes after the anomalies are set up, so inputs that fail there leave no new folder behind.
    // The reason has already been printed when this returns false.
    if (!MadeOutputFolder(*out_dir, s.err)) return 1;
    for (std::size_t i = 0; i < anomalies.dates().size(); ++i) {
      const std::string path = JoinPath(*out_dir, AnomalyGeoTiffName(anomalies, i));
      WriteAnomalyGeoTiff(anomalies, i, path, write);
      // The GeoTIFF of this date is whole here: what is made of it (a picture) follows it.
      s.out << path << '\n' << std::flush;
      if (preview) {
        // The picture lies beside its GeoTIFF under the same name, with .png as the extension.
        const std::string png = ReplaceExtension(path, ".png");
        WriteValuePicture(png, AnomalyGrid(anomalies, i), PictureOfDate(anomalies, i, picture, write));
        s.out << png << '\n' << std::flush;
      }
    }
    return 0;
  } catch (const InterruptedError& e) {
    // The guard's end then lets the signal end the program, as it would have without the clean-up.
    s.err << MessageLine(target, std::string(e.what()) + ": no anomaly written") << '\n' << std::flush;
    // SIGINT, number 2, gives 130.
    return 128 + e.signal_number();
  } catch (const Error& e) {
    s.err << MessageLine("", ErrorText(e, "")) << '\n' << std::flush;
    return 1;
  }
}

}  // namespace quorvel
