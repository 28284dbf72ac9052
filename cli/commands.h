// The commands of quorvel-cli, one file each (cli/NAME_command.cpp), and what they share. Each takes the
// arguments after its name, returns the exit status (0 success, 1 an image failed, 128 + a signal that
// interrupted it) and raises UsageError for a wrong command line. Their options are those of cli/options.h.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/quorvel_cli.h"
#include "series/archive_dates.h"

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

// `series --at LON,LAT [--at LON,LAT ...] [--out FILE.csv] [--json] (--dates PATTERN|FILE.csv [--recursive]
// PATH... | CUBE.nc)`: for the pixel that contains each point (the point taken to the images' coordinate
// system through PROJ), one record per date in the order of the periods: point, start, end (the period's
// days, both included), image, byte (stored; empty for a cube of physical values), value (physical, as the
// 32-bit float the physical-values forms write), status (valid or missing). CSV with a line of column names
// (CR LF after each line), or JSON lines with --json; on standard output, or written whole to --out. A point
// outside the images fails the run, naming the point, before anything is printed.
int Series(const std::vector<std::string>& args, CliStreams& streams);

// `climatology CUBE.nc --out CLIM.nc [--base FIRST-LAST] [--compress C]`: the climatology of the cube
// (series/climatology.h), whole or not at all; interruptions as for stack.
int Climatology(const std::vector<std::string>& args, CliStreams& streams);

// `anomaly CUBE.nc --climatology CLIM.nc --kind K [--of mean|median] [--min-normal V] [--from DATE]
// [--to DATE] [--compress C] (--out ANOM.nc | --format gtiff --out-dir DIR)`: the anomalies of the cube's
// dates (series/anomaly.h) as a cube, or one GeoTIFF per date, each path printed as it is written.
int Anomaly(const std::vector<std::string>& args, CliStreams& streams);

// --- What the commands share.

// The dates of a --dates value; a value that is wrong in itself raises UsageError.
ImageDates DatesOfOption(const std::string& value);

// The text of a cube's `history`: the time in UTC, the program and its version, and the command line.
std::string HistoryLine(const std::string& command, const std::vector<std::string>& args);

// Makes the output folder of --out-dir when it is missing; false (the reason said on `err`) when it cannot.
bool MadeOutputFolder(const std::string& folder, std::ostream& err);

// `form` that also draws the picture of each image it converts (PictureAddition), the output path with the
// extension ".png": among its files (so the report lists it and --skip-existing wants it complete), drawn
// after the conversion, its failure the image's failure (the converted files stay).
BatchForm WithPreview(const BatchForm& form);

}  // namespace quorvel
