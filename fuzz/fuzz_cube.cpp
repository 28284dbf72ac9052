// Fuzz target, the time-series cube: arbitrary bytes as an image file stacked with a copy of itself (two
// days of one grid) into a NetCDF cube of stored bytes or, by the input's last byte, of physical values, and
// the same bytes read as the text of a dates file (the CSV of `--dates FILE.csv`).
// Errors with the system's messages are the expected way for a hostile file to end; anything else (a crash,
// a sanitizer report, another exception, a hang) is a finding. Checked after every run:
// - the inputs are unchanged;
// - a failure leaves nothing but the inputs, a success the cube alone beside them (no temporary file), and
//   the cube is a NetCDF-4 file (it starts with HDF5's signature);
// - a cube is written only for a valid image whose every pixel byte is in the file;
// - the dates file is read, or refused with the line that is wrong named; a period read ends no earlier
//   than it starts.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/image_header.h"
#include "platform/errors.h"
#include "series/archive_dates.h"
#include "series/cube_writer.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  const std::string first = WriteInput(data, size);
  const std::string second = dir / "second.img";
  {
    std::ofstream copy(second, std::ios::binary);
    copy.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string output = dir / "cube.nc";
  CubeOptions options;
  options.values = size > 0 && data[size - 1] % 2 == 1 ? PixelValues::kPhysical : PixelValues::kStored;
  const Period day1{{2024, 1, 1}, {2024, 1, 1}, PeriodKind::kDay};
  const Period day2{{2024, 1, 2}, {2024, 1, 2}, PeriodKind::kDay};
  bool written = false;
  try {
    WriteCube({{second, day2}, {first, day1}}, output, options);
    written = true;
  } catch (const Error&) {
  }

  const std::vector<std::uint8_t> bytes(data, data + size);
  FUZZ_CHECK(ReadAll(first) == bytes);
  FUZZ_CHECK(ReadAll(second) == bytes);
  const std::optional<std::vector<std::uint8_t>> cube = ReadAll(output);
  if (written) {
    const HeaderLoad load = ParseImageHeader(data, size);
    FUZZ_CHECK(load.valid && load.header.Rows > 0 && load.header.Cols > 0);
    FUZZ_CHECK(size - kHeaderSize >= static_cast<std::size_t>(load.header.Rows) * load.header.Cols);
    static constexpr char kHdf5Signature[] = "\x89HDF\r\n\x1a\n";
    FUZZ_CHECK(cube && cube->size() >= 8 && std::memcmp(cube->data(), kHdf5Signature, 8) == 0);
    FUZZ_CHECK(dir.Entries() == 3);
  } else {
    FUZZ_CHECK(!cube);
    FUZZ_CHECK(dir.Entries() == 2);
  }
  dir.ClearOutputs();

  try {
    const ImageDates dates = ImageDates::FromCsv(std::string(data, data + size), "dates.csv");
    for (const char* name : {"in.img", "a.img"}) {
      try {
        const Period period = dates.PeriodOf(name);
        FUZZ_CHECK(period.start <= period.end);
      } catch (const Error&) {  // not listed
      }
    }
  } catch (const DatesOptionError& e) {
    FUZZ_CHECK(std::string(e.what()).starts_with("dates.csv, line "));
  }
  return 0;
}
