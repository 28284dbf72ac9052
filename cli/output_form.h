// An output form of convert/'s list as the batch runs it: the conversion of one image with the run's
// coordinate systems, warnings and interruption, and whether files left by an earlier run are complete.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "convert/output_forms.h"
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

  // Converts `input` to the files of `output` through `image`; returns the formula, or nothing when the
  // image is not valid (the component has said so). Errors propagate. `stopped`, when set, tells whether
  // the run was interrupted: a form written whole or not at all abandons its conversion then and leaves
  // nothing behind, and no addition is drawn after it. Why an image has no coordinate system is shown as
  // an error box ("warning: no coordinate system: ...; " and what the form lacks then), which the run
  // shows as a message about the image.
  std::optional<std::string> Convert(const std::string& input, const std::string& output, TIdaImg& image,
                                     const std::function<bool()>& stopped) const;
};

// `form` with its completeness. The BIL forms: complete when the .hdr and .bil are regular files, no older
// than the input, the header is not empty and the raster holds exactly Rows x Cols pixels (one byte each,
// four for physical values) with no hole (a raster written by two threads grows past a block not yet
// written). The GeoTIFF: complete when GeoTiffPath(output) is a regular file no older than the input that
// starts as a TIFF does (a GeoTIFF only ever appears whole under its name). The form's additions are not
// judged here (WithPreview adds the picture's).
BatchForm ForBatch(const OutputForm& form);

}  // namespace quorvel
