// quorvel-cli series: a pixel's history, from an archive's images or from a cube that `stack` wrote.
#pragma once

#include <string>
#include <vector>

#include "cli/quorvel_cli.h"

namespace quorvel {

// `series --at LON,LAT [--at LON,LAT ...] [--out FILE.csv] [--json] (--dates PATTERN|FILE.csv [--recursive]
// PATH... | CUBE.nc)`: for the pixel that contains each point (the point taken to the images' coordinate
// system through PROJ), one record per date in the order of the periods: point, start, end (the period's
// days, both included), image, byte (stored; empty for a cube of physical values), value (physical, as the
// 32-bit float the physical-values forms write), status (valid or missing). CSV with a line of column names
// (CR LF after each line), or JSON lines with --json; on standard output, or written whole to --out. A point
// outside the images fails the run, naming the point, before anything is printed. Returns the exit status;
// a wrong command line raises UsageError.
int Series(const std::vector<std::string>& args, CliStreams& streams);

}  // namespace quorvel
