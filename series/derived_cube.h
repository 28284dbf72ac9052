// What a file made from a cube (a climatology, an anomaly cube) takes of it, through any store
// (series/store_writer.h): the dimensions y, x and nv and a time of its own, the variables x, y and crs with
// their values and attributes as the cube has them, the cube's global attributes (its title, source and the
// record of its images) and its history with a line of the new command added.
#pragma once

#include <cstddef>
#include <string>

#include "series/cube_reader.h"
#include "series/store_writer.h"

namespace quorvel {

struct DerivedFrame {
  int time_dim = -1, y_dim = -1, x_dim = -1, bounds_dim = -1;
  int x_var = -1, y_var = -1;
};

// Defines in `out` (defining) the dimensions (time of `times` dates), x, y and crs as `cube` has them, and
// the cube's global attributes but its history and Conventions; then Conventions CF-1.8 and the history: the
// cube's, a line break and `history_line`.
DerivedFrame DefineDerivedFrame(StoreWriter& out, const CubeReader& cube, std::size_t times,
                                const std::string& history_line);

// Writes x and y (after EndDefinitions).
void WriteDerivedFrame(StoreWriter& out, const DerivedFrame& frame, const CubeReader& cube);

}  // namespace quorvel
