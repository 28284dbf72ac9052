#include "convert/output_forms.h"

#include <algorithm>
#include <utility>

#include "convert/bil_format.h"
#include "convert/compression.h"
#include "convert/georeference.h"
#include "convert/standard_bil.h"
#include "platform/errors.h"

namespace quorvel {

std::string OutputForm::Name() const {
  const bool physical = values == PixelValues::kPhysical;
  std::string name;
  switch (kind) {
    case FormKind::kLegacyBil: name = "legacy BIL"; break;
    case FormKind::kStandardBil: name = physical ? "BIL of physical values" : "standard BIL"; break;
    case FormKind::kGeoTiff:
      name = std::string(physical ? "GeoTIFF of physical values (" : "GeoTIFF (") +
             std::string(CompressionName(compression)) + ")";
      break;
  }
  for (const FormAddition& addition : additions) name += " and " + addition.name;
  return name;
}

std::vector<std::string> OutputForm::Files(const std::string& output) const {
  std::vector<std::string> files;
  switch (kind) {
    case FormKind::kLegacyBil:
      files = {ReplaceExtension(output, ".hdr"), ReplaceExtension(output, ".bil")};
      break;
    case FormKind::kStandardBil:
      files = {ReplaceExtension(output, ".hdr"), ReplaceExtension(output, ".bil"),
               ReplaceExtension(output, ".prj")};
      break;
    case FormKind::kGeoTiff: files = {GeoTiffPath(output)}; break;
  }
  for (const FormAddition& addition : additions)
    files.push_back(ReplaceExtension(output, addition.extension));
  return files;
}

std::vector<std::string> OutputForm::FilesFor(const std::string& output, const ImageHeader& header,
                                              CrsCache* crs_cache) const {
  std::vector<std::string> files = Files(output);
  if (kind == FormKind::kStandardBil && !GeoreferenceOf(header, crs_cache).crs) {
    const std::string prj = ReplaceExtension(output, ".prj");
    files.erase(std::remove(files.begin(), files.end(), prj), files.end());
  }
  return files;
}

std::string OutputForm::Formula(const std::string& output, double slope, double intercept,
                                const std::string& decimal_symbol) const {
  if (kind != FormKind::kLegacyBil && values == PixelValues::kPhysical)
    return PhysicalValuesText(slope, intercept, decimal_symbol);
  const std::string layer = kind == FormKind::kGeoTiff ? FileNameOf(GeoTiffPath(output)) : LayerName(output);
  return CalibrationFormula(layer, slope, intercept, decimal_symbol);
}

bool OutputForm::WholeOrNothing() const {
  return kind != FormKind::kLegacyBil;
}

std::string OutputForm::WithoutCoordinateSystem() const {
  switch (kind) {
    case FormKind::kLegacyBil: return "";
    case FormKind::kStandardBil:
      return "the header places pixels by row and column only, and no .prj is written";
    case FormKind::kGeoTiff: return "the GeoTIFF has no georeferencing";
  }
  return "";
}

bool OutputForm::Complete(const std::string& input_path, const std::string& output_path,
                          const ImageHeader& header, CrsCache* crs_cache) const {
  bool complete = false;
  switch (kind) {
    case FormKind::kLegacyBil: complete = LegacyBilComplete(input_path, output_path); break;
    case FormKind::kStandardBil:
      complete = StandardBilComplete(input_path, output_path, header, values, crs_cache);
      break;
    case FormKind::kGeoTiff:
      complete = GeoTiffComplete(input_path, output_path, header, GeoTiffOptions{values, compression});
      break;
  }
  for (const FormAddition& addition : additions) {
    complete = complete && addition.complete &&
               addition.complete(input_path, ReplaceExtension(output_path, addition.extension));
  }
  return complete;
}

bool OutputForm::PlacesPixelsThroughCrs() const {
  return kind != FormKind::kLegacyBil;
}

std::optional<std::string> OutputForm::Convert(const std::string& input_path, const std::string& output_path,
                                               TIdaImg& image, const ConversionHooks& hooks,
                                               CrsCache* crs_cache, const std::function<bool()>& stopped,
                                               std::vector<UnwrittenAddition>* unwritten) const {
  std::optional<std::string> formula;
  switch (kind) {
    case FormKind::kLegacyBil: formula = ConvertToBil(input_path, output_path, image, hooks); break;
    case FormKind::kStandardBil:
      formula = ConvertToStandardBil(input_path, output_path, image, hooks, crs_cache, values);
      break;
    case FormKind::kGeoTiff:
      formula = ConvertToGeoTiff(input_path, output_path, image, GeoTiffOptions{values, compression}, hooks,
                                 crs_cache);
      break;
  }
  if (!formula) return formula;
  for (const FormAddition& addition : additions) {
    const std::string path = ReplaceExtension(output_path, addition.extension);
    if (stopped && stopped()) {
      if (unwritten) unwritten->push_back({addition.name, path, nullptr});
      continue;
    }
    if (!unwritten) {
      addition.write(input_path, path, image);
      continue;
    }
    try {
      addition.write(input_path, path, image);
    } catch (const Error&) {
      unwritten->push_back({addition.name, path, std::current_exception()});
    }
  }
  return formula;
}

OutputForm LegacyBilForm() {
  OutputForm form;
  form.kind = FormKind::kLegacyBil;
  return form;
}

OutputForm StandardBilForm(PixelValues values) {
  OutputForm form;
  form.kind = FormKind::kStandardBil;
  form.values = values;
  return form;
}

OutputForm GeoTiffForm(const GeoTiffOptions& options) {
  OutputForm form;
  form.kind = FormKind::kGeoTiff;
  form.values = options.values;
  form.compression = options.compression;
  return form;
}

std::vector<OutputForm> OutputForms() {
  std::vector<OutputForm> forms = {LegacyBilForm(), StandardBilForm(PixelValues::kStored),
                                   StandardBilForm(PixelValues::kPhysical)};
  for (const Compression compression : kEveryCompression) {
    for (const PixelValues values : {PixelValues::kStored, PixelValues::kPhysical}) {
      forms.push_back(GeoTiffForm({values, compression}));
    }
  }
  return forms;
}

OutputForm WithAddition(OutputForm form, FormAddition addition) {
  form.additions.push_back(std::move(addition));
  return form;
}

}  // namespace quorvel
