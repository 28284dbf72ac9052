// The commands of quorvel-cli, one file each (cli/NAME_command.cpp), and what they share. Each takes the
// arguments after its name, returns the exit status (0 success, 1 an image failed, 128 + a signal that
// interrupted it) and raises UsageError for a wrong command line. Their options are those of cli/options.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/quorvel_cli.h"
#include "preview/picture_range.h"
#include "series/archive_dates.h"
#include "series/cube_writer.h"

namespace quorvel {

// `info [--json] [--dates PATTERN|FILE.csv] IMAGE...`: what the image component sees in each image.
int Info(const std::vector<std::string>& args, CliStreams& streams);

// `convert [FORM] IMAGE OUTPUT` and `convert --out-dir DIR [FORM] PATH...`: one image, or a batch of images
// and folders into a folder (cli/batch.h).
int Convert(const std::vector<std::string>& args, CliStreams& streams);

// `preview [--out-dir DIR] [--size N] IMAGE...`: writes NAME.png for each image (NAME: its file name with the
// extension replaced) beside the image or in DIR, N pixels on the longer side (default 512), prints each
// picture's path, goes on after an image that fails and reports it on `err`.
int Preview(const std::vector<std::string>& args, CliStreams& streams);

// `stack --dates PATTERN|FILE.csv --out CUBE.nc [--values stored|physical] [--compress deflate|zstd|none]
// [--name NAME] [--units U] [--long-name TEXT] [--standard-name NAME] [--append] [--skip-damaged]
// [--recursive] PATH...`: an archive's images of one grid as one NetCDF-CF cube (series/cube_writer.h), or
// their dates added to it, folders walked as `convert --out-dir` walks them. An image whose period cannot be
// had, and any image that fails the cube's checks (with --skip-damaged: but a damaged one, left out and
// named), fails the run before the cube is created or changed.
int Stack(const std::vector<std::string>& args, CliStreams& streams);

// `series --at LON,LAT [--at LON,LAT ...] [--points FILE.csv] [--out FILE.csv] [--json] (--dates
// PATTERN|FILE.csv [--recursive] PATH... | CUBE.nc)`: for the pixel that contains each point (those of --at,
// then those of --points, each taken to the images' coordinate system through PROJ), one record per date in
// the order of the periods: point (LON,LAT as --at gives it, or the name of --points, a neutral CSV cell),
// start, end (the period's days, both included), image, byte (stored; empty for a cube of physical values),
// value (physical, as the 32-bit float the physical-values forms write), status (valid or missing). CSV with
// a line of column names (CR LF after each line), or JSON lines with --json; on standard output, or written
// whole to --out. A point outside the images fails the run, naming the point, before anything is printed.
int Series(const std::vector<std::string>& args, CliStreams& streams);

// How `stack` ends once every image has its period: the cube of `images` written by `write` (WriteCube; with
// `append` AppendToCube; a test holds it at a step) under an interruption guard when
// `streams.watch_interrupts`, and what became of it said on `err`. The rename into place decides: a signal
// that came before it leaves an earlier cube as it was ("CUBE: Interrupted by SIGINT: no cube written", exit
// status 128 + the signal); one that came after it is too late to stop anything, so the cube is reported
// written, with the signal, and the status is 0.
using CubeWrite = std::function<CubeResult(std::vector<DatedImage>, const std::string&, const CubeOptions&)>;
int StackImages(std::vector<DatedImage> images, const std::string& out, CubeOptions options,
                CliStreams& streams, const CubeWrite& write = WriteCube, bool append = false);

// `zonal --zones ZONES.geojson|ZONES.shp [--field NAME] --out STATS.csv|STATS.json CUBE.nc`: the statistics
// of the cube's values by zone and date (series/zonal_statistics.h), one row per zone and date, zone by zone
// in the order of the file, each zone's dates in the cube's order: zone, start, end (the period's days, both
// included), pixels, valid, mean, median, min, max (empty or null where there is no value). CSV (a line of
// column names, CR LF after each line, the zone's name a neutral cell) or JSON (an array of objects, one a
// line), written whole. A zone that holds no pixel centre is named in a warning and keeps its rows.
int Zonal(const std::vector<std::string>& args, CliStreams& streams);

// `climatology CUBE.nc --out CLIM.nc [--base FIRST-LAST] [--compress C]`: the climatology of the cube
// (series/climatology.h), whole or not at all; interruptions as for stack.
int Climatology(const std::vector<std::string>& args, CliStreams& streams);

// `anomaly CUBE.nc --climatology CLIM.nc --kind K [--of mean|median] [--min-normal V] [--from DATE]
// [--to DATE] [--compress C] (--out ANOM.nc | --format gtiff --out-dir DIR)`: the anomalies of the cube's
// dates (series/anomaly.h) as a cube, or one GeoTIFF per date, each path printed as it is written.
int Anomaly(const std::vector<std::string>& args, CliStreams& streams);

// --- What the commands share.

// Why images found for a time series (`stack`, `series --dates`) cannot all be taken, for the run's last
// line: images that are not valid, folders that cannot be read, images without a period.
struct SeriesFailures {
  std::size_t invalid = 0, folders = 0, without_period = 0;

  // Counts an item that FindImages refused: a folder that cannot be read, or an image that is not valid.
  void Refused(const BatchItem& item);
  bool Any() const { return invalid + folders + without_period > 0; }
  // "every image needs a period" when that is all; otherwise each cause with its count ("1 image is not
  // valid, 2 images have no period").
  std::string Text() const;
};

// The dates of a --dates value; a value that is wrong in itself raises UsageError.
ImageDates DatesOfOption(const std::string& value);

// The text of a cube's `history`: the time in UTC, the program and its version, and the command line.
std::string HistoryLine(const std::string& command, const std::vector<std::string>& args);

// Writes `text` to `path` whole or not at all: under a temporary name beside it, renamed over it once
// `before_commit` (when given; it may raise to stop, an interruption check) has returned. An earlier file
// of that name stays as it was on any failure. Raises CreateFileError when the file cannot be made, and the
// file error of the write.
void WriteWholeText(const std::string& path, const std::string& text,
                    const std::function<void()>& before_commit = {});

// Makes the output folder of --out-dir when it is missing; false (the reason said on `err`) when it cannot.
bool MadeOutputFolder(const std::string& folder, std::ostream& err);

// `form` that also draws the picture of each image it converts (PictureAddition), the output path with the
// extension ".png": among its files (so the report lists it and --skip-existing wants it complete), drawn
// after the conversion, its failure the image's failure (the converted files stay).
BatchForm WithPreview(const BatchForm& form);

// The range of a picture from --range: "auto" (the 2nd to the 98th percentile of the valid values), LOW,HIGH
// (two finite numbers, LOW below HIGH) or, where `valid_allowed`, "valid" (the ends of the kind's valid
// range). Anything else raises UsageError.
PictureRange RangeOfOption(const std::string& value, bool valid_allowed);

}  // namespace quorvel
