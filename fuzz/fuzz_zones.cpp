// Fuzz target, the zones of `zonal`: arbitrary bytes as a GeoJSON file or, when they begin with "S", as a
// shapefile's .shp, .shx and .dbf (tests/support/zone_files.h, PackedZones) with a .prj of longitude and
// latitude on WGS 84, read as zones, taken to a geographic grid of 40 x 50 pixels and turned into each zone's
// pixels. Errors with the system's messages (ZonesError, Error) are the expected way for a hostile file to
// end; anything else (a crash, a sanitizer report, another exception, a hang) is a finding. Checked after
// every run:
// - the files are unchanged, and nothing else is left in the folder;
// - every zone read has rings of at least three corners, each a finite number (in GeoJSON, degrees in range);
// - each zone's pixels are spans within the grid, in the order of rows and columns, that never overlap, and
//   a pixel is among them exactly when the line of its row crosses an odd number of the zone's edges at or
//   to the west of its centre (each pixel asked on its own).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/errors.h"
#include "series/cube_reader.h"
#include "series/zonal_statistics.h"
#include "series/zones.h"
#include "tests/support/zone_files.h"

using namespace quorvel;
using namespace quorvel::fuzz;

namespace {

constexpr std::size_t kRows = 40, kCols = 50;

void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::uint32_t Length(const std::uint8_t* data, std::size_t size, std::size_t at) {
  if (at + 4 > size) return 0;
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// The grid: centres at longitudes 20.01 to 20.99 and latitudes 40.99 down to 40.01 (as a cube holds them).
CubeGrid Grid() {
  CubeGrid grid;
  grid.rows = kRows;
  grid.cols = kCols;
  for (std::size_t c = 0; c < kCols; ++c) grid.xs.push_back(20.01 + 0.02 * static_cast<double>(c));
  for (std::size_t r = 0; r < kRows; ++r) grid.ys.push_back(40.9875 - 0.025 * static_cast<double>(r));
  grid.crs_wkt = "+proj=longlat +datum=WGS84 +no_defs +type=crs";
  return grid;
}

// The rule, asked of one centre: the zone's edges that its row's line meets at or to the west of it.
bool Inside(const Zone& zone, double x, double y) {
  bool inside = false;
  for (const ZoneRing& ring : zone.rings) {
    const std::size_t n = ring.x.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const bool i_lower = ring.y[i] < ring.y[j] || (ring.y[i] == ring.y[j] && ring.x[i] < ring.x[j]);
      const double x0 = i_lower ? ring.x[i] : ring.x[j], y0 = i_lower ? ring.y[i] : ring.y[j];
      const double x1 = i_lower ? ring.x[j] : ring.x[i], y1 = i_lower ? ring.y[j] : ring.y[i];
      if (y0 <= y && y < y1 && x0 + (y - y0) / (y1 - y0) * (x1 - x0) <= x) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  std::vector<std::string> files;
  const bool shapefile = size > 0 && data[0] == 'S';
  std::string path;
  if (shapefile) {
    std::size_t at = 1;
    for (const char* extension : {".shp", ".shx"}) {
      const std::size_t length = std::min<std::size_t>(Length(data, size, at), size - std::min(size, at + 4));
      at = std::min(size, at + 4);
      Write(dir / ("zones" + std::string(extension)), data + at, length);
      files.push_back(dir / ("zones" + std::string(extension)));
      at += length;
    }
    Write(dir / "zones.dbf", data + at, size - at);
    files.push_back(dir / "zones.dbf");
    const std::string prj = testing::kWgs84Prj;
    Write(dir / "zones.prj", reinterpret_cast<const std::uint8_t*>(prj.data()), prj.size());
    files.push_back(dir / "zones.prj");
    path = dir / "zones.shp";
  } else {
    Write(dir / "zones.geojson", data, size);
    files.push_back(dir / "zones.geojson");
    path = dir / "zones.geojson";
  }
  std::vector<std::vector<std::uint8_t>> before;
  for (const std::string& file : files) before.push_back(*ReadAll(file));

  try {
    const ZoneFile zones = ReadZones(path, std::nullopt);
    for (const Zone& zone : zones.zones) {
      for (const ZoneRing& ring : zone.rings) {
        FUZZ_CHECK(ring.x.size() == ring.y.size() && ring.x.size() >= 3);
        for (std::size_t i = 0; i < ring.x.size(); ++i) {
          FUZZ_CHECK(std::isfinite(ring.x[i]) && std::isfinite(ring.y[i]));
          if (!shapefile) FUZZ_CHECK(std::fabs(ring.x[i]) <= 180 && std::fabs(ring.y[i]) <= 90);
        }
      }
    }
    const CubeGrid grid = Grid();
    for (const Zone& zone : ZonesOnGrid(zones, grid)) {
      std::vector<bool> taken(kRows * kCols, false);
      std::size_t last_row = 0, last_end = 0;
      bool first = true;
      for (const PixelSpan& span : PixelsInside(zone, grid.xs, grid.ys)) {
        FUZZ_CHECK(span.row < kRows && span.first_col < span.end_col && span.end_col <= kCols);
        FUZZ_CHECK(first || span.row > last_row || (span.row == last_row && span.first_col > last_end));
        first = false;
        last_row = span.row;
        last_end = span.end_col;
        for (std::size_t c = span.first_col; c < span.end_col; ++c) taken[span.row * kCols + c] = true;
      }
      for (std::size_t r = 0; r < kRows; ++r) {
        for (std::size_t c = 0; c < kCols; ++c)
          FUZZ_CHECK(taken[r * kCols + c] == Inside(zone, grid.xs[c], grid.ys[r]));
      }
    }
  } catch (const Error&) {
  }

  for (std::size_t i = 0; i < files.size(); ++i) FUZZ_CHECK(ReadAll(files[i]) == before[i]);
  FUZZ_CHECK(dir.Entries() == files.size() + (std::filesystem::exists(dir / "in.img") ? 1 : 0));
  for (const std::string& file : files) std::filesystem::remove(file);
  return 0;
}
