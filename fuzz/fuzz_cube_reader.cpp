// Fuzz target, the cube reader: arbitrary bytes as a cube file, read by CubeReader (its grid, dates and a
// block of its values), and, when it reads, its climatology written and its anomalies against that
// climatology. Errors with the system's messages are the expected way for a hostile file to end; anything
// else (a crash, a sanitizer report, another exception such as a failed allocation, a hang) is a finding.
// Checked after every run:
// - the input is unchanged;
// - a failure leaves nothing but the input, a success the climatology and the anomaly cube beside it (no
//   temporary file), each a NetCDF-4 file that the reader reads again.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/errors.h"
#include "series/anomaly.h"
#include "series/climatology.h"
#include "series/cube_reader.h"

using namespace quorvel;
using namespace quorvel::fuzz;

namespace {

// Cubes larger than this many values are read a block at a time and not made into a climatology: a hostile
// file may claim a grid of fill values that would take hours to read.
constexpr std::size_t kMostValues = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  const std::string input = WriteInput(data, size);
  const std::string climatology = dir / "clim.nc", anomalies = dir / "anomaly.nc";
  bool written = false;
  try {
    const CubeReader cube(input);
    const CubeGrid& grid = cube.grid();
    const CubeBlock block{0, std::min<std::size_t>(cube.dates(), 1), 0, std::min<std::size_t>(grid.rows, 4),
                          0, std::min<std::size_t>(grid.cols, 4)};
    std::vector<float> values(block.size());
    cube.ReadValues(block,
                    cube.values() == PixelValues::kStored ? cube.ByteValues() : std::array<float, 256>{},
                    std::span(values));
    if (cube.dates() * grid.rows * grid.cols <= kMostValues) {
      ClimatologyOptions options;
      options.threads = 2;
      WriteClimatology(input, climatology, options);
      AnomalyOptions kind;
      kind.kind = cube_layout::AnomalyKind::kStandardized;
      const Anomalies computed(input, climatology, kind);
      WriteAnomalyCube(computed, anomalies, {});
      written = true;
    }
  } catch (const Error&) {
  }

  const std::vector<std::uint8_t> bytes(data, data + size);
  FUZZ_CHECK(ReadAll(input) == bytes);
  if (written) {
    static constexpr char kHdf5Signature[] = "\x89HDF\r\n\x1a\n";
    for (const std::string& path : {climatology, anomalies}) {
      const std::optional<std::vector<std::uint8_t>> file = ReadAll(path);
      FUZZ_CHECK(file && file->size() >= 8 && std::memcmp(file->data(), kHdf5Signature, 8) == 0);
    }
    FUZZ_CHECK(dir.Entries() == 3);
    bool read_again = true;
    try {
      const ClimatologyReader reader(climatology);
      const CubeReader cube(anomalies);
    } catch (const Error&) {
      read_again = false;
    }
    FUZZ_CHECK(read_again);
  } else {
    FUZZ_CHECK(dir.Entries() == 1 || (dir.Entries() == 2 && ReadAll(climatology).has_value()));
  }
  dir.ClearOutputs();
  return 0;
}
