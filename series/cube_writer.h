// An archive's images of one grid as one cube following the CF conventions (1.8), laid out as
// series/cube_layout.h says: the data variable of stored bytes (with the calibration as scale_factor and
// add_offset) or of physical values (float, NaN where missing), the coordinates of the pixel centres, each
// date's period and image, the coordinate system as WKT2 with, where CF defines the projection, its
// grid-mapping attributes, and the record of the images' grid and kind. A NetCDF-4 file, or a Zarr v2 store
// for an output named ".zarr" (series/cube_store.h), with the same variables, attributes, chunks and
// values. Written whole or not at all; a cube grows by the dates of more images the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/compression.h"
#include "convert/physical_values.h"
#include "platform/errors.h"
#include "series/archive_dates.h"

namespace quorvel {

// The compressions a cube offers, of the one table (a NetCDF-4 file has no LZW; a Zarr store takes deflate
// and none).
inline constexpr Compression kCubeCompressions[] = {Compression::kDeflate, Compression::kZstd,
                                                    Compression::kNone};

// An image left out as damaged, and why.
struct LeftOutImage {
  std::string path, reason;
};

// What a cube is made with. Each choice left unset takes its default in a new cube (stored bytes, deflate,
// the variable `value`, the long name and units of the image kind, no standard name) and the cube's own
// when dates are added to it.
struct CubeOptions {
  std::optional<PixelValues> values;
  std::optional<Compression> compression;  // one of kCubeCompressions
  std::optional<std::string> name;         // a valid name (cube_layout::IsDataVariableName)
  std::optional<std::string> units, long_name, standard_name;
  std::string history;  // the line of the global attribute `history`: when, which program, which command
  // Images that are not whole valid images (a header that cannot be read or is no valid header, pixels cut
  // short) are left out instead of failing the cube.
  bool skip_damaged = false;
  // Images the caller left out already (as damaged, before their periods could be had): named with the others
  // in the history and the result, before them.
  std::vector<LeftOutImage> left_out;
  // Runs between the steps, between blocks of pixels, and last once the cube is whole and closed, just before
  // it is renamed into place; what it raises abandons the cube.
  std::function<void()> check_interrupted;
};

// The chunk lengths along time, y and x: one date of 128 x 128 pixels (the README's "Time series" has the
// measurements behind them), never longer than the cube.
struct CubeChunks {
  std::size_t time, y, x;
};
CubeChunks CubeChunksFor(std::size_t times, std::size_t rows, std::size_t cols);

// A failure that belongs to one image of the cube (or to two: `image` is the later one, the message names
// the other).
class CubeImageError : public Error {
 public:
  CubeImageError(std::string image, const std::string& text) : Error(text), image_(std::move(image)) {}
  const std::string& image() const noexcept { return image_; }

 private:
  std::string image_;
};

struct CubeResult {
  std::size_t dates = 0;               // the dates the cube holds
  std::size_t added = 0;               // of which the images stacked now
  std::vector<LeftOutImage> left_out;  // with skip_damaged, in the order of the images' periods
};

// Writes the cube of `images` to `output`. Before anything is created, every image is checked: it must be a
// valid image with pixels, a coordinate system and every pixel byte in its file, of the grid (size,
// projection code, R1 to R8) and the kind (image kind, valid bytes, missing value, calibration) of the first
// image, and no period may overlap another's; the images are taken in the order of their periods' starts.
// The first failure raises CubeImageError naming the image (and the other image, for a difference or an
// overlap) and what is wrong; with skip_damaged an image that is not whole is left out instead (named in the
// result and, with its reason, in the cube's history). Then the cube is written under a temporary name
// beside `output` and renamed into place; any failure after that (a short read, a full disk, an
// interruption) removes it and leaves an earlier cube of that name as it was. A full disk (or the file-size
// limit) raises InOutError "Disk full" naming `output`. Whatever ends the writing, a NetCDF file is done with
// (closed, abandoned, or left to the program's end when it ran out of room: see series/netcdf_file.h) before
// its temporary name is removed. An output that names an input image is refused first, and so is a Zarr
// store's name held by a file or by a folder that holds no store.
CubeResult WriteCube(std::vector<DatedImage> images, const std::string& output, const CubeOptions& options);

// Adds the dates of `images` to the cube at `cube`, checked as WriteCube checks them, against the grid and
// kind the cube records and its dates as well (no period twice). Options that are given must be the
// cube's (its values, compression, variable name, units, long name and standard name). The cube is copied
// under a temporary name, the dates are added to the copy (at the end of a NetCDF file's time when they all
// come after the cube's last; otherwise, and for a Zarr store, the copy is written anew with every date in
// order) and the copy is renamed over the cube: a failure or an interruption leaves the cube as it was.
// Raises CubeImageError for an image, Error for a cube that cannot be read, was written without the record
// of its images, or differs from the options.
CubeResult AppendToCube(std::vector<DatedImage> images, const std::string& cube, const CubeOptions& options);

}  // namespace quorvel
