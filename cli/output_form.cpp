/*
 * Turns an output form into the function a batch calls for each image. That function chooses the
 * hooks, hands them with the shared coordinate system cache to the form's Convert, and then sorts
 * the additions left unwritten into paths and warnings. It holds its own copy of the form and a
 * share of the cache, so it can outlive both arguments.
 */
#include "cli/output_form.h"

#include <exception>
#include <memory>

#include "cli/messages.h"
#include "platform/errors.h"

namespace quorvel {

namespace {

// The warnings of a standard conversion into the image's own, and the run's interruption as the error that
// abandons it.
ConversionHooks StandardHooks(const std::function<bool()>& stopped, const std::string& without_crs,
                              std::vector<std::string>& warnings) {
  ConversionHooks hooks;
  // The phrase is copied, but the warnings list and `stopped` are held by reference: the hooks
  // must not outlive the call they were made for.
  hooks.on_warning = [without_crs, &warnings](const std::string& warning) {
    warnings.push_back("warning: " + warning + "; " + without_crs);
  };
  hooks.check_interrupted = [&stopped] {
    if (stopped && stopped()) throw Error("Interrupted");
  };
  return hooks;
}

}  // namespace

BatchForm::Conversion BatchConversion(const OutputForm& form, std::shared_ptr<CrsCache> crs_cache) {
  return [form, crs_cache](const std::string& input, const std::string& output, TIdaImg& image,
                           const std::function<bool()>& stopped, std::vector<std::string>& warnings,
                           std::vector<std::string>& unwritten) {
    const ConversionHooks hooks = form.WholeOrNothing()
                                      ? StandardHooks(stopped, form.WithoutCoordinateSystem(), warnings)
                                      : ConversionHooks{};
    std::vector<UnwrittenAddition> additions;
    const std::optional<std::string> formula =
        form.Convert(input, output, image, hooks, crs_cache.get(), stopped, &additions);
    for (const UnwrittenAddition& addition : additions) {
      unwritten.push_back(addition.path);
      // An addition without an error was not drawn after an interruption: its path is listed, with
      // no warning.
      if (!addition.error) continue;
      try {
        std::rethrow_exception(addition.error);
      } catch (const std::exception& e) {
        warnings.push_back("warning: no " + addition.name + ": " + ErrorText(e, input));
      }
    }
    return formula;
  };
}

BatchForm ForBatch(const OutputForm& form) {
  BatchForm batch;
  batch.form = form;
  // The cache comes from the member's initializer, so the function and `batch` share one.
  batch.convert = BatchConversion(form, batch.crs_cache);
  return batch;
}

}  // namespace quorvel
