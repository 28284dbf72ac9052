// The form a conversion writes, as the batch sees it: which files a conversion to an output path writes,
// the conversion of one image itself, and whether files left by an earlier run are complete.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "convert/geotiff_output.h"
#include "convert/physical_values.h"
#include "image/image_header.h"

namespace quorvel {

class TIdaImg;

struct OutputForm {
  // The files a conversion to `output` writes, in the order it writes them.
  std::function<std::vector<std::string>(const std::string& output)> files;
  // Converts `input` to the files of `output` through `image`; returns the formula, or nothing when the
  // image is not valid (the component has said so). Errors propagate. `stopped`, when set, tells whether
  // the run was interrupted: a form that can, abandons its conversion then and leaves nothing behind.
  std::function<std::optional<std::string>(const std::string& input, const std::string& output,
                                           TIdaImg& image, const std::function<bool()>& stopped)>
      convert;
  // Whether the files of `output` are the complete result of converting `input`, whose header is `header`:
  // an interrupted earlier run must not pass.
  std::function<bool(const std::string& input, const std::string& output, const ImageHeader& header)>
      complete;
  // Whether the form places pixels through the image's coordinate system (the standard forms): its bounds
  // are those of the pixels' outer edges through that system, not the legacy form's corner pixels.
  bool edge_bounds = false;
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

// The legacy BIL raster: `.hdr` and `.bil` named after the output path. Complete as LegacyBilComplete says.
OutputForm BilForm();

// The standard form: `.hdr`, `.bil` and, for an image with a coordinate system, `.prj`, written whole or not
// at all, of the stored bytes or of physical values. Complete as StandardBilComplete says. Why an image has
// no coordinate system is shown as an error box ("warning: no coordinate system: ..."), which the run shows
// as a message about the image.
OutputForm StandardBilForm(PixelValues values = PixelValues::kStored);

// The GeoTIFF: the one file GeoTiffPath(output) names, written whole or not at all. Complete as
// GeoTiffComplete says (a GeoTIFF only ever appears whole under its name). Warnings as StandardBilForm.
OutputForm GeoTiffForm(const GeoTiffOptions& options);

}  // namespace quorvel
