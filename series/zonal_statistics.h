// The statistics of a cube's values by zone and date: for each zone (series/zones.h) the pixels whose centres
// lie inside it, and for each date of the cube the count of their valid values, the mean weighted by each
// pixel's ground area, the median, the minimum and the maximum.
//
// Which pixels: a zone's corners are taken to the cube's coordinate system through PROJ (longitude and
// latitude as they are, on the cube's own figure of the earth, as `series --at` takes a point; a shapefile's
// own coordinate system through its longitude and latitude, or as they are when PROJ finds it equivalent to
// the cube's), its edges straight lines between them there. A pixel's centre is inside a zone when the line
// of its row crosses an odd number of the zone's edges at or to the west of it (even-odd over all the zone's
// rings, so that holes are cut out and a ring crossing itself keeps what it encloses an odd number of
// times); an edge meets the row's line when the line lies at or above its lower end and below its upper end.
// A centre on an edge is therefore inside on a west or south edge and outside on an east or north edge
// (north: the greater y), so that zones that share an edge share no pixel, as the pixels of a tiling of
// zones are each counted once.
//
// The values: the physical values of the cube (stored bytes through the cube's calibration, missing bytes
// and NaN left out). The mean weights each valid value by its pixel's ground area (convert/georeference.h,
// PixelAreas; a pixel without an area, beyond a geostationary view's limb, weighs nothing), summed in double
// precision; the median is the middle value, or the mean of the two middle values rounded to a float (as a
// float array's median is); minimum and maximum are values of the cube.
//
// The masks are made once per zone, from the rows and columns of its bounding box; the cube is then read
// date by date, one block of the rows and columns that the zones cover at a time, while a second thread takes
// the statistics of the block before: memory holds the masks, two blocks and the table.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "series/archive_dates.h"
#include "series/cube_reader.h"
#include "series/zones.h"

namespace quorvel {

// Columns first_col to end_col - 1 of one row.
struct PixelSpan {
  std::size_t row = 0, first_col = 0, end_col = 0;
  bool operator==(const PixelSpan&) const = default;
};

// The pixels of a grid whose centres are (xs[column], ys[row]) (each axis in order, rising or falling) that
// lie inside the zone whose rings are in the grid's x and y, by the rule above, row by row.
std::vector<PixelSpan> PixelsInside(const Zone& zone, const std::vector<double>& xs,
                                    const std::vector<double>& ys);

// The zones with their corners in the cube's x and y (CubeGrid). Raises ZonesError for a coordinate system
// PROJ cannot read, naming its file, and for a corner that has no place on the cube's map, naming its zone.
std::vector<Zone> ZonesOnGrid(const ZoneFile& zones, const CubeGrid& grid);

struct ZoneDateStatistics {
  std::size_t valid = 0;        // the count of valid values
  std::optional<double> mean;   // weighted by area; nothing without a valid value that has an area
  std::optional<float> median;  // nothing without a valid value, as minimum and maximum
  std::optional<float> minimum, maximum;
};

struct ZonalTable {
  std::vector<std::string> zones;   // the zones' names, in the order of the file
  std::vector<std::size_t> pixels;  // each zone's count of pixels (centres inside it)
  std::vector<Period> periods;      // the cube's dates
  // Zone by zone, date by date: the statistics of zone z on date d at z * periods.size() + d.
  std::vector<ZoneDateStatistics> statistics;
  const ZoneDateStatistics& At(std::size_t zone, std::size_t date) const {
    return statistics[zone * periods.size() + date];
  }
};

// The table of the zones over the data variable `variable` of the cube at `cube_path` (empty: the cube's
// one data variable, as CubeReader finds it; a climatology has one for each statistic). `check_interrupted`,
// when given, is called before each date and may raise to stop. Raises what CubeReader raises, Error for a
// cube of one row or column (no pixel size), and what ZonesOnGrid raises.
ZonalTable ZonalStatistics(const ZoneFile& zones, const std::string& cube_path,
                           const std::string& variable = "",
                           const std::function<void()>& check_interrupted = {});

}  // namespace quorvel
