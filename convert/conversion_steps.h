// Steps that the output forms share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/file_system.h"

namespace quorvel {

class OutputFiles;
class TIdaImg;

// Refuses an output path that reaches the input image, under any spelling or link: writing it would destroy
// the input before a single pixel is read ("Cannot create file %s: it is the input image").
void RefuseInputAsOutput(const File::Identity& input, const std::string& path);

// Creates `path` among the outputs of `files`, a failure raised as "Cannot create file %s: <reason>".
File& CreateOutputFile(OutputFiles& files, const std::string& path);

// Raises "Invalid image size: %d rows, %d columns" for an image of negative rows or columns, as every
// command refuses it (image/image_reasons.h: NegativeSizeReason).
void RefuseNegativeSize(const TIdaImg& image);

// The legacy header's four map values, each from the component's doubles in extended precision, rounded
// once to single precision. They raise what they raise for an image without rows or columns ("Floating
// point division by zero", or "Invalid floating point operation" when the span is zero too): XDIM comes
// before YDIM, so zero columns are met before zero rows.
struct MapValues {
  float ulx, uly, xdim, ydim;
};
MapValues LegacyMapValues(const TIdaImg& image);

// Writes every pixel of the open image, in file order, to `raster` (an empty file), out-of-range values
// replaced: the calling thread reads a block while a second thread writes the one before it, so the raster
// is at every moment a prefix of the whole. `between_blocks`, when set, runs on the calling thread before
// each block and may raise to end the copy. On a failure the raster is cut back to exactly the pixels before
// the first failing one, and that pixel's error (or the one `between_blocks` raised) is raised. Nothing that
// can show a message runs on the second thread.
void CopyPixels(const TIdaImg& image, File& raster, const std::function<void()>& between_blocks = {});

// As CopyPixels, each pixel written as the 4-byte little-endian float that `values` gives for its byte;
// offsets and the cut count 4 bytes a pixel.
void CopyPhysicalValues(const TIdaImg& image, File& raster, const std::array<float, 256>& values,
                        const std::function<void()>& between_blocks = {});

// Loads and opens the image for a standard form, without converting its corners (the form places pixels
// through its coordinate system). False, with nothing raised, when the image is not valid (the component has
// said so). An image of negative size raises "Invalid image size: %d rows, %d columns"; one without rows or
// columns raises what the legacy form raises for it.
bool OpenWithoutCorners(const std::string& input_path, TIdaImg& image);

// What the completeness checks of the forms share (whether the files an earlier run left are the complete
// result of converting the input): each answers false, never raises, for a file that is missing or cannot
// be read.

// Whether `path` is a regular file no older than the input, whose status is `input`.
bool PresentSince(const std::string& path, const FileStatus& input);

// The whole of a small regular file (at most 1 MiB), or nothing when it is none or cannot be read.
std::optional<std::string> SmallFileText(const std::string& path);

// Whether the .hdr and .bil of `output` are what a conversion of the input writes: the header holds exactly
// `header_text`, the raster `raster_bytes` bytes (the copy writes in order, so a killed conversion leaves a
// shorter raster, and the size tells), and neither is older than the input.
bool BilFilesComplete(const std::string& output, const FileStatus& input, const std::string& header_text,
                      std::uint64_t raster_bytes);

}  // namespace quorvel
