// Fuzz target, the BIL forms: arbitrary bytes as an image file converted to every BIL form of the list (the
// legacy BIL, the standard BIL, the BIL of physical values), the coordinate systems shared across inputs.
// Errors with the system's messages are the expected way for a hostile file to end; anything else (a crash,
// a sanitizer report, another exception, a hang) is a finding. Checked after every conversion:
// - the component is closed and the input unchanged; an invalid image leaves no file;
// - the raster holds, for each pixel it has, the input's byte with out-of-range values replaced (physical
//   values: that byte's float), and after a success every pixel;
// - the legacy header is complete and its numbers well formed, the standard header is the one its image and
//   coordinate system give, and so is the formula;
// - a form written whole or not at all leaves nothing after a failure, and no temporary file ever;
// - physical values convert only where the stored bytes do.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/IdaImg.h"
#include "convert/georeference.h"
#include "convert/output_forms.h"
#include "convert/physical_values.h"
#include "convert/standard_bil.h"
#include "fuzz/fuzz_support.h"
#include "image/image_header.h"
#include "platform/errors.h"

using namespace quorvel;
using namespace quorvel::fuzz;

namespace {

// The forms of the list that write a BIL.
const std::vector<OutputForm>& BilForms() {
  static const std::vector<OutputForm> forms = [] {
    std::vector<OutputForm> bil = FormsOf(FormKind::kLegacyBil);
    for (OutputForm& form : FormsOf(FormKind::kStandardBil)) bil.push_back(std::move(form));
    return bil;
  }();
  return forms;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  BilForms();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  const std::string input = WriteInput(data, size);
  const bool valid = ParseImageHeader(data, size).valid;
  const std::size_t pixels_in_file = size > kHeaderSize ? size - kHeaderSize : 0;

  TIdaImg image(nullptr);
  bool stored_converted = false;
  for (const OutputForm& form : BilForms()) {
    const std::string output = dir / "out.bil";
    const bool physical = form.values == PixelValues::kPhysical;
    std::optional<std::string> formula;
    bool failed = false;
    try {
      formula = form.Convert(input, output, image, {}, &TheCrsCache());
    } catch (const Error&) {
      failed = true;
    }
    FUZZ_CHECK(!image.IsOpen());
    FUZZ_CHECK(ReadAll(input) == std::vector<std::uint8_t>(data, data + size));

    const std::vector<std::string> files = form.Files(output);  // .hdr, .bil and, standard, .prj
    const std::optional<std::vector<std::uint8_t>> header = ReadAll(files[0]);
    const std::optional<std::vector<std::uint8_t>> raster = ReadAll(files[1]);
    const bool prj = files.size() > 2 && ReadAll(files[2]).has_value();
    if (!formula) {
      if (!failed) FUZZ_CHECK(!valid);  // not a valid image: nothing written
      if (!failed || form.WholeOrNothing()) FUZZ_CHECK(dir.Entries() == 1);
    } else {
      FUZZ_CHECK(valid && header && raster);
      FUZZ_CHECK(dir.Entries() == 3u + (prj ? 1u : 0u));  // no temporary file left
    }
    if (raster) {
      const std::size_t pixel_bytes = physical ? sizeof(float) : 1;
      FUZZ_CHECK(raster->size() % pixel_bytes == 0 && raster->size() / pixel_bytes <= pixels_in_file);
      const std::array<float, 256> table =
          physical ? PhysicalValueTable(image, kLowestFloat) : std::array<float, 256>{};
      for (std::size_t i = 0; i < raster->size() / pixel_bytes; ++i) {
        const std::uint8_t expected = ExpectedPixel(image, data, i);
        if (physical) {
          FUZZ_CHECK(std::memcmp(raster->data() + 4 * i, &table[expected], 4) == 0);
        } else {
          FUZZ_CHECK((*raster)[i] == expected);
        }
      }
    }
    if (formula) {
      const std::int64_t total = std::int64_t{image.Rows()} * image.Cols();
      FUZZ_CHECK(static_cast<std::int64_t>(raster->size()) ==
                 (total > 0 ? total : 0) * (physical ? std::int64_t{sizeof(float)} : 1));
      if (physical) {
        FUZZ_CHECK(stored_converted && formula->starts_with("values written as "));
      } else {
        CheckFormula(*formula);
      }
      if (form.kind == FormKind::kLegacyBil) {
        CheckLegacyHeader(std::string(header->begin(), header->end()), image);
      } else {
        stored_converted = stored_converted || !physical;
        const Georeference place = GeoreferenceOf(image.Header(), &TheCrsCache());
        FUZZ_CHECK(prj == place.crs.has_value());
        const std::string expected = StandardBilHeaderText(
            image.Rows(), image.Cols(),
            StandardNodata(image.LowestValid(), image.HighestValid(), image.MissingValue()), place.transform,
            form.values);
        FUZZ_CHECK(*header == std::vector<std::uint8_t>(expected.begin(), expected.end()));
      }
    } else if (header && form.kind == FormKind::kLegacyBil) {
      CheckLegacyHeader(std::string(header->begin(), header->end()), image);
    }
    dir.ClearOutputs();
  }
  return 0;
}
