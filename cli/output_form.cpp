#include "cli/output_form.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

#include "convert/bil_format.h"
#include "convert/geotiff_output.h"
#include "platform/errors.h"
#include "platform/message_box.h"

namespace quorvel {

namespace {

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool NotOlder(const struct stat& output, const struct stat& input) {
  if (output.st_mtim.tv_sec != input.st_mtim.tv_sec) return output.st_mtim.tv_sec > input.st_mtim.tv_sec;
  return output.st_mtim.tv_nsec >= input.st_mtim.tv_nsec;
}

// Whether the file has a hole before its end: bytes never written read as zeros but are not data.
bool HasHole(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  ::close(fd);
  return hole >= 0 && hole < size;
}

// Whether the `.hdr` and `.bil` of an output are complete, the raster holding `pixel_bytes` a pixel.
std::function<bool(const std::string&, const std::string&, const ImageHeader&)> BilComplete(
    off_t pixel_bytes) {
  return [pixel_bytes](const std::string& input, const std::string& output, const ImageHeader& header) {
    const auto in = StatOf(input);
    const auto hdr = StatOf(ReplaceExtension(output, ".hdr"));
    const std::string raster_path = ReplaceExtension(output, ".bil");
    const auto raster = StatOf(raster_path);
    if (!in || !hdr || !raster || !S_ISREG(hdr->st_mode) || !S_ISREG(raster->st_mode)) return false;
    if (hdr->st_size == 0 || !NotOlder(*hdr, *in) || !NotOlder(*raster, *in)) return false;
    const off_t size =
        header.Rows < 0 || header.Cols < 0 ? -1 : off_t{header.Rows} * header.Cols * pixel_bytes;
    return raster->st_size == size && !HasHole(raster_path, size);
  };
}

// Whether the file begins as a little-endian TIFF or BigTIFF does.
bool StartsAsTiff(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 4> magic{};
  const bool read = ::pread(fd, magic.data(), magic.size(), 0) == static_cast<ssize_t>(magic.size());
  ::close(fd);
  return read && (std::memcmp(magic.data(), "II*\0", 4) == 0 || std::memcmp(magic.data(), "II+\0", 4) == 0);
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

// Whether the GeoTIFF of an output is complete.
bool GeoTiffComplete(const std::string& input, const std::string& output, const ImageHeader&) {
  const auto in = StatOf(input);
  const std::string path = GeoTiffPath(output);
  const auto tiff = StatOf(path);
  if (!in || !tiff || !S_ISREG(tiff->st_mode) || !NotOlder(*tiff, *in)) return false;
  return StartsAsTiff(path);
}

}  // namespace

std::optional<std::string> BatchForm::Convert(const std::string& input, const std::string& output,
                                              TIdaImg& image, const std::function<bool()>& stopped) const {
  const ConversionHooks hooks =
      form.WholeOrNothing() ? StandardHooks(stopped, form.WithoutCoordinateSystem()) : ConversionHooks{};
  return form.Convert(input, output, image, hooks, crs_cache.get(), stopped);
}

BatchForm ForBatch(const OutputForm& form) {
  BatchForm batch;
  batch.form = form;
  switch (form.kind) {
    case FormKind::kLegacyBil:
    case FormKind::kStandardBil:
      batch.complete = BilComplete(form.values == PixelValues::kPhysical ? sizeof(float) : 1);
      break;
    case FormKind::kGeoTiff: batch.complete = GeoTiffComplete; break;
  }
  return batch;
}

}  // namespace quorvel
