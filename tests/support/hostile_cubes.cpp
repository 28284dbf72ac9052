#include "tests/support/hostile_cubes.h"

#include <filesystem>
#include <limits>

#include "series/cube_writer.h"
#include "series/netcdf_file.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"

namespace quorvel::testing {

namespace {

// A cube written piece by piece: `rows` x `cols` pixels of `dates` dates, whose variables are shaped, typed
// and filled as the options say.
struct Pieces {
  std::size_t dates = 2, rows = 2, cols = 3;
  std::string value_name = "value";
  bool value_of_two_dimensions = false;
  NetcdfType value_type = NetcdfType::kUbyte;
  bool second_data_variable = false;
  bool crs_wkt = true;
  double bound = 19723;  // the upper bound of every date
  bool broken_record = false;
  std::size_t images = 0;  // the length of a dimension of the image variable's own; 0: none
};

void WritePieces(const std::string& path, const Pieces& p) {
  NetcdfFile file = NetcdfFile::Create(path, path);
  const int time = file.DefineDimension("time", p.dates), y = file.DefineDimension("y", p.rows),
            x = file.DefineDimension("x", p.cols), nv = file.DefineDimension("nv", 2);
  const int value = file.DefineVariable(
      p.value_name, p.value_type, p.value_of_two_dimensions ? std::vector{y, x} : std::vector{time, y, x});
  file.PutText(value, "grid_mapping", "crs");
  if (p.second_data_variable) {
    const int other = file.DefineVariable("other", NetcdfType::kFloat, {time, y, x});
    file.PutText(other, "grid_mapping", "crs");
  }
  const int crs = file.DefineVariable("crs", NetcdfType::kUbyte, {});
  if (p.crs_wkt) file.PutText(crs, "crs_wkt", "GEOGCRS[\"a sphere\"]");
  const int xs = file.DefineVariable("x", NetcdfType::kDouble, {x});
  const int ys = file.DefineVariable("y", NetcdfType::kDouble, {y});
  const int times = file.DefineVariable("time", NetcdfType::kDouble, {time});
  const int bounds = file.DefineVariable("time_bnds", NetcdfType::kDouble, {time, nv});
  if (p.images > 0) {
    const int names = file.DefineDimension("names", p.images);
    file.DefineVariable("image", NetcdfType::kString, {names});
  }
  if (p.broken_record) {
    file.PutInts(NetcdfFile::kGlobal, "windisp_image_kind", {1});
    file.PutInts(NetcdfFile::kGlobal, "windisp_projection_code", {3});
    file.PutDoubles(NetcdfFile::kGlobal, "windisp_R1_to_R8", {1, 2, 3});
  }
  file.EndDefinitions();
  // Only the axes that a reader reads before the values are written: a grid or a time of absurd length
  // holds nothing.
  if (p.rows <= 1000 && p.cols <= 1000 && p.dates <= 1000) {
    const std::vector<double> zeros(std::max({p.rows, p.cols, p.dates}) * 2, 0);
    file.Write(xs, {0}, {p.cols}, zeros.data());
    file.Write(ys, {0}, {p.rows}, zeros.data());
    const std::vector<double> starts(p.dates, 19722);
    file.Write(times, {0}, {p.dates}, starts.data());
    std::vector<double> pairs;
    for (std::size_t d = 0; d < p.dates; ++d) pairs.insert(pairs.end(), {19722, p.bound});
    file.Write(bounds, {0, 0}, {p.dates, 2}, pairs.data());
  }
  file.Close();
}

}  // namespace

void WriteSmallCube(const std::string& path, bool physical) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::vector<DatedImage> images;
  for (int d = 0; d < 3; ++d) {
    TestImage image = SmallGeographic();
    std::vector<std::uint8_t> pixels(12);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>(60 + 17 * i + 29 * d);
    image.pixels = pixels;
    const std::string image_path = folder + "/.small-cube-" + std::to_string(d) + ".img";
    image.WriteTo(image_path);
    images.push_back(
        {image_path, {{2024, 1, 1 + 10 * d}, {2024, 1, d == 2 ? 31 : 10 + 10 * d}, PeriodKind::kDekad}});
  }
  CubeOptions options;
  if (physical) options.values = PixelValues::kPhysical;
  WriteCube(images, path, options);
  for (const DatedImage& image : images) std::filesystem::remove(image.path);
}

void WriteCubeWithoutRecord(const std::string& path) {
  WritePieces(path, {});
}

std::vector<HostileCube> WriteHostileCubes(const std::string& folder) {
  const auto at = [&folder](const std::string& name) { return folder + "/" + name + ".nc"; };
  const auto write_text = [](const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  write_text(at("text"), "not a cube");
  write_text(at("empty"), "");
  WriteSmallCube(at("cut-short"));
  std::vector<std::uint8_t> whole = ReadFileBytes(at("cut-short"));
  whole.resize(whole.size() / 2);
  WriteFileBytes(at("cut-short"), whole);

  Pieces p;
  p.value_name = "values";
  p.value_of_two_dimensions = true;
  WritePieces(at("no-data-variable"), p);
  p = {};
  p.value_name = "ndvi";
  p.value_type = NetcdfType::kFloat;
  p.second_data_variable = true;
  WritePieces(at("two-data-variables"), p);
  p = {};
  p.rows = 40000;
  WritePieces(at("rows-40000"), p);
  p = {};
  p.dates = 2000000;
  WritePieces(at("dates-2000000"), p);
  p = {};
  p.bound = 1e300;
  WritePieces(at("bounds-beyond-the-calendar"), p);
  p = {};
  p.bound = std::numeric_limits<double>::quiet_NaN();
  WritePieces(at("bounds-not-a-number"), p);
  p = {};
  p.broken_record = true;
  WritePieces(at("record-incomplete"), p);
  p = {};
  p.value_type = NetcdfType::kString;
  WritePieces(at("text-values"), p);
  p = {};
  p.crs_wkt = false;
  WritePieces(at("no-crs-wkt"), p);
  p = {};
  p.images = 1000000000;
  WritePieces(at("a-billion-image-names"), p);

  return {
      {"text", "a text file", " as NetCDF: "},
      {"empty", "an empty file", " as NetCDF: "},
      {"cut-short", "a whole cube cut to half its bytes", " as NetCDF: "},
      {"no-data-variable", "no variable of time, y and x", " has no variable value"},
      {"two-data-variables", "two data variables, neither named value",
       " has several data variables (ndvi, other): name the one to read"},
      {"rows-40000", "40000 rows",
       ": a grid of 40000 x 3 pixels, more than an image can have (32767 a side)"},
      {"dates-2000000", "two million dates",
       ": 2000000 dates, more than a cube of Quorvel's may have (1000000)"},
      {"bounds-beyond-the-calendar", "a period ending in day 1e300", ": date 1 has no period of whole days"},
      {"bounds-not-a-number", "a period ending in NaN", ": date 1 has no period of whole days"},
      {"record-incomplete", "the record of its images' grid with 3 reals of 8",
       ": its global attribute windisp_R1_to_R8 does not record the images' grid and kind"},
      {"text-values", "values of text", ": its data variable holds text"},
      {"no-crs-wkt", "a grid mapping without crs_wkt", ": its crs variable has no crs_wkt"},
      {"a-billion-image-names", "an image variable of a billion names",
       ": its image variable does not name one image for each date"},
  };
}

}  // namespace quorvel::testing
