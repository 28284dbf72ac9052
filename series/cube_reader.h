// A time-series cube read back, laid out as series/cube_layout.h says (as WriteCube writes it, and as the
// climatology and the anomalies write theirs), a NetCDF file or a Zarr store (series/cube_store.h): its grid,
// the period and image of each date, its data variable's names, and blocks of its values (dates x rows x
// columns), a pixel's history or one date's map among them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "convert/physical_values.h"
#include "image/image_header.h"
#include "series/archive_dates.h"
#include "series/cube_layout.h"
#include "series/cube_store.h"

namespace quorvel {

// Where a cube's pixels lie, in the cube's own x and y: the coordinate system's map coordinates times
// `coordinate_scale` (series/cube_layout.h).
struct CubeGrid {
  std::size_t rows = 0, cols = 0;
  std::vector<double> xs, ys;  // the centres' x of each column and y of each row
  double coordinate_scale = 1;
  // Pixel (row, column) to the cube's x and y, its pixel size that between the first two centres of each
  // axis; nothing for a cube of one row or one column, which has no pixel size.
  std::optional<AffineTransform> transform;
  std::string crs_wkt;  // the coordinate system as WKT2
};

// Dates `first_date` to `first_date + dates - 1`, rows `first_row` on and columns `first_col` on; its values
// come date by date, each date row by row.
struct CubeBlock {
  std::size_t first_date = 0, dates = 1;
  std::size_t first_row = 0, rows = 1;
  std::size_t first_col = 0, cols = 1;
  std::size_t size() const { return dates * rows * cols; }
};

// The largest grid and the most dates a cube may have: the images' rows and columns are counted in 16 bits,
// and a cube of thousands of dates is a century of dekads.
inline constexpr std::size_t kCubeMaxSide = 32767;
inline constexpr std::size_t kCubeMaxDates = 1000000;

class CubeReader {
 public:
  // Opens the cube at `path`, a NetCDF file or a Zarr store by its name (series/cube_store.h), and reads its
  // grid, periods and images. `variable` names the data variable; empty: as DataVariable finds it
  // (series/cube_layout.h). Raises Error naming the file when it is no cube of that form, when it has no such
  // variable or several (naming them), lacks another variable it needs (x, y, time, the bounds that time
  // names, the grid mapping), the grid mapping's crs_wkt, when a variable is not of the cube's dimensions,
  // when the grid is larger than kCubeMaxSide a side or the dates more than kCubeMaxDates, when a date has no
  // period of whole days, and when the record of its images is incomplete.
  explicit CubeReader(const std::string& path, const std::string& variable = "");

  const std::string& path() const { return path_; }
  const CubeSource& file() const { return *file_; }
  const CubeGrid& grid() const { return grid_; }
  std::size_t dates() const { return periods_.size(); }
  // Each date's period (of kind kListed: a cube keeps no kind) and image file name, in the order of the
  // dates; a cube without the `image` variable has empty names.
  const std::vector<Period>& periods() const { return periods_; }
  const std::vector<std::string>& images() const { return images_; }
  // Stored bytes (ubyte) or physical values (any other type, read as floats).
  PixelValues values() const { return values_; }
  // The data variable's name and its units, long_name and standard_name (empty where it has none).
  const cube_layout::VariableNames& names() const { return names_; }
  // The header the cube records for its images (series/cube_layout.h), or nothing for a file without one.
  const std::optional<ImageHeader>& record() const { return record_; }

  // The physical value of each stored byte through the cube's calibration (scale_factor, add_offset and
  // valid_range, through PhysicalValueTable), NaN for a byte outside the valid range or equal to the
  // _FillValue. Raises "Floating point overflow" for a valid byte whose value single precision cannot hold.
  std::array<float, 256> ByteValues() const;

  // The block's stored bytes (of a cube of stored bytes) or floats (of a cube of physical values) into `out`,
  // which holds block.size() values. Raises Error naming the file for a block beyond the cube, for the
  // other kind of values, and for what the form's reading reports.
  void Read(const CubeBlock& block, std::span<std::uint8_t> out) const;
  void Read(const CubeBlock& block, std::span<float> out) const;
  // The block's physical values whatever the cube holds: bytes through ByteValues' `table`.
  void ReadValues(const CubeBlock& block, const std::array<float, 256>& table, std::span<float> out) const;

 private:
  void CheckBlock(const CubeBlock& block, std::size_t out_size, PixelValues wanted) const;

  std::string path_;
  std::unique_ptr<CubeSource> file_;
  int value_var_ = -1;
  CubeGrid grid_;
  std::vector<Period> periods_;
  std::vector<std::string> images_;
  PixelValues values_ = PixelValues::kStored;
  cube_layout::VariableNames names_;
  std::optional<ImageHeader> record_;
};

// The data variable of `file` (at `path`, for messages): the one named `variable`, which must have three
// dimensions; for an empty name, `value` where the file has one, otherwise the one variable of (time, y, x)
// that has a grid_mapping. Raises Error when there is none ("has no variable value") or, unnamed, several.
int DataVariable(const CubeSource& file, const std::string& path, const std::string& variable);

}  // namespace quorvel
