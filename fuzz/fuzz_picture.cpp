// Fuzz target, the picture: arbitrary bytes as an image file, drawn as its quick-look picture (small, so that
// every run stays quick), over the kind's valid range and over the range of its values (the counts of its
// bytes and their percentiles). Checked after every run: the picture is a PNG when it is drawn and absent
// when drawing it fails, nothing else is left, the component is closed and the input unchanged.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/IdaImg.h"
#include "fuzz/fuzz_support.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "preview/preview.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  const std::string input = WriteInput(data, size);
  const std::string picture_path = dir / "out.png";

  for (const PictureRange::From from : {PictureRange::From::kValidRange, PictureRange::From::kValues}) {
    TIdaImg image(nullptr);
    bool drawn = false;
    try {
      drawn = WritePreview(input, picture_path, image, kSmallestPreviewSize, {from, {0, 0}});
    } catch (const Error&) {
    }
    FUZZ_CHECK(!image.IsOpen());
    FUZZ_CHECK(ReadAll(input) == std::vector<std::uint8_t>(data, data + size));
    const auto picture = ReadAll(picture_path);
    FUZZ_CHECK(drawn == picture.has_value());
    FUZZ_CHECK(dir.Entries() == (drawn ? 2u : 1u));
    if (picture) {
      const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      FUZZ_CHECK(picture->size() > signature.size() &&
                 std::equal(signature.begin(), signature.end(), picture->begin()));
      RemoveFile(picture_path);
    }
  }
  return 0;
}
