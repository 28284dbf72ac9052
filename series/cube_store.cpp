#include "series/cube_store.h"

#include <cctype>

#include "platform/errors.h"
#include "platform/paths.h"

namespace quorvel {

CubeForm CubeFormOf(const std::string& path) {
  std::string extension = ExtensionOf(WithoutTrailingSeparators(path));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".zarr" ? CubeForm::kZarr : CubeForm::kNetcdf;
}

std::unique_ptr<StoreWriter> CreateStore(const std::string& path, OutputFiles& files) {
  return CubeFormOf(path) == CubeForm::kZarr ? CreateZarrStore(path, files) : CreateNetcdfStore(path, files);
}

int CubeSource::Variable(const std::string& name) const {
  const std::optional<int> id = FindVariable(name);
  if (!id) throw Error(path_ + " has no variable " + name);
  return *id;
}

std::unique_ptr<CubeSource> OpenCubeSource(const std::string& path) {
  return CubeFormOf(path) == CubeForm::kZarr ? OpenZarrSource(path) : OpenNetcdfCubeSource(path);
}

}  // namespace quorvel
