#include "cli/output_form.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/convert_to_bil.h"
#include "convert/geotiff_output.h"
#include "convert/standard_bil.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

namespace quorvel {

namespace {

bool NotOlder(const FileStatus& output, const FileStatus& input) {
  return output.modified >= input.modified;
}

// Reads `size` bytes at `offset` of an open file; false when it cannot, or the file ends before.
bool ReadExactly(const File& file, std::uint64_t offset, void* buffer, std::size_t size) {
  try {
    return file.ReadAt(offset, buffer, size) == size;
  } catch (const Error&) {
    return false;
  }
}

// The whole of a small regular file, or nothing when it is none or cannot be read.
std::optional<std::string> SmallFileText(const std::string& path) {
  const auto size = RegularFileSize(path);
  if (!size || *size > (std::uint64_t{1} << 20)) return std::nullopt;
  try {
    const File file = File::OpenRead(path);
    std::string text(static_cast<std::size_t>(*size), '\0');
    if (!ReadExactly(file, 0, text.data(), text.size())) return std::nullopt;
    return text;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Whether `path` is a regular file no older than the input.
bool PresentSince(const std::string& path, const FileStatus& input) {
  const auto st = StatusOf(path);
  return st && st->kind == FileKind::kRegular && NotOlder(*st, input);
}

// Whether the .hdr and .bil of `output` are what a conversion of the image writes: the header holds exactly
// `header_text`, the raster `raster_bytes` bytes (the copy writes in order, so a killed conversion leaves a
// shorter raster, and the size tells), and neither is older than the input.
bool BilFilesComplete(const std::string& output, const FileStatus& input, const std::string& header_text,
                      std::uint64_t raster_bytes) {
  const std::string header_path = ReplaceExtension(output, ".hdr");
  const std::string raster_path = ReplaceExtension(output, ".bil");
  if (!PresentSince(header_path, input) || !PresentSince(raster_path, input)) return false;
  return SmallFileText(header_path) == header_text && RegularFileSize(raster_path) == raster_bytes;
}

// The tags of a TIFF's first image that tell its form.
struct TiffForm {
  unsigned compression = 1, bits_per_sample = 1, sample_format = 1;
};

// The form of the first image of a little-endian TIFF or BigTIFF, or nothing for a file that is none or
// cannot be read that far.
std::optional<TiffForm> FirstTiffImage(const std::string& path) {
  std::optional<File> file;
  try {
    file.emplace(File::OpenRead(path));
  } catch (const Error&) {
    return std::nullopt;
  }
  const auto read_at = [&file](std::uint64_t offset, void* buffer, std::size_t size) {
    return ReadExactly(*file, offset, buffer, size);
  };
  const auto number = [](const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
  };
  std::optional<TiffForm> found;
  unsigned char head[16] = {};
  if (read_at(0, head, sizeof head) && head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) &&
      head[3] == 0) {
    const bool big = head[2] == 43;
    const std::uint64_t ifd = big ? number(head + 8, 8) : number(head + 4, 4);
    const int count_bytes = big ? 8 : 2, entry_bytes = big ? 20 : 12, value_at = big ? 12 : 8;
    unsigned char count_field[8] = {};
    if (read_at(ifd, count_field, static_cast<std::size_t>(count_bytes))) {
      const std::uint64_t entries = std::min<std::uint64_t>(number(count_field, count_bytes), 4096);
      std::vector<unsigned char> table(static_cast<std::size_t>(entries) *
                                       static_cast<std::size_t>(entry_bytes));
      if (read_at(ifd + static_cast<std::uint64_t>(count_bytes), table.data(), table.size())) {
        TiffForm form;
        for (std::size_t at = 0; at < table.size(); at += static_cast<std::size_t>(entry_bytes)) {
          const unsigned char* entry = table.data() + at;
          const std::uint64_t tag = number(entry, 2);
          const auto value = static_cast<unsigned>(number(entry + value_at, 2));  // one SHORT: one band
          if (tag == 259) form.compression = value;
          if (tag == 258) form.bits_per_sample = value;
          if (tag == 339) form.sample_format = value;
        }
        found = form;
      }
    }
  }
  return found;
}

// The TIFF compression code of each choice.
unsigned CompressionCode(Compression compression) {
  switch (compression) {
    case Compression::kDeflate: return 8;
    case Compression::kZstd: return 50000;
    case Compression::kLzw: return 5;
    case Compression::kNone: return 1;
  }
  return 0;
}

// Error boxes for the warnings of a standard conversion, and the run's interruption as the error that
// abandons it.
ConversionHooks StandardHooks(const std::function<bool()>& stopped, const std::string& without_crs) {
  ConversionHooks hooks;
  hooks.on_warning = [without_crs](const std::string& warning) {
    ShowErrorBox("warning: " + warning + "; " + without_crs);
  };
  hooks.check_interrupted = [&stopped] {
    if (stopped && stopped()) throw Error("Interrupted");
  };
  return hooks;
}

}  // namespace

bool LegacyBilComplete(const std::string& input, const std::string& output) {
  const auto in = StatusOf(input);
  if (!in) return false;
  try {
    TIdaImg image(nullptr);
    image.SetFileName(input);  // with its corners, as the legacy conversion loads it
    if (image.State() != 1 || image.Rows() <= 0 || image.Cols() <= 0) return false;
    return BilFilesComplete(output, *in, LegacyHeaderText(image),
                            std::uint64_t(image.Rows()) * std::uint64_t(image.Cols()));
  } catch (const Error&) {
    return false;  // the legacy conversion fails on it: there is nothing complete to keep
  }
}

bool StandardBilComplete(const std::string& input, const std::string& output, const ImageHeader& header,
                         PixelValues values, CrsCache* crs_cache) {
  const auto in = StatusOf(input);
  if (!in || header.Rows <= 0 || header.Cols <= 0) return false;
  const Georeference place = GeoreferenceOf(header, crs_cache);
  const std::string header_text = StandardBilHeaderText(
      header.Rows, header.Cols, StandardNodata(header.LowestValid, header.HighestValid, header.MissingValue),
      place.transform, values);
  const std::uint64_t pixel_bytes = values == PixelValues::kPhysical ? sizeof(float) : 1;
  const std::uint64_t raster_bytes = std::uint64_t(header.Rows) * std::uint64_t(header.Cols) * pixel_bytes;
  if (!BilFilesComplete(output, *in, header_text, raster_bytes)) return false;
  const std::string prj_path = ReplaceExtension(output, ".prj");
  if (!place.crs) return !StatusOf(prj_path);  // the conversion removes an earlier .prj
  return PresentSince(prj_path, *in) && SmallFileText(prj_path) == place.crs->PrjText();
}

bool GeoTiffComplete(const std::string& input, const std::string& output, const GeoTiffOptions& options) {
  const auto in = StatusOf(input);
  const std::string path = GeoTiffPath(output);
  if (!in || !PresentSince(path, *in)) return false;
  const std::optional<TiffForm> form = FirstTiffImage(path);
  const bool physical = options.values == PixelValues::kPhysical;
  return form && form->compression == CompressionCode(options.compression) &&
         form->bits_per_sample == (physical ? 32u : 8u) && form->sample_format == (physical ? 3u : 1u);
}

BatchForm::Conversion BatchConversion(const OutputForm& form, std::shared_ptr<CrsCache> crs_cache) {
  return [form, crs_cache](const std::string& input, const std::string& output, TIdaImg& image,
                           const std::function<bool()>& stopped) {
    const ConversionHooks hooks =
        form.WholeOrNothing() ? StandardHooks(stopped, form.WithoutCoordinateSystem()) : ConversionHooks{};
    return form.Convert(input, output, image, hooks, crs_cache.get(), stopped);
  };
}

BatchForm ForBatch(const OutputForm& form) {
  BatchForm batch;
  batch.form = form;
  batch.convert = BatchConversion(form, batch.crs_cache);
  CrsCache* const crs_cache = batch.crs_cache.get();
  switch (form.kind) {
    case FormKind::kLegacyBil:
      batch.complete = [](const std::string& input, const std::string& output, const ImageHeader&) {
        return LegacyBilComplete(input, output);
      };
      break;
    case FormKind::kStandardBil:
      batch.complete = [values = form.values, crs_cache](const std::string& input, const std::string& output,
                                                         const ImageHeader& header) {
        return StandardBilComplete(input, output, header, values, crs_cache);
      };
      batch.edge_bounds = true;
      break;
    case FormKind::kGeoTiff:
      batch.complete = [options = GeoTiffOptions{form.values, form.compression}](
                           const std::string& input, const std::string& output, const ImageHeader&) {
        return GeoTiffComplete(input, output, options);
      };
      batch.edge_bounds = true;
      break;
  }
  return batch;
}

}  // namespace quorvel
