// The output forms, listed once: the legacy BIL, the standard BIL, the BIL of physical values and the
// GeoTIFF (of stored bytes or of physical values, with its compression), each with its name, the files it
// writes for an output path, its conversion and whether an earlier run's files are its complete result. The
// command line, the window and the fuzz targets all convert through this list, so that a new form is an
// entry here, its writer and its completeness check beside the writer (docs/DEVELOPING.md has the list).
//
// A form may carry additions: files drawn from the image after a conversion that succeeded, beside its
// output (the quick-look picture). The conversion does not draw them itself; the layer that draws one
// supplies its writer and its completeness check (preview/preview.h: PictureAddition).
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert_to_bil.h"
#include "convert/geotiff_output.h"
#include "convert/physical_values.h"
#include "image/image_header.h"

namespace quorvel {

class CrsCache;
class TIdaImg;

enum class FormKind { kLegacyBil, kStandardBil, kGeoTiff };

// A file written from the image after its conversion, named after the output path.
struct FormAddition {
  std::string name;       // what it is, for messages: "picture"
  std::string extension;  // its file: the output path with this extension (".png")
  // Writes it from `input_path` through `image` (left closed) to `path`. Errors propagate; nothing of it
  // is left then.
  std::function<void(const std::string& input_path, const std::string& path, TIdaImg& image)> write;
  // Whether the file at `path` is what `write` drew from `input_path`, whole; raises nothing. An addition
  // without it is never complete: a run that keeps complete outputs draws it again.
  std::function<bool(const std::string& input_path, const std::string& path)> complete = {};
};

// An addition that a conversion did not write: its file, and the error it raised (null when the run was
// interrupted before it was drawn).
struct UnwrittenAddition {
  std::string name;  // the addition's name: "picture"
  std::string path;
  std::exception_ptr error;
};

struct OutputForm {
  FormKind kind = FormKind::kStandardBil;
  PixelValues values = PixelValues::kStored;        // the standard BIL and the GeoTIFF
  Compression compression = Compression::kDeflate;  // the GeoTIFF
  std::vector<FormAddition> additions;

  // Its name, for messages and reports: "legacy BIL", "standard BIL", "BIL of physical values",
  // "GeoTIFF (deflate)", "GeoTIFF of physical values (zstd)", then " and picture" for each addition.
  std::string Name() const;

  // The files a conversion to `output` writes, in the order it writes them: the form's own (the legacy
  // BIL's .hdr and .bil; the standard BIL's .hdr, .bil and .prj; the GeoTIFF's GeoTiffPath), then each
  // addition's.
  std::vector<std::string> Files(const std::string& output) const;

  // The files a conversion of the image whose header is `header` to `output` writes: Files(output) without
  // the standard BIL's .prj when the image has no coordinate system. `crs_cache` as Convert takes it.
  std::vector<std::string> FilesFor(const std::string& output, const ImageHeader& header,
                                    CrsCache* crs_cache = nullptr) const;

  // The text a conversion to `output` returns for the calibration `slope` and `intercept`, its numbers with
  // `decimal_symbol`: the formula for the raster (CalibrationFormula), or for physical values the sentence
  // that says how they were made (PhysicalValuesText). Convert returns it with the locale's symbol; the
  // report writes it with ".".
  std::string Formula(const std::string& output, double slope, double intercept,
                      const std::string& decimal_symbol) const;

  // Whether the form writes its files whole or not at all (under temporary names, renamed into place when
  // complete), and so runs hooks.check_interrupted between its steps: every form but the legacy BIL, which
  // writes its files in place and leaves what was written.
  bool WholeOrNothing() const;

  // What an output of this form lacks when the image has no coordinate system, for the warning the
  // conversion gives then: "the header places pixels by row and column only, and no .prj is written" or
  // "the GeoTIFF has no georeferencing"; empty for the legacy BIL, which has no coordinate system.
  std::string WithoutCoordinateSystem() const;

  // Whether the files of `output_path` are the complete result of converting `input_path`, whose header is
  // `header`, in this form and its options, additions included: the check beside the form's writer
  // (LegacyBilComplete, StandardBilComplete with the values, GeoTiffComplete with the values and the
  // compression), then each addition's. Outputs of an interrupted earlier run, of another form, of other
  // values or of another compression never pass. `crs_cache` as Convert takes it. Raises nothing.
  bool Complete(const std::string& input_path, const std::string& output_path, const ImageHeader& header,
                CrsCache* crs_cache = nullptr) const;

  // Whether the form places pixels through the image's coordinate system (the standard BIL and the
  // GeoTIFF), so that its output's bounds are those of the pixels' outer edges through that system
  // (EdgeBounds), not the legacy form's corner pixels.
  bool PlacesPixelsThroughCrs() const;

  // Converts `input_path` to the files of `output_path` through `image` with the form's writer
  // (ConvertToBil, ConvertToStandardBil or ConvertToGeoTiff, with `hooks` and `crs_cache` as they take
  // them), then writes each addition, unless `stopped` says by then that the run was interrupted. Returns
  // the writer's formula, or nothing when the image is not valid (the component has said so; no addition is
  // written). Errors propagate: a failing addition leaves the converted files in place. With `unwritten`, an
  // addition is no part of the conversion: one that fails, or is not drawn after an interruption, is added
  // there instead, and the next one is drawn.
  std::optional<std::string> Convert(const std::string& input_path, const std::string& output_path,
                                     TIdaImg& image, const ConversionHooks& hooks = {},
                                     CrsCache* crs_cache = nullptr, const std::function<bool()>& stopped = {},
                                     std::vector<UnwrittenAddition>* unwritten = nullptr) const;
};

// The forms of the list.
OutputForm LegacyBilForm();
OutputForm StandardBilForm(PixelValues values = PixelValues::kStored);
OutputForm GeoTiffForm(const GeoTiffOptions& options = {});

// Every form once, in the order above: the legacy BIL, the standard BIL, the BIL of physical values, then
// the GeoTIFF of stored bytes and of physical values in each compression (deflate, zstd, lzw, none).
std::vector<OutputForm> OutputForms();

// The form with `addition` added after its own files.
OutputForm WithAddition(OutputForm form, FormAddition addition);

}  // namespace quorvel
