// Steps that both forms of the BIL output share.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/file.h"

namespace quorvel {

class OutputFiles;
class TIdaImg;

// Refuses an output path that reaches the input image, under any spelling or link: writing it would destroy
// the input before a single pixel is read ("Cannot create file %s: it is the input image").
void RefuseInputAsOutput(const File::Identity& input, const std::string& path);

// Creates `path` among the outputs of `files`, a failure raised as "Cannot create file %s: <reason>".
File& CreateOutputFile(OutputFiles& files, const std::string& path);

// The legacy header's four map values from the component's bounds, raising what they raise for an image
// without rows or columns ("Floating point division by zero", or "Invalid floating point operation" when
// the span is zero too).
void CheckLegacyMapValues(const TIdaImg& image);

// Writes every pixel of the open image to its place in `raster`, in blocks that two threads take in turn,
// out-of-range values replaced. `between_blocks`, when set, runs before each block and may raise to end the
// copy. On a failure the raster is cut back to exactly the pixels before the first failing one, and that
// pixel's error (or the one `between_blocks` raised) is raised. With `values`, each pixel is written as the
// 4-byte little-endian float the table gives for its byte, and offsets and the cut count 4 bytes a pixel.
// `helper_first`, when set, is work of the caller's that the second thread does before it joins the copy
// (or the calling thread after it, when there is no second thread); it must not raise.
void CopyPixels(const TIdaImg& image, File& raster, const std::function<void()>& between_blocks = {},
                const std::array<float, 256>* values = nullptr,
                const std::function<void()>& helper_first = {});

// Loads and opens the image for a standard form, without converting its corners (the form places pixels
// through its coordinate system). False, with nothing raised, when the image is not valid (the component has
// said so). An image of negative size raises "Invalid image size: %d rows, %d columns"; one without rows or
// columns raises what the legacy form raises for it.
bool OpenWithoutCorners(const std::string& input_path, TIdaImg& image);

}  // namespace quorvel
