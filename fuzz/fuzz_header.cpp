// Fuzz target, the first stage: arbitrary bytes as an image file through the header load (from the file and
// from the same bytes in memory) and the component (its load with the corner steps, the corners' places,
// reading the pixels). Errors with the system's messages are the expected way for a hostile file to end;
// anything else (a crash, a sanitizer report, another exception, a hang) is a finding. Checked after every
// run:
// - the header load reads the file as it reads the bytes, and the component agrees on its validity;
// - the component delivers, for each pixel the file holds, its byte with out-of-range values replaced, and
//   says "Read beyond end of file" for the first pixel the file lacks;
// - the input file is unchanged.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/IdaImg.h"
#include "convert/georeference.h"
#include "fuzz/fuzz_support.h"
#include "image/image_header.h"
#include "platform/errors.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = WriteInput(data, size);

  std::optional<HeaderLoad> loaded;
  try {
    loaded = LoadImageHeader(input);
  } catch (const Error&) {
  }
  FUZZ_CHECK(loaded.has_value());  // the file exists and is readable: no file error
  FUZZ_CHECK(loaded->valid == ParseImageHeader(data, size).valid);
  CrsNameOf(loaded->header);

  TIdaImg image(nullptr);
  try {
    image.Load(input, TIdaImg::CornerSteps::kKeep);
  } catch (const Error&) {
    return 0;
  }
  FUZZ_CHECK(image.State() == (loaded->valid ? 1 : 2));
  if (!loaded->valid) return 0;
  FUZZ_CHECK(image.Rows() == loaded->header.Rows && image.Cols() == loaded->header.Cols);

  const int rows = image.Rows(), cols = image.Cols();
  for (const auto [row, column] : {std::array{0, 0}, {rows - 1, 0}, {0, cols - 1}, {rows - 1, cols - 1}}) {
    double longitude = 0, latitude = 0;
    try {
      image.PixelToMap(column, row, longitude, latitude);
    } catch (const Error&) {
    }
  }

  const std::int64_t total = std::int64_t{rows} * cols;
  if (rows <= 0 || cols <= 0) return 0;
  const std::int64_t in_file = size > kHeaderSize ? static_cast<std::int64_t>(size - kHeaderSize) : 0;
  image.Open();
  FUZZ_CHECK(image.IsOpen());
  std::vector<std::uint8_t> block(512);
  for (std::int64_t first = 0; first < std::min(total, in_file);) {
    const std::size_t asked = static_cast<std::size_t>(std::min<std::int64_t>(512, total - first));
    const std::size_t delivered = image.ReadPixels(first, std::span(block.data(), asked));
    FUZZ_CHECK(delivered >= 1 && delivered <= asked);
    for (std::size_t i = 0; i < delivered; ++i) {
      FUZZ_CHECK(block[i] == ExpectedPixel(image, data, static_cast<std::size_t>(first) + i));
    }
    first += static_cast<std::int64_t>(delivered);
  }
  if (total > in_file) {
    bool beyond = false;
    try {
      image.ReadPixels(in_file, std::span(block.data(), 1));
    } catch (const Error&) {
      beyond = true;
    }
    FUZZ_CHECK(beyond);
  }
  if (in_file > 0) FUZZ_CHECK(image.GetPixel(0, 0) == ExpectedPixel(image, data, 0));
  image.Close();
  FUZZ_CHECK(ReadAll(input) == std::vector<std::uint8_t>(data, data + size));
  return 0;
}
