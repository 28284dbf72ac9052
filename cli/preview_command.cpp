/*
 * Draws a PNG for each image of a command line, and lends the same picture to conversions as an
 * addition. The options are parsed and checked before the output folder is made, so a wrong
 * command line raises UsageError before anything is created. One image object serves the whole
 * loop; an image that fails sets the status to 1 and the loop goes on.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <set>

#include "cli/commands.h"
#include "cli/messages.h"
#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "preview/preview.h"

namespace quorvel {

namespace {

// from_chars stops at the first character it cannot use, so the number must also end where the
// text ends: "512px" stops after 512 and is refused. An empty text and a number too large for int
// come back as errors.
int ParseSize(const std::string& text) {
  int size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc() || end != text.data() + text.size() || size < kSmallestPreviewSize ||
      size > kLargestPreviewSize) {
    throw UsageError("--size takes a whole number of pixels from " + std::to_string(kSmallestPreviewSize) +
                     " to " + std::to_string(kLargestPreviewSize));
  }
  return size;
}

// One number of --range, or nothing when it is not a finite number written whole.
std::optional<long double> RangeEnd(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads "inf" and "nan" as numbers, hence the test for a finite value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

PictureRange RangeOfOption(const std::string& value, bool valid_allowed) {
  if (value == "auto") return {PictureRange::From::kValues, {0, 0}};
  if (valid_allowed && value == "valid") return {PictureRange::From::kValidRange, {0, 0}};
  // The first comma divides the value: "-0.2,0.8" gives -0.2 and 0.8, while "1,2,3" leaves "2,3"
  // as the high end, which is not one whole number and is refused.
  const std::size_t comma = value.find(',');
  const std::optional<long double> low =
      comma == std::string::npos ? std::nullopt : RangeEnd(value.substr(0, comma));
  const std::optional<long double> high =
      comma == std::string::npos ? std::nullopt : RangeEnd(value.substr(comma + 1));
  if (!low || !high) {
    throw UsageError(std::string("--range takes auto") + (valid_allowed ? ", valid" : "") +
                     " or LOW,HIGH, two numbers such as -0.2,0.8, not " + value);
  }
  // Equal ends such as 0.5,0.5 are refused too.
  if (!(*low < *high)) throw UsageError("--range needs LOW below HIGH, not " + value);
  return {PictureRange::From::kGiven, {*low, *high}};
}

int Preview(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("preview"), args);
  const std::optional<std::string> out_dir = line.Value("--out-dir");
  const int size = line.Has("--size") ? ParseSize(*line.Value("--size")) : kDefaultPreviewSize;
  const PictureRange range =
      line.Has("--range") ? RangeOfOption(*line.Value("--range"), true) : PictureRange{};
  const std::vector<std::string>& images = line.operands();
  if (out_dir && out_dir->empty()) throw UsageError("--out-dir needs a folder");
  if (images.empty()) throw UsageError("preview needs at least one image");
  if (out_dir && !MadeOutputFolder(*out_dir, s.err)) return 1;  // made when missing, as convert makes its own

  int status = 0;
  std::set<std::string> written;
  TIdaImg image(nullptr);
  for (const std::string& file : images) {
    const std::string picture = out_dir ? JoinPath(*out_dir, ReplaceExtension(FileNameOf(file), ".png"))
                                        : ReplaceExtension(file, ".png");
    BoxesToStream boxes(s.err, file);
    try {
      // Two images of one name would draw the same picture: the second is refused rather than allowed to
      // replace the first.
      if (!written.insert(picture).second) {
        // With --out-dir, a/x.img and b/x.img both lead to x.png. The name is taken before the
        // drawing, so it stays taken even when the first image failed; the error is caught below
        // like any other of this image.
        throw CreateFileError(picture, "another image of this run was drawn there");
      }
      // The reasons convert and info give: an image that cannot be drawn says why.
      const HeaderLoad load = LoadImageHeader(file);
      if (const auto refusal = RefusalOf(load)) throw Error(refusal->message);
      if (!WritePreview(file, picture, image, size, range)) {
        status = 1;
        continue;
      }
      s.out << picture << '\n' << std::flush;
    } catch (const Error& e) {
      std::string text = ErrorText(e, file);
      const auto* io = dynamic_cast<const InOutError*>(&e);
      // A read past the end, with the image's State at 1, is the one case where its rows and
      // columns are used to add what is missing to the message.
      if (io != nullptr && io->code() == kReadBeyondEnd && image.State() == 1) {
        if (auto missing = MissingPixelsReason(file, image.Rows(), image.Cols())) text += ": " + *missing;
      }
      s.err << MessageLine(file, text) << '\n' << std::flush;
      status = 1;
    }
  }
  return status;
}

BatchForm WithPreview(const BatchForm& form) {
  BatchForm drawn = form;
  drawn.form = WithAddition(form.form, PictureAddition());
  // The copied function still holds the form without the picture, so it is built again from the
  // new form. The cache stays the one `form` uses.
  drawn.convert = BatchConversion(drawn.form, drawn.crs_cache);
  return drawn;
}

}  // namespace quorvel
