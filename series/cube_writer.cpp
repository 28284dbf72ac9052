#include "series/cube_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/conversion_steps.h"
#include "convert/georeference.h"
#include "image/image_header.h"
#include "image/image_kinds.h"
#include "image/image_reasons.h"
#include "platform/file.h"
#include "platform/output_files.h"
#include "series/cube_layout.h"
#include "series/cube_reader.h"
#include "series/cube_store.h"
#include "series/netcdf_file.h"

namespace quorvel {

namespace layout = cube_layout;

namespace {

// At most this many bytes of pixels are gathered for one write: whole chunks of several dates, as many
// chunks across as fit.
constexpr std::size_t kWriteBufferBytes = std::size_t{32} << 20;
// The chunk length of the variables along time alone: the dates of a few years of days.
constexpr std::size_t kTimeChunk = 1024;
// A cube is copied in blocks of this many bytes.
constexpr std::size_t kCopyBlockBytes = std::size_t{4} << 20;

double Real(const SixByteReal& r) {
  return static_cast<double>(ToExtended(r));
}

// The header's title as UTF-8 text: up to its first NUL, trailing blanks dropped, each byte read as Latin-1.
std::string TitleOf(const ImageHeader& h) {
  std::string title;
  for (const char c : h.Title) {
    if (c == '\0') break;
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      title += c;
    } else {
      title += static_cast<char>(0xC0 | (byte >> 6));
      title += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.pop_back();
  return title;
}

// What differs between the grids of two headers, or nothing.
std::optional<std::string> GridDifference(const ImageHeader& a, const ImageHeader& b) {
  if (a.Rows != b.Rows || a.Cols != b.Cols) {
    return "size " + std::to_string(a.Rows) + " x " + std::to_string(a.Cols) + " pixels against " +
           std::to_string(b.Rows) + " x " + std::to_string(b.Cols);
  }
  if (a.ProjectionCode != b.ProjectionCode) {
    return "projection code " + std::to_string(a.ProjectionCode) + " against " +
           std::to_string(b.ProjectionCode);
  }
  const SixByteReal ImageHeader::*reals[] = {&ImageHeader::R1, &ImageHeader::R2, &ImageHeader::R3,
                                             &ImageHeader::R4, &ImageHeader::R5, &ImageHeader::R6,
                                             &ImageHeader::R7, &ImageHeader::R8};
  for (int i = 0; i < 8; ++i) {
    if (!(a.*reals[i] == b.*reals[i]))
      return "R" + std::to_string(i + 1) + " " + Shortest(Real(a.*reals[i])) + " against " +
             Shortest(Real(b.*reals[i]));
  }
  return std::nullopt;
}

std::optional<std::string> KindDifference(const ImageHeader& a, const ImageHeader& b) {
  if (a.ImageKind != b.ImageKind)
    return "image kind " + std::to_string(a.ImageKind) + " against " + std::to_string(b.ImageKind);
  if (a.LowestValid != b.LowestValid || a.HighestValid != b.HighestValid ||
      a.MissingValue != b.MissingValue) {
    const auto bytes = [](const ImageHeader& h) {
      return std::to_string(h.LowestValid) + " to " + std::to_string(h.HighestValid) + ", missing " +
             std::to_string(h.MissingValue);
    };
    return "valid bytes " + bytes(a) + " against " + bytes(b);
  }
  if (!(a.Slope == b.Slope) || !(a.Intercept == b.Intercept)) {
    return "calibration " + Shortest(Real(a.Slope)) + " * byte + " + Shortest(Real(a.Intercept)) +
           " against " + Shortest(Real(b.Slope)) + " * byte + " + Shortest(Real(b.Intercept));
  }
  return std::nullopt;
}

HeaderLoad CheckedHeader(const std::string& path) {
  HeaderLoad load;
  try {
    load = LoadImageHeader(path);
  } catch (const InOutError& e) {
    const std::string reason = e.SystemReason();
    throw CubeImageError(path, std::string(e.what()) + (reason.empty() ? "" : ": " + reason));
  }
  if (const auto refusal = RefusalOf(load)) throw CubeImageError(path, refusal->message);
  const ImageHeader& h = load.header;
  if (const auto missing = MissingPixelsReason(path, h.Rows, h.Cols)) throw CubeImageError(path, *missing);
  return load;
}

// The grid-mapping attributes CF defines for the method; false for a method CF does not define.
bool PutGridMapping(StoreWriter& file, int crs, const ProjectionMethod& m) {
  const auto put = [&](const std::string& name, double value) { file.PutDoubles(crs, name, {value}); };
  const auto figure = [&] {
    if (m.figure.inverse_flattening == 0) {
      put("earth_radius", m.figure.semi_major_m);
    } else {
      put("semi_major_axis", m.figure.semi_major_m);
      put("inverse_flattening", m.figure.inverse_flattening);
    }
  };
  switch (m.kind) {
    case MethodKind::kGeographic:
      file.PutText(crs, layout::kGridMappingName, "latitude_longitude");
      put("longitude_of_prime_meridian", 0);
      figure();
      return true;
    case MethodKind::kLambertConformalConic:
    case MethodKind::kAlbersEqualArea:
      file.PutText(
          crs, layout::kGridMappingName,
          m.kind == MethodKind::kAlbersEqualArea ? "albers_conical_equal_area" : "lambert_conformal_conic");
      file.PutDoubles(crs, "standard_parallel", {m.standard_parallel_1, m.standard_parallel_2});
      put("longitude_of_central_meridian", m.central_meridian);
      put("latitude_of_projection_origin", m.latitude_of_origin);
      put("false_easting", 0);
      put("false_northing", 0);
      figure();
      return true;
    case MethodKind::kLambertAzimuthalEqualArea:
      file.PutText(crs, layout::kGridMappingName, "lambert_azimuthal_equal_area");
      put("longitude_of_projection_origin", m.central_meridian);
      put("latitude_of_projection_origin", m.latitude_of_origin);
      put("false_easting", 0);
      put("false_northing", 0);
      figure();
      return true;
    case MethodKind::kGeostationarySatellite:
      file.PutText(crs, layout::kGridMappingName, layout::kGeostationary);
      put("longitude_of_projection_origin", m.central_meridian);
      put("latitude_of_projection_origin", 0);
      put(layout::kPerspectivePointHeight, m.satellite_height_m);
      file.PutText(crs, "sweep_angle_axis", "y");
      put("false_easting", 0);
      put("false_northing", 0);
      figure();
      return true;
    case MethodKind::kInterruptedGoodeHomolosine:
    case MethodKind::kHammer: break;
  }
  return false;
}

// Reads `count` pixels from linear index `first` of the open image, out-of-range values replaced.
void ReadAll(const TIdaImg& image, std::int64_t first, std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    done += image.ReadPixels(first + static_cast<std::int64_t>(done), std::span(out + done, count - done));
  }
}

// The images' headers, checked, in the order of their periods; with `skip_damaged` an image that is not
// whole is left out instead of failing.
struct CheckedImages {
  std::vector<DatedImage> images;
  std::vector<ImageHeader> headers;
  std::vector<LeftOutImage> left_out;
};

CheckedImages CheckImages(std::vector<DatedImage> images, bool skip_damaged,
                          const std::vector<LeftOutImage>& left_out) {
  std::stable_sort(images.begin(), images.end(),
                   [](const DatedImage& a, const DatedImage& b) { return a.period.start < b.period.start; });
  CheckedImages checked;
  checked.left_out = left_out;
  for (DatedImage& image : images) {
    try {
      checked.headers.push_back(CheckedHeader(image.path).header);
      checked.images.push_back(std::move(image));
    } catch (const CubeImageError& e) {
      if (!skip_damaged) throw;
      checked.left_out.push_back({e.image(), e.what()});
    }
  }
  return checked;
}

// The images against the grid and kind of `reference` (named `reference_name` in messages), from `first` on.
void CheckGridAndKind(const CheckedImages& checked, std::size_t first, const ImageHeader& reference,
                      const std::string& reference_name) {
  for (std::size_t i = first; i < checked.images.size(); ++i) {
    if (const auto grid = GridDifference(checked.headers[i], reference))
      throw CubeImageError(checked.images[i].path, "another grid than " + reference_name + ": " + *grid);
    if (const auto kind = KindDifference(checked.headers[i], reference))
      throw CubeImageError(checked.images[i].path, "another kind than " + reference_name + ": " + *kind);
  }
}

// A date of the cube to be, and what it is called in messages: an image (`is_new`) or a date of an earlier
// cube.
struct Dated {
  Period period;
  std::string name;
  bool is_new;
};

// No two periods may overlap (of an earlier cube's dates with each other nothing is said): the first
// overlap raises CubeImageError for the new date of the two, naming the other.
void CheckOverlaps(std::vector<Dated> dates) {
  std::stable_sort(dates.begin(), dates.end(),
                   [](const Dated& a, const Dated& b) { return a.period.start < b.period.start; });
  std::size_t latest = 0;  // the date whose period ends last among those before
  for (std::size_t i = 1; i < dates.size(); ++i) {
    const Period& p = dates[i].period;
    const Period& q = dates[latest].period;
    if (p.start <= q.end && (dates[i].is_new || dates[latest].is_new)) {
      const bool same = p.start == q.start && p.end == q.end;
      const Dated& image = dates[i].is_new ? dates[i] : dates[latest];
      const Dated& other = dates[i].is_new ? dates[latest] : dates[i];
      throw CubeImageError(image.name, (same ? "the same period as " + other.name + ": "
                                             : "its period overlaps that of " + other.name + ": ") +
                                           PeriodText(image.period) +
                                           (same ? "" : " against " + PeriodText(other.period)));
    }
    if (p.end > q.end) latest = i;
  }
}

// What the cube's definitions are made from: the grid and kind of its images, its names and choices.
struct Frame {
  ImageHeader header;
  CoordinateSystem crs;
  AffineTransform transform;
  std::string title;
  PixelValues values = PixelValues::kStored;
  Compression compression = Compression::kDeflate;
  layout::VariableNames names;
  std::string history;
  std::size_t dates = 0;  // for `source`
};

struct FrameIds {
  int time, bounds, image, value, x, y;
};

std::string SourceText(const Frame& f) {
  return std::to_string(f.dates) + " Windisp images of image kind " + std::to_string(f.header.ImageKind) +
         ", projection code " + std::to_string(f.header.ProjectionCode) + " (" + f.crs.name + ")";
}

// Defines the cube: its dimensions (time unlimited), variables and attributes.
FrameIds DefineCube(StoreWriter& cube, const Frame& f) {
  const bool physical = f.values == PixelValues::kPhysical;
  const std::size_t rows = static_cast<std::size_t>(f.header.Rows),
                    cols = static_cast<std::size_t>(f.header.Cols);
  const CubeChunks chunks = CubeChunksFor(std::max<std::size_t>(f.dates, 1), rows, cols);
  const bool geographic = f.crs.method.kind == MethodKind::kGeographic;
  const bool geostationary = f.crs.method.kind == MethodKind::kGeostationarySatellite;
  FrameIds ids{};
  const int time_dim = cube.DefineDimension(layout::kTime, kUnlimitedLength);
  const int y_dim = cube.DefineDimension(layout::kY, rows);
  const int x_dim = cube.DefineDimension(layout::kX, cols);
  const int bounds_dim = cube.DefineDimension(layout::kBoundsDimension, 2);

  ids.time = cube.DefineVariable(layout::kTime, ValueType::kDouble, {time_dim});
  cube.PutText(ids.time, "standard_name", "time");
  cube.PutText(ids.time, "long_name", "first day of each image's period");
  cube.PutText(ids.time, "units", layout::kTimeUnits);
  cube.PutText(ids.time, "calendar", "standard");
  cube.PutText(ids.time, "axis", "T");
  cube.PutText(ids.time, layout::kBounds, layout::kTimeBounds);
  ids.bounds = cube.DefineVariable(layout::kTimeBounds, ValueType::kDouble, {time_dim, bounds_dim});
  // Along the unlimited time the library would make a chunk of each date's bounds: a reader of the axis then
  // reads as many chunks as there are dates.
  cube.SetChunks(ids.time, {kTimeChunk});
  cube.SetChunks(ids.bounds, {kTimeChunk, 2});

  ids.y = cube.DefineVariable(layout::kY, ValueType::kDouble, {y_dim});
  ids.x = cube.DefineVariable(layout::kX, ValueType::kDouble, {x_dim});
  // CF measures the geostationary view's coordinates in radians of scan angle; the CRS's metres are those
  // radians times the satellite's height.
  const std::string unit = geographic ? "" : geostationary ? "radian" : "m";
  cube.PutText(ids.x, "standard_name", geographic ? "longitude" : "projection_x_coordinate");
  cube.PutText(ids.x, "long_name", geographic ? "longitude of the pixel centres" : "x of the pixel centres");
  cube.PutText(ids.x, "units", geographic ? "degrees_east" : unit);
  cube.PutText(ids.x, "axis", "X");
  cube.PutText(ids.y, "standard_name", geographic ? "latitude" : "projection_y_coordinate");
  cube.PutText(ids.y, "long_name", geographic ? "latitude of the pixel centres" : "y of the pixel centres");
  cube.PutText(ids.y, "units", geographic ? "degrees_north" : unit);
  cube.PutText(ids.y, "axis", "Y");

  const int crs_var = cube.DefineVariable(layout::kCrs, ValueType::kUbyte, {});
  cube.PutText(crs_var, "long_name", f.crs.name);
  cube.PutText(crs_var, layout::kCrsWkt, f.crs.wkt2);
  PutGridMapping(cube, crs_var, f.crs.method);

  ids.image = cube.DefineVariable(layout::kImage, ValueType::kString, {time_dim});
  cube.SetChunks(ids.image, {kTimeChunk});
  cube.PutText(ids.image, "long_name", "the image file of each date");

  const ImageHeader& first = f.header;
  ids.value = cube.DefineVariable(f.names.name, physical ? ValueType::kFloat : ValueType::kUbyte,
                                  {time_dim, y_dim, x_dim});
  cube.PutText(ids.value, layout::kLongName, f.names.long_name);
  if (!f.names.standard_name.empty()) cube.PutText(ids.value, layout::kStandardName, f.names.standard_name);
  if (!f.names.units.empty()) cube.PutText(ids.value, layout::kUnits, f.names.units);
  cube.PutText(ids.value, layout::kGridMapping, layout::kCrs);
  const double slope = Real(first.Slope), intercept = Real(first.Intercept);
  if (physical) {
    cube.PutFloat(ids.value, layout::kFillValue, std::numeric_limits<float>::quiet_NaN());
    cube.PutText(
        ids.value, "comment",
        "physical values, " + Shortest(slope) + " * byte + " + Shortest(intercept) + " of the stored bytes");
  } else {
    cube.PutDoubles(ids.value, layout::kScaleFactor, {slope});
    cube.PutDoubles(ids.value, layout::kAddOffset, {intercept});
    const int lowest = first.LowestValid, highest = first.HighestValid, missing = first.MissingValue;
    if (missing < lowest || missing > highest) {
      cube.PutUbytes(ids.value, layout::kFillValue, {first.MissingValue});
    } else {
      cube.SetNoFill(
          ids.value);  // every byte is valid: no fill value, and nothing is written before the pixels
    }
    cube.PutUbytes(ids.value, layout::kValidRange, {first.LowestValid, first.HighestValid});
  }
  cube.SetChunks(ids.value, {chunks.time, chunks.y, chunks.x});
  const int level = f.compression == Compression::kZstd ? layout::kZstdLevel : layout::kDeflateLevel;
  cube.SetCompression(ids.value, f.compression, level);

  cube.PutText(StoreWriter::kGlobal, "title", f.title.empty() ? "Time series of Windisp images" : f.title);
  cube.PutText(StoreWriter::kGlobal, "Conventions", "CF-1.8");
  cube.PutText(StoreWriter::kGlobal, layout::kHistory, f.history);
  cube.PutText(StoreWriter::kGlobal, layout::kSource, SourceText(f));
  layout::PutRecord(cube, first);
  cube.EndDefinitions();

  // Coordinates: the centre of column c is centre_x + c * dx, of row r centre_y - r * dy, as in the BIL.
  const AffineTransform& t = f.transform;
  const double scale = layout::CoordinateScale(geostationary, f.crs.method.satellite_height_m);
  std::vector<double> xs(cols), ys(rows);
  for (std::size_t c = 0; c < cols; ++c) xs[c] = (t.centre_x + static_cast<double>(c) * t.dx) * scale;
  for (std::size_t r = 0; r < rows; ++r) ys[r] = (t.centre_y - static_cast<double>(r) * t.dy) * scale;
  cube.Write(ids.x, {0}, {cols}, xs.data());
  cube.Write(ids.y, {0}, {rows}, ys.data());
  return ids;
}

// Where a date's values come from: an image, or a date of an earlier cube.
struct DateSource {
  Period period;
  std::string image_name;  // what `image` keeps
  std::string path;        // the image; empty for date `cube_date` of the earlier cube
  std::size_t cube_date = 0;
};

// Writes the dates' periods, images and values from index `first_index` of the cube's time.
void WriteDates(StoreWriter& cube, const FrameIds& ids, const Frame& f,
                const std::vector<DateSource>& sources, std::size_t first_index, const CubeReader* earlier,
                const std::function<void()>& check) {
  const bool physical = f.values == PixelValues::kPhysical;
  const std::size_t times = sources.size(), rows = static_cast<std::size_t>(f.header.Rows),
                    cols = static_cast<std::size_t>(f.header.Cols);
  std::vector<double> starts, bounds;
  std::vector<std::string> names;
  for (const DateSource& source : sources) {
    starts.push_back(layout::TimeOf(source.period));
    bounds.push_back(layout::TimeOf(source.period));
    bounds.push_back(layout::DayAfter(source.period));
    names.push_back(source.image_name);
  }
  cube.Write(ids.time, {first_index}, {times}, starts.data());
  cube.Write(ids.bounds, {first_index, 0}, {times, 2}, bounds.data());
  cube.WriteStrings(ids.image, names, first_index);

  // The pixels, a band of whole chunks at a time: one date, chunks.y rows, and as many chunks across as the
  // buffer holds. Each chunk is written once, whole, so the library keeps none.
  const CubeChunks chunks = CubeChunksFor(1, rows, cols);
  const std::size_t value_bytes = physical ? sizeof(float) : 1;
  const std::size_t per_column = chunks.y * value_bytes;
  std::size_t width = cols;
  if (width * per_column > kWriteBufferBytes)
    width = std::max<std::size_t>(1, kWriteBufferBytes / per_column / chunks.x) * chunks.x;
  std::vector<std::uint8_t> bytes(chunks.y * width);
  std::vector<float> floats(physical ? bytes.size() : 0);
  const std::array<float, 256> table =
      physical ? PhysicalValueTable(
                     {Real(f.header.Slope), Real(f.header.Intercept),
                      static_cast<double>(f.header.LowestValid), static_cast<double>(f.header.HighestValid)},
                     std::numeric_limits<float>::quiet_NaN())
               : std::array<float, 256>{};
  for (std::size_t t = 0; t < times; ++t) {
    const DateSource& source = sources[t];
    check();
    std::unique_ptr<TIdaImg> image;
    std::unique_ptr<ImageCloser> closer;
    if (!source.path.empty()) {
      image = std::make_unique<TIdaImg>(nullptr);
      image->Load(source.path, TIdaImg::CornerSteps::kSkip);
      closer = std::make_unique<ImageCloser>(*image);
      image->Open();
      if (!image->IsOpen()) throw CubeImageError(source.path, "cannot be opened for its pixels");
    }
    for (std::size_t y0 = 0; y0 < rows; y0 += chunks.y) {
      const std::size_t height = std::min(chunks.y, rows - y0);
      for (std::size_t x0 = 0; x0 < cols; x0 += width) {
        const std::size_t w = std::min(width, cols - x0);
        const std::size_t count = height * w;
        check();
        if (image) {
          try {
            if (w == cols) {
              ReadAll(*image, static_cast<std::int64_t>(y0 * cols), bytes.data(), count);
            } else {
              for (std::size_t r = 0; r < height; ++r)
                ReadAll(*image, static_cast<std::int64_t>((y0 + r) * cols + x0), bytes.data() + r * w, w);
            }
          } catch (const InOutError& e) {
            throw CubeImageError(source.path, e.what());
          }
          if (physical) {
            for (std::size_t i = 0; i < count; ++i) floats[i] = table[bytes[i]];
          }
        } else {
          const CubeBlock block{source.cube_date, 1, y0, height, x0, w};
          if (physical) {
            earlier->Read(block, std::span(floats).first(count));
          } else {
            earlier->Read(block, std::span(bytes).first(count));
          }
        }
        if (physical) {
          cube.Write(ids.value, {first_index + t, y0, x0}, {1, height, w}, floats.data());
        } else {
          cube.Write(ids.value, {first_index + t, y0, x0}, {1, height, w}, bytes.data());
        }
      }
    }
    if (closer) closer->Finish();
  }
}

std::vector<DateSource> SourcesOf(const std::vector<DatedImage>& images) {
  std::vector<DateSource> sources;
  for (const DatedImage& image : images)
    sources.push_back({image.period, layout::ImageName(image.path), image.path, 0});
  return sources;
}

// The history line with the images left out, if any.
std::string HistoryWith(const std::string& line, const std::vector<LeftOutImage>& left_out) {
  if (left_out.empty()) return line;
  std::string text = line + " (left out as damaged:";
  for (std::size_t i = 0; i < left_out.size(); ++i)
    text += std::string(i == 0 ? " " : "; ") + left_out[i].path + ": " + left_out[i].reason;
  return text + ")";
}

void RefuseInputAsOutput(const std::vector<DatedImage>& images, const std::string& output) {
  if (const auto output_identity = File::IdentityOf(output)) {
    for (const DatedImage& image : images) {
      if (File::IdentityOf(image.path) == output_identity)
        throw CreateFileError(output, "it is the input image");
    }
  }
}

// Writes a new cube of `sources` at `output` under a temporary name, and renames it into place once whole and
// `release` (which lets go of an earlier cube being read) has run.
void WriteNewCube(const Frame& frame, const std::vector<DateSource>& sources, const std::string& output,
                  const CubeReader* earlier, const std::function<void()>& check,
                  const std::function<void()>& release) {
  // A NetCDF file or a Zarr store by the output's name.
  OutputFiles files;  // declared before the store: an abandoned store ends before its files are removed
  const std::unique_ptr<StoreWriter> store = CreateStore(output, files);
  StoreWriter& cube = *store;
  const FrameIds ids = DefineCube(cube, frame);
  WriteDates(cube, ids, frame, sources, 0, earlier, check);
  cube.Close();
  if (release) release();
  // The commit point: an interruption that comes before the rename leaves an earlier file as it was.
  check();
  files.Commit();
}

layout::VariableNames NamesFor(const CubeOptions& options, const ImageHeader& first) {
  layout::VariableNames names;
  names.name = options.name.value_or(layout::kValue);
  names.units = options.units.value_or(KindUnits(first.ImageKind));
  names.long_name = options.long_name.value_or(KindMeasures(first.ImageKind));
  names.standard_name = options.standard_name.value_or("");
  return names;
}

// Copies the file at `from` into `to`, block by block.
void CopyContents(const std::string& from, File& to, const std::function<void()>& check) {
  const File in = File::OpenRead(from);
  std::vector<std::uint8_t> block(kCopyBlockBytes);
  for (std::uint64_t at = 0;;) {
    check();
    const std::size_t got = in.ReadAt(at, block.data(), block.size());
    if (got == 0) break;
    to.Write(block.data(), got);
    at += got;
  }
}

}  // namespace

CubeChunks CubeChunksFor(std::size_t times, std::size_t rows, std::size_t cols) {
  // One date of 128 x 128 pixels: a map reads each of its chunks once and nothing of other dates, a pixel's
  // history one small chunk a date. Longer chunks in time make a map read the pixels of several dates.
  return {std::min<std::size_t>(times, 1), std::min<std::size_t>(rows, 128),
          std::min<std::size_t>(cols, 128)};
}

CubeResult WriteCube(std::vector<DatedImage> images, const std::string& output, const CubeOptions& options) {
  const std::function<void()> check = [&options] {
    if (options.check_interrupted) options.check_interrupted();
  };
  if (images.empty()) throw Error("no images to stack");

  // Everything is checked before anything is created.
  CheckedImages checked = CheckImages(std::move(images), options.skip_damaged, options.left_out);
  if (checked.images.empty()) throw Error("no images to stack: every image was left out as damaged");
  const ImageHeader& first = checked.headers.front();
  CheckGridAndKind(checked, 1, first, checked.images[0].path);
  std::vector<Dated> dated;
  for (const DatedImage& image : checked.images) dated.push_back({image.period, image.path, true});
  CheckOverlaps(dated);
  RefuseInputAsOutput(checked.images, output);
  const Georeference place = GeoreferenceOf(first);
  if (!place.crs) throw CubeImageError(checked.images[0].path, "no coordinate system: " + place.why_none);
  if (options.compression == Compression::kLzw) throw Error("a NetCDF cube cannot be compressed with lzw");
  check();

  Frame frame{first,
              *place.crs,
              *place.transform,
              TitleOf(first),
              options.values.value_or(PixelValues::kStored),
              options.compression.value_or(Compression::kDeflate),
              NamesFor(options, first),
              HistoryWith(options.history, checked.left_out),
              checked.images.size()};
  WriteNewCube(frame, SourcesOf(checked.images), output, nullptr, check, {});
  return {checked.images.size(), checked.images.size(), std::move(checked.left_out)};
}

CubeResult AppendToCube(std::vector<DatedImage> images, const std::string& cube_path,
                        const CubeOptions& options) {
  const std::function<void()> check = [&options] {
    if (options.check_interrupted) options.check_interrupted();
  };
  if (images.empty()) throw Error("no images to add");
  auto earlier = std::make_unique<CubeReader>(cube_path);
  const CubeSource& file = earlier->file();
  if (!earlier->record())
    throw Error(cube_path +
                " keeps no record of its images' grid and kind (an earlier Quorvel wrote it): "
                "stack its images anew");
  const ImageHeader& recorded = *earlier->record();
  const int value_var = DataVariable(file, cube_path, "");
  const layout::VariableNames& names = earlier->names();
  const Compression compression = file.CompressionOf(value_var);

  // The options given must be the cube's own.
  const auto differs = [&cube_path](const std::string& what, const std::string& given,
                                    const std::string& own) {
    return Error(cube_path + " has " + what + " " + (own.empty() ? "none" : own) + ", not " +
                 (given.empty() ? "none" : given));
  };
  const auto values_name = [](PixelValues v) { return v == PixelValues::kStored ? "stored" : "physical"; };
  if (options.values && *options.values != earlier->values())
    throw differs("values", values_name(*options.values), values_name(earlier->values()));
  if (options.compression && *options.compression != compression)
    throw differs("the compression", std::string(CompressionName(*options.compression)),
                  std::string(CompressionName(compression)));
  if (options.name && *options.name != names.name) throw differs("the variable", *options.name, names.name);
  if (options.units && *options.units != names.units) throw differs("the units", *options.units, names.units);
  if (options.long_name && *options.long_name != names.long_name)
    throw differs("the long name", *options.long_name, names.long_name);
  if (options.standard_name && *options.standard_name != names.standard_name)
    throw differs("the standard name", *options.standard_name, names.standard_name);

  CheckedImages checked = CheckImages(std::move(images), options.skip_damaged, options.left_out);
  if (checked.images.empty()) throw Error("no images to add: every image was left out as damaged");
  CheckGridAndKind(checked, 0, recorded, "the cube " + cube_path);
  std::vector<Dated> dated;
  for (std::size_t i = 0; i < earlier->dates(); ++i) {
    const std::string& image = earlier->images()[i];
    dated.push_back({earlier->periods()[i],
                     (image.empty() ? "date " + std::to_string(i + 1) : image) + " of the cube " + cube_path,
                     false});
  }
  for (const DatedImage& image : checked.images) dated.push_back({image.period, image.path, true});
  CheckOverlaps(dated);
  RefuseInputAsOutput(checked.images, cube_path);
  const Georeference place = GeoreferenceOf(recorded);
  if (!place.crs)
    throw Error(cube_path + ": the grid it records has no coordinate system: " + place.why_none);
  check();

  const std::string old_history = file.Text(CubeSource::kGlobal, layout::kHistory).value_or("");
  const std::string line = HistoryWith(options.history, checked.left_out);
  Frame frame{recorded,
              *place.crs,
              *place.transform,
              file.Text(CubeSource::kGlobal, "title").value_or(""),
              earlier->values(),
              compression,
              names,
              old_history.empty() ? line : old_history + "\n" + line,
              earlier->dates() + checked.images.size()};
  CubeResult result{frame.dates, checked.images.size(), std::move(checked.left_out)};

  // At the end, when every new date comes after the cube's last and the cube's time grows.
  CivilDate last_end{1, 1, 1};
  for (const Period& p : earlier->periods()) last_end = std::max(last_end, p.end);
  const bool after = std::all_of(checked.images.begin(), checked.images.end(), [&](const DatedImage& image) {
    return earlier->dates() == 0 || image.period.start > last_end;
  });
  // (Of a NetCDF file: it is opened for writing; a Zarr store is written anew.)
  const bool netcdf = CubeFormOf(cube_path) == CubeForm::kNetcdf;
  if (after && netcdf && NetcdfFile::OpenRead(cube_path).IsUnlimited(layout::kTime)) {
    const std::size_t first_index = earlier->dates();
    const std::string data_name = names.name;
    earlier.reset();  // the cube is copied and replaced: nothing of it stays open
    OutputFiles files;
    std::string temporary;
    try {
      temporary = files.CreateNamed(cube_path);
    } catch (const InOutError& e) {
      throw CreateFileError(cube_path, e);
    }
    {
      File copy = File::Create(temporary);
      CopyContents(cube_path, copy, check);
      copy.Close();
    }
    NetcdfFile copied = NetcdfFile::OpenWrite(temporary, cube_path);
    copied.Redefine();
    copied.PutText(NetcdfFile::kGlobal, layout::kHistory, frame.history);
    copied.PutText(NetcdfFile::kGlobal, layout::kSource, SourceText(frame));
    copied.EndDefinitions();
    const FrameIds ids{copied.Variable(layout::kTime),
                       copied.Variable(layout::kTimeBounds),
                       copied.Variable(layout::kImage),
                       copied.Variable(data_name),
                       -1,
                       -1};
    const std::unique_ptr<StoreWriter> store = NetcdfStoreOf(std::move(copied));
    WriteDates(*store, ids, frame, SourcesOf(checked.images), first_index, nullptr, check);
    store->Close();
    // The commit point: an interruption that comes before the rename leaves the cube as it was.
    check();
    files.Commit();
    return result;
  }

  // Otherwise anew, every date in the order of the periods, the earlier ones from the cube.
  std::vector<DateSource> sources;
  for (std::size_t i = 0; i < earlier->dates(); ++i)
    sources.push_back({earlier->periods()[i], earlier->images()[i], "", i});
  for (const DateSource& source : SourcesOf(checked.images)) sources.push_back(source);
  std::stable_sort(sources.begin(), sources.end(),
                   [](const DateSource& a, const DateSource& b) { return a.period.start < b.period.start; });
  WriteNewCube(frame, sources, cube_path, earlier.get(), check, [&earlier] { earlier.reset(); });
  return result;
}

}  // namespace quorvel
