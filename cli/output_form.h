// An output form of convert/'s list as the batch runs it: the conversion of one image with the run's
// coordinate systems, warnings and interruption. Whether an earlier run's files are complete, and whether
// the form places pixels through the coordinate system, the form itself says (OutputForm::Complete,
// OutputForm::PlacesPixelsThroughCrs).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "convert/output_forms.h"

namespace quorvel {

class TIdaImg;

struct BatchForm {
  OutputForm form;
  // One cache for the run of this form: the images of a batch share their few coordinate systems.
  std::shared_ptr<CrsCache> crs_cache = std::make_shared<CrsCache>();

  // Converts `input` to the files of `output` through `image`; returns the formula, or nothing when the
  // image is not valid (the component has said so). Errors propagate. `stopped`, when set, tells whether
  // the run was interrupted: a form written whole or not at all abandons its conversion then and leaves
  // nothing behind, and no addition is drawn after it. The conversion's warnings are added to `warnings`,
  // each a whole text about the image ("warning: no coordinate system: ...; " and what the form lacks then).
  // An addition that fails is a warning on the converted image ("warning: no picture: " and its error), and
  // its file, like that of an addition not drawn after an interruption, is added to `unwritten`.
  using Conversion = std::function<std::optional<std::string>(
      const std::string& input, const std::string& output, TIdaImg& image,
      const std::function<bool()>& stopped, std::vector<std::string>& warnings,
      std::vector<std::string>& unwritten)>;
  Conversion convert;
};

// `form` as a batch runs it, with a cache of its own and its conversion (BatchConversion).
BatchForm ForBatch(const OutputForm& form);

// The conversion of `form` in a batch (BatchForm::convert), with the run's coordinate systems.
BatchForm::Conversion BatchConversion(const OutputForm& form, std::shared_ptr<CrsCache> crs_cache);

}  // namespace quorvel
