// quorvel-cli preview: a quick-look picture (PNG) of each image, beside it or in a folder; and the pictures
// that `convert --preview` draws beside its outputs.
#pragma once

#include <string>
#include <vector>

#include "cli/output_form.h"
#include "cli/quorvel_cli.h"

namespace quorvel {

// `preview [--out-dir DIR] [--size N] IMAGE...`: writes NAME.png for each image (NAME: its file name with the
// extension replaced) beside the image or in DIR, N pixels on the longer side (default 512), prints each
// picture's path, goes on after an image that fails and reports it on `err`. Returns the exit status; a wrong
// command line raises UsageError.
int Preview(const std::vector<std::string>& args, CliStreams& streams);

// `form` that also draws the picture of each image it converts (PictureAddition), the output path with the
// extension ".png": among its files (so the report lists it and --skip-existing wants it complete), drawn
// after the conversion, its failure the image's failure (the converted files stay).
BatchForm WithPreview(const BatchForm& form);

}  // namespace quorvel
