// Fuzz target, the Zarr store: arbitrary bytes as an image file stacked with a copy of itself (two days of
// one grid) into a Zarr store of stored bytes or, by the input's last byte, of physical values, so that the
// header's title, calibration and projection go into the store's JSON. Errors with the system's messages are
// the expected way for a hostile file to end; anything else (a crash, a sanitizer report, another exception,
// a hang) is a finding. Checked after every run:
// - the inputs are unchanged; a failure leaves nothing but the inputs, a success the store alone beside them
//   (no temporary folder), and only for a valid image whose every pixel byte is in the file;
// - every metadata file is ASCII JSON that parses, and .zmetadata holds exactly them;
// - the numbers read back as the header's (the calibration and valid bytes), the title as the header's
//   Latin-1 text, and the arrays' shapes and chunks are the image's;
// - every chunk of `value` is there and decompresses to a whole chunk holding the input's bytes, out-of-range
//   ones replaced, or their floats (shuffled);
// - read back as a cube (series/cube_reader), the store gives the same values, grid and periods.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/IdaImg.h"
#include "convert/physical_values.h"
#include "fuzz/fuzz_support.h"
#include "image/image_header.h"
#include "image/image_kinds.h"
#include "platform/errors.h"
#include "series/archive_dates.h"
#include "series/cube_reader.h"
#include "series/cube_writer.h"

using namespace quorvel;
using namespace quorvel::fuzz;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The JSON of a metadata file, checked to be ASCII with no control byte but its line ends.
Json ParsedMetadata(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> bytes = ReadAll(path);
  FUZZ_CHECK(bytes.has_value());
  for (const std::uint8_t b : *bytes) FUZZ_CHECK(b == '\n' || (b >= 0x20 && b < 0x7F));
  FUZZ_CHECK(Json::accept(Text(*bytes)));
  return Json::parse(Text(*bytes));
}

// The header's title as the store must hold it: up to its first NUL, trailing blanks dropped, each byte
// read as Latin-1 (as UTF-8, which the JSON decodes to).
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

void CheckStore(const std::string& store, const std::string& input, const std::uint8_t* data,
                std::size_t size, bool physical) {
  const HeaderLoad load = ParseImageHeader(data, size);
  const ImageHeader& h = load.header;
  const auto rows = static_cast<std::size_t>(h.Rows), cols = static_cast<std::size_t>(h.Cols);

  std::map<std::string, Json> files;
  for (const auto& entry : fs::recursive_directory_iterator(store)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".z") && name != ".zmetadata")
      files[fs::relative(entry.path(), store).generic_string()] = ParsedMetadata(entry.path().string());
  }
  const Json consolidated = ParsedMetadata(store + "/.zmetadata");
  FUZZ_CHECK(consolidated["metadata"] == Json(files));
  FUZZ_CHECK(files.size() == 16);  // the group's two, and two for each of its seven arrays

  const Json& value = files.at("value/.zarray");
  FUZZ_CHECK(value["shape"] == Json({2u, rows, cols}));
  const std::size_t chunk_rows = std::min<std::size_t>(rows, 128),
                    chunk_cols = std::min<std::size_t>(cols, 128);
  FUZZ_CHECK(value["chunks"] == Json({1u, chunk_rows, chunk_cols}));
  FUZZ_CHECK(value["dtype"] == (physical ? "<f4" : "|u1"));
  FUZZ_CHECK(files.at("x/.zarray")["shape"] == Json({cols}));
  FUZZ_CHECK(files.at("y/.zarray")["shape"] == Json({rows}));
  FUZZ_CHECK(files.at("crs/.zarray")["shape"] == Json::array());
  FUZZ_CHECK(files.at("crs/.zattrs")["crs_wkt"].is_string());

  const Json& attributes = files.at("value/.zattrs");
  const std::string title = TitleOf(h);
  FUZZ_CHECK(attributes["long_name"] == KindMeasures(h.ImageKind));
  FUZZ_CHECK(files.at(".zattrs")["title"] == (title.empty() ? "Time series of Windisp images" : title));
  if (!physical) {
    FUZZ_CHECK(attributes["scale_factor"].get<double>() == static_cast<double>(ToExtended(h.Slope)));
    FUZZ_CHECK(attributes["add_offset"].get<double>() == static_cast<double>(ToExtended(h.Intercept)));
    FUZZ_CHECK(attributes["valid_range"] == Json({h.LowestValid, h.HighestValid}));
    const bool fill = h.MissingValue < h.LowestValid || h.MissingValue > h.HighestValid;
    FUZZ_CHECK(fill ? attributes["_FillValue"] == h.MissingValue && value["fill_value"] == h.MissingValue
                    : !attributes.contains("_FillValue") && value["fill_value"].is_null());
  } else {
    FUZZ_CHECK(value["fill_value"] == "NaN");
  }

  // Every chunk, whole; the values are the input's bytes, out-of-range ones replaced, or their floats.
  TIdaImg image(nullptr);
  image.Load(input, TIdaImg::CornerSteps::kSkip);
  const std::array<float, 256> table = PhysicalValueTable(image, std::numeric_limits<float>::quiet_NaN());
  const std::size_t item = physical ? 4 : 1;
  const std::size_t chunk_bytes = chunk_rows * chunk_cols * item;
  std::vector<std::uint8_t> chunk(chunk_bytes);
  for (std::size_t t = 0; t < 2; ++t) {
    for (std::size_t cy = 0; cy * chunk_rows < rows; ++cy) {
      for (std::size_t cx = 0; cx * chunk_cols < cols; ++cx) {
        const std::string key = std::to_string(t) + "." + std::to_string(cy) + "." + std::to_string(cx);
        const std::optional<std::vector<std::uint8_t>> file = ReadAll(store + "/value/" + key);
        FUZZ_CHECK(file.has_value());
        uLongf length = static_cast<uLongf>(chunk_bytes);
        FUZZ_CHECK(uncompress(chunk.data(), &length, file->data(), static_cast<uLong>(file->size())) == Z_OK);
        FUZZ_CHECK(length == chunk_bytes);
        for (std::size_t r = 0; r < chunk_rows && cy * chunk_rows + r < rows; ++r) {
          for (std::size_t c = 0; c < chunk_cols && cx * chunk_cols + c < cols; ++c) {
            const std::size_t pixel = (cy * chunk_rows + r) * cols + cx * chunk_cols + c;
            const std::uint8_t expected = ExpectedPixel(image, data, pixel);
            const std::size_t at = r * chunk_cols + c;
            if (!physical) {
              FUZZ_CHECK(chunk[at] == expected);
              continue;
            }
            // Shuffled: the value's k-th byte among the chunk's k-th bytes.
            std::uint8_t bits[4];
            for (std::size_t k = 0; k < 4; ++k) bits[k] = chunk[k * chunk_rows * chunk_cols + at];
            float f;
            std::memcpy(&f, bits, 4);
            FUZZ_CHECK(std::memcmp(&f, &table[expected], 4) == 0);
          }
        }
      }
    }
  }

  // Read back as a cube (series/cube_reader), the same values and periods.
  const CubeReader cube(store);
  FUZZ_CHECK(cube.dates() == 2 && cube.grid().rows == rows && cube.grid().cols == cols);
  FUZZ_CHECK(cube.periods()[0].start == (CivilDate{2024, 1, 1}) &&
             cube.periods()[1].end == (CivilDate{2024, 1, 2}));
  const CubeBlock whole{0, 2, 0, rows, 0, cols};
  std::vector<std::uint8_t> stored(physical ? 0 : whole.size());
  std::vector<float> floats(physical ? whole.size() : 0);
  if (physical) {
    cube.Read(whole, std::span(floats));
  } else {
    cube.Read(whole, std::span(stored));
  }
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const std::uint8_t expected = ExpectedPixel(image, data, i % (rows * cols));
    if (physical) {
      FUZZ_CHECK(std::memcmp(&floats[i], &table[expected], 4) == 0);
    } else {
      FUZZ_CHECK(stored[i] == expected);
    }
  }
}

}  // namespace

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
  const std::string output = dir / "cube.zarr";
  CubeOptions options;
  const bool physical = size > 0 && data[size - 1] % 2 == 1;
  options.values = physical ? PixelValues::kPhysical : PixelValues::kStored;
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
  if (written) {
    const HeaderLoad load = ParseImageHeader(data, size);
    FUZZ_CHECK(load.valid && load.header.Rows > 0 && load.header.Cols > 0);
    FUZZ_CHECK(size - kHeaderSize >= static_cast<std::size_t>(load.header.Rows) * load.header.Cols);
    FUZZ_CHECK(fs::is_directory(output));
    FUZZ_CHECK(dir.Entries() == 3);
    CheckStore(output, first, data, size, physical);
  } else {
    FUZZ_CHECK(!fs::exists(output));
    FUZZ_CHECK(dir.Entries() == 2);
  }
  dir.ClearOutputs();
  return 0;
}
