// What the fuzz targets share: the check that ends a run as a finding, the private folder every run writes
// in, the coordinate systems made once for the process, and the checks of the text a conversion writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "convert/output_forms.h"

namespace quorvel {
class CrsCache;
class TIdaImg;
}  // namespace quorvel

namespace quorvel::fuzz {

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// The private folder of this fuzzing process, removed when it exits normally: under TMPDIR when it is set,
// otherwise in memory (/dev/shm) where there is such a folder, as every run writes files.
class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

  // How many entries the folder holds.
  std::size_t Entries() const;
  // Removes everything in it but the input image, folders with all in them.
  void ClearOutputs() const;

 private:
  std::string path_;
};

// What every target does once before its first run: standard output to /dev/null (a Lambert azimuthal point
// outside its disc writes a line there), the component's error boxes silenced, the folder made.
void SetUpProcess();

// The folder of this process.
const Workspace& TheWorkspace();

// The coordinate systems of this process: inputs that share a projection share its coordinate system, as the
// images of a batch do, instead of PROJ making it again for each.
CrsCache& TheCrsCache();

// Writes the input image `in.img` in the folder, every output of the run before removed, and returns its
// path.
std::string WriteInput(const std::uint8_t* data, std::size_t size);

std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path);

// The forms of the list of `kind`, in the list's order.
std::vector<OutputForm> FormsOf(FormKind kind);

// What the raster must hold at `index`: the input's pixel byte, or the missing value when out of range.
std::uint8_t ExpectedPixel(const TIdaImg& image, const std::uint8_t* data, std::size_t index);

// The legacy header is 14 lines, each ending in CR LF, with the image's size and four well-formed map values.
void CheckLegacyHeader(const std::string& text, const TIdaImg& image);

// A formula "([out.bil] * slope) + intercept" with well-formed numbers; `layer` names the raster.
void CheckFormula(const std::string& formula, const std::string& layer = "out.bil");

}  // namespace quorvel::fuzz
