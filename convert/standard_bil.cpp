#include "convert/standard_bil.h"

#include <array>
#include <charconv>
#include <future>

#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/conversion_steps.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/output_files.h"

namespace quorvel {

namespace {

// The shortest text that reads back to the same double, always with a full stop and never with an exponent,
// which not every reader of the header takes.
std::string Shortest(double value) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, r.ptr);
}

void WriteText(File& file, const std::string& text) {
  file.Write(text.data(), text.size());
}

}  // namespace

bool OpenWithoutCorners(const std::string& input_path, TIdaImg& image) {
  image.Load(input_path, TIdaImg::CornerSteps::kSkip);
  image.Open();
  if (!image.IsOpen()) return false;
  if (image.Rows() < 0 || image.Cols() < 0) {
    throw Error("Invalid image size: " + std::to_string(image.Rows()) + " rows, " +
                std::to_string(image.Cols()) + " columns");
  }
  if (image.Rows() == 0 || image.Cols() == 0) {
    // An image without pixels fails as the legacy form fails on it: in the corner steps, or in the cell size.
    image.SetFileName(input_path);
    CheckLegacyMapValues(image);
  }
  return true;
}

std::optional<int> StandardNodata(int lowest_valid, int highest_valid, int missing_value) {
  if (missing_value >= lowest_valid && missing_value <= highest_valid) return std::nullopt;
  return missing_value;
}

std::string StandardBilHeaderText(int rows, int cols, std::optional<int> nodata,
                                  const std::optional<AffineTransform>& transform, PixelValues values) {
  const bool floats = values == PixelValues::kPhysical;
  const std::string r = std::to_string(rows), c = std::to_string(cols);
  const std::string row_bytes = std::to_string(static_cast<long long>(cols) * (floats ? 4 : 1));
  std::string text = "BYTEORDER     I\r\nLAYOUT        BIL\r\nNROWS         " + r + "\r\nNCOLS         " + c +
                     "\r\nNBANDS        1\r\n";
  text += floats ? "NBITS         32\r\nPIXELTYPE     FLOAT\r\n" : "NBITS         8\r\n";
  text += "BANDROWBYTES         " + row_bytes + "\r\nTOTALROWBYTES        " + row_bytes +
          "\r\nBANDGAPBYTES         0\r\n";
  if (floats) {
    text += std::string("NODATA        ") + kLowestFloatText + "\r\n";
  } else if (nodata) {
    text += "NODATA        " + std::to_string(*nodata) + "\r\n";
  }
  if (transform) {
    text += "ULXMAP        " + Shortest(transform->centre_x) + "\r\n";
    text += "ULYMAP        " + Shortest(transform->centre_y) + "\r\n";
    text += "XDIM          " + Shortest(transform->dx) + "\r\n";
    text += "YDIM          " + Shortest(transform->dy) + "\r\n";
  }
  return text;
}

std::optional<std::string> ConvertToStandardBil(const std::string& input_path, const std::string& output_path,
                                                TIdaImg& image, const ConversionHooks& hooks,
                                                CrsCache* crs_cache, PixelValues values) {
  const auto check = [&hooks] {
    if (hooks.check_interrupted) hooks.check_interrupted();
  };
  ImageCloser closed(image);

  check();
  if (!OpenWithoutCorners(input_path, image)) return std::nullopt;

  const bool physical = values == PixelValues::kPhysical;
  std::array<float, 256> table{};
  if (physical) table = PhysicalValueTable(image, kLowestFloat);
  const std::string header_path = ReplaceExtension(output_path, ".hdr");
  const std::string raster_path = ReplaceExtension(output_path, ".bil");
  const std::string prj_path = ReplaceExtension(output_path, ".prj");
  if (const auto input = File::IdentityOf(input_path)) {
    RefuseInputAsOutput(*input, header_path);
    RefuseInputAsOutput(*input, raster_path);
    RefuseInputAsOutput(*input, prj_path);
  }

  // Loading PROJ and making the coordinate system take some milliseconds: the copy's second thread does it
  // before it joins the copy (a third thread would take turns with the copying ones on two processors), and
  // the header, written last under its temporary name, waits for it.
  const ImageHeader& image_header = image.Header();
  std::packaged_task<Georeference()> place_image(
      [&image_header, crs_cache] { return GeoreferenceOf(image_header, crs_cache); });
  std::future<Georeference> placing = place_image.get_future();

  OutputFiles files;
  check();
  File& header = CreateOutputFile(files, header_path);
  File& raster = files.Create(raster_path);
  CopyPixels(image, raster, check, physical ? &table : nullptr, [&place_image] { place_image(); });

  const Georeference place = placing.get();
  if (!place.crs && hooks.on_warning) hooks.on_warning("no coordinate system: " + place.why_none);
  WriteText(header, StandardBilHeaderText(
                        image.Rows(), image.Cols(),
                        StandardNodata(image.LowestValid(), image.HighestValid(), image.MissingValue()),
                        place.transform, values));
  if (place.crs) {
    WriteText(files.Create(prj_path), place.crs->PrjText());
  } else {
    files.RemoveOnCommit(prj_path);
  }
  check();
  files.Commit();

  const std::string& symbol = DecimalSymbol();
  const std::string formula =
      physical ? PhysicalValuesText(image.Slope(), image.Intercept(), symbol)
               : CalibrationFormula(LayerName(output_path), image.Slope(), image.Intercept(), symbol);
  if (hooks.on_formula) hooks.on_formula(formula);
  closed.Finish();
  return formula;
}

}  // namespace quorvel
