// The history of the pixel that holds a point: one record per date, from an archive's images themselves or
// from their cube, with the same bytes, values and image names either way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "series/archive_dates.h"

namespace quorvel {

// A place in degrees of longitude and latitude, on each coordinate system's own figure of the earth.
struct EarthPoint {
  std::string text;  // as it was given, "LON,LAT"
  double longitude = 0, latitude = 0;
};

// The points of a CSV file of name,lon,lat rows (stations, markets; series/csv_table.h reads it): a first
// line that names the columns name, lon (or longitude) and lat (or latitude), in any order and case, says
// where they are and may name others, which are left out; without it every row is name,lon,lat. Spaces
// around a field are dropped, and in a file separated by semicolons a decimal comma is read as a full stop.
// Each point's text is its name. Raises Error naming the file and the line for a row without the three
// fields, an empty name, a name given twice, and a longitude or latitude that is not a number of degrees
// from -180 to 180 or -90 to 90; and what ReadCsvTable raises.
std::vector<EarthPoint> PointsFromCsv(const std::string& path);

// One date of one point's history.
struct HistoryRecord {
  std::string point;           // the point's text
  Period period;               // from a cube, of kind kListed
  std::string image;           // the image's file name (series/cube_layout.h)
  std::optional<int> byte;     // the stored byte; nothing from a cube of physical values
  std::optional<float> value;  // the physical value, the float of PhysicalValueTable; nothing: missing
  bool missing() const { return !value; }
};

// Each point's history in turn, in the order of the images' periods: for each image its header, its
// coordinate system (made once for the images that share one) and one pixel. Raises Error naming the image
// that is not a valid image, has no coordinate system or cannot be opened, or the point that lies outside an
// image ("the point 10,20 lies outside the image PATH"), before any record is returned.
std::vector<HistoryRecord> HistoryFromImages(const std::vector<EarthPoint>& points,
                                             std::vector<DatedImage> images);

// Each point's history from the cube at `path` (CubeReader): the column of values of the pixel that holds
// it. Raises what the reader raises, for a cube of one row or column (no pixel size to place points by), and
// for a point outside the cube ("the point 10,20 lies outside the cube PATH").
std::vector<HistoryRecord> HistoryFromCube(const std::vector<EarthPoint>& points, const std::string& path);

}  // namespace quorvel
