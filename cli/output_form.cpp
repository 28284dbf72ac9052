#include "cli/output_form.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

#include "convert/bil_format.h"
#include "convert/convert_to_bil.h"
#include "convert/standard_bil.h"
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

}  // namespace

OutputForm BilForm() {
  OutputForm form;
  form.files = [](const std::string& output) {
    return std::vector<std::string>{ReplaceExtension(output, ".hdr"), ReplaceExtension(output, ".bil")};
  };
  form.convert = [](const std::string& input, const std::string& output, TIdaImg& image,
                    const std::function<bool()>&) { return ConvertToBil(input, output, image); };
  form.complete = BilComplete(1);
  return form;
}

OutputForm StandardBilForm(PixelValues values) {
  OutputForm form = BilForm();
  form.files = [](const std::string& output) {
    return std::vector<std::string>{ReplaceExtension(output, ".hdr"), ReplaceExtension(output, ".bil"),
                                    ReplaceExtension(output, ".prj")};
  };
  // One cache for the run of this form: the images of a batch share their few coordinate systems.
  auto crs_cache = std::make_shared<CrsCache>();
  form.convert = [values, crs_cache](const std::string& input, const std::string& output, TIdaImg& image,
                                     const std::function<bool()>& stopped) {
    const ConversionHooks hooks =
        StandardHooks(stopped, "the header places pixels by row and column only, and no .prj is written");
    return ConvertToStandardBil(input, output, image, hooks, crs_cache.get(), values);
  };
  if (values == PixelValues::kPhysical) form.complete = BilComplete(sizeof(float));
  return form;
}

OutputForm GeoTiffForm(const GeoTiffOptions& options) {
  OutputForm form;
  form.files = [](const std::string& output) { return std::vector<std::string>{GeoTiffPath(output)}; };
  auto crs_cache = std::make_shared<CrsCache>();
  form.convert = [options, crs_cache](const std::string& input, const std::string& output, TIdaImg& image,
                                      const std::function<bool()>& stopped) {
    const ConversionHooks hooks = StandardHooks(stopped, "the GeoTIFF has no georeferencing");
    return ConvertToGeoTiff(input, output, image, options, hooks, crs_cache.get());
  };
  form.complete = [](const std::string& input, const std::string& output, const ImageHeader&) {
    const auto in = StatOf(input);
    const std::string path = GeoTiffPath(output);
    const auto tiff = StatOf(path);
    if (!in || !tiff || !S_ISREG(tiff->st_mode) || !NotOlder(*tiff, *in)) return false;
    return StartsAsTiff(path);
  };
  return form;
}

}  // namespace quorvel
