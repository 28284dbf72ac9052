// An output form of convert/'s list as the batch runs it: the conversion of one image with the run's
// coordinate systems, warnings and interruption, and whether files left by an earlier run are complete.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "convert/geotiff_output.h"
#include "convert/output_forms.h"
#include "convert/physical_values.h"
#include "image/image_header.h"

namespace quorvel {

class TIdaImg;

struct BatchForm {
  OutputForm form;
  // One cache for the run of this form: the images of a batch share their few coordinate systems.
  std::shared_ptr<CrsCache> crs_cache = std::make_shared<CrsCache>();
  // Whether the files of `output` are the complete result of converting `input`, whose header is `header`:
  // an interrupted earlier run must not pass.
  std::function<bool(const std::string& input, const std::string& output, const ImageHeader& header)>
      complete;
  // Whether the form places pixels through the image's coordinate system (the standard forms): its bounds
  // are those of the pixels' outer edges through that system, not the legacy form's corner pixels.
  bool edge_bounds = false;

  // Converts `input` to the files of `output` through `image`; returns the formula, or nothing when the
  // image is not valid (the component has said so). Errors propagate. `stopped`, when set, tells whether
  // the run was interrupted: a form written whole or not at all abandons its conversion then and leaves
  // nothing behind, and no addition is drawn after it. Why an image has no coordinate system is shown as
  // an error box ("warning: no coordinate system: ...; " and what the form lacks then), which the run
  // shows as a message about the image.
  using Conversion =
      std::function<std::optional<std::string>(const std::string& input, const std::string& output,
                                               TIdaImg& image, const std::function<bool()>& stopped)>;
  Conversion convert;
};

// Whether earlier outputs are the complete result of converting `input` in a form and its options: every
// file of the form is there, no older than the input, the texts (.hdr, .prj) hold exactly the bytes this
// conversion writes (they follow from the header alone), and the raster has its full size. So outputs of
// another form (legacy or standard), of other values (stored or physical) or, for a GeoTIFF, of another
// compression never pass, and neither does a set that lacks a file.
bool LegacyBilComplete(const std::string& input, const std::string& output);
bool StandardBilComplete(const std::string& input, const std::string& output, const ImageHeader& header,
                         PixelValues values, CrsCache* crs_cache = nullptr);
bool GeoTiffComplete(const std::string& input, const std::string& output, const GeoTiffOptions& options);

// `form` with its completeness (LegacyBilComplete, StandardBilComplete or GeoTiffComplete, by the form's
// kind, values and compression) and whether its records get edge bounds. The form's additions are not judged
// here (WithPreview adds the picture's).
BatchForm ForBatch(const OutputForm& form);

// The conversion of `form` in a batch (BatchForm::convert), with the run's coordinate systems.
BatchForm::Conversion BatchConversion(const OutputForm& form, std::shared_ptr<CrsCache> crs_cache);

}  // namespace quorvel
