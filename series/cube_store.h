// The forms a cube's store takes, chosen by the output's name: a Zarr v2 store (a folder) for a name ending
// in
// ".zarr", in any case, and a NetCDF-4 file for any other name. A writer of a CF cube (stack's cube, and any
// other cube of series/cube_layout.h's names) makes its store through CreateStore and writes through
// StoreWriter (series/store_writer.h) whichever form it is; a reader opens either through OpenCubeSource
// (CubeSource).
//
// Whole or nothing: the store is made under a hidden temporary name beside its final name, in the caller's
// OutputFiles, which renames it into place at its Commit after the store's Close; a store that ends
// otherwise (a failure, an interruption) leaves nothing, and an earlier output of that name stays as it was.
// The caller declares its OutputFiles before the store, so that the store ends first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/compression.h"
#include "platform/output_files.h"
#include "series/store_writer.h"

namespace quorvel {

class NetcdfFile;

enum class CubeForm { kNetcdf, kZarr };

// The form of the output `path` by its name: kZarr for a name ending in ".zarr" (any case, a trailing
// separator allowed), otherwise kNetcdf.
CubeForm CubeFormOf(const std::string& path);

// The store of the output `path`, in its form by its name, made under its temporary name in `files`. Raises
// CreateFileError when that cannot be made, or when `path` names what a Zarr store must not replace: a
// file, or a folder that holds anything but a Zarr store.
std::unique_ptr<StoreWriter> CreateStore(const std::string& path, OutputFiles& files);

// Each form's own (series/netcdf_cube_store.cpp, series/zarr_store.cpp).
std::unique_ptr<StoreWriter> CreateNetcdfStore(const std::string& path, OutputFiles& files);
std::unique_ptr<StoreWriter> CreateZarrStore(const std::string& path, OutputFiles& files);
// An existing NetCDF file opened for writing (NetcdfFile::OpenWrite), as a store that more values are written
// into: stack --append's copy of a cube.
std::unique_ptr<StoreWriter> NetcdfStoreOf(NetcdfFile&& file);

// An attribute as a cube holds it: text, or numbers (every numeric type read as doubles).
struct CubeAttribute {
  std::string name;
  ValueType type = ValueType::kString;  // kString for text
  std::string text;
  std::vector<double> numbers;
};

// What a reader of a cube asks of it, whatever its form: its variables by name, with their types, shapes
// and attributes, and hyperslabs of their values. Every failure raises Error naming the cube.
class CubeSource {
 public:
  // The variable id of the cube's own (global) attributes.
  static constexpr int kGlobal = StoreWriter::kGlobal;

  explicit CubeSource(std::string path) : path_(std::move(path)) {}
  CubeSource(const CubeSource&) = delete;
  CubeSource& operator=(const CubeSource&) = delete;
  virtual ~CubeSource() = default;

  const std::string& path() const { return path_; }
  virtual std::optional<int> FindVariable(const std::string& name) const = 0;
  // Raises Error "PATH has no variable NAME" when there is none.
  int Variable(const std::string& name) const;
  virtual ValueType TypeOf(int variable) const = 0;
  virtual std::vector<std::size_t> ShapeOf(int variable) const = 0;
  // A text attribute, or nothing (none of that name, or not text).
  virtual std::optional<std::string> Text(int variable, const std::string& name) const = 0;
  // A numeric attribute, or nothing; a variable's `_FillValue` is its fill value.
  virtual std::optional<std::vector<double>> Doubles(int variable, const std::string& name) const = 0;
  // Every variable's name, in the order of their ids.
  virtual std::vector<std::string> VariableNames() const = 0;
  // The names of the variable's dimensions, in order.
  virtual std::vector<std::string> DimensionNamesOf(int variable) const = 0;
  // Every attribute of the variable (kGlobal: the cube's own) that is text or numbers, in their order.
  virtual std::vector<CubeAttribute> Attributes(int variable) const = 0;
  // How the variable's values are compressed (kNone, kDeflate or kZstd).
  virtual Compression CompressionOf(int variable) const = 0;
  // The hyperslab from `start`, `count` values along each dimension, in C order.
  virtual void Read(int variable, const std::vector<std::size_t>& start,
                    const std::vector<std::size_t>& count, std::uint8_t* values) const = 0;
  virtual void Read(int variable, const std::vector<std::size_t>& start,
                    const std::vector<std::size_t>& count, std::uint16_t* values) const = 0;
  virtual void Read(int variable, const std::vector<std::size_t>& start,
                    const std::vector<std::size_t>& count, std::int32_t* values) const = 0;
  virtual void Read(int variable, const std::vector<std::size_t>& start,
                    const std::vector<std::size_t>& count, float* values) const = 0;
  virtual void Read(int variable, const std::vector<std::size_t>& start,
                    const std::vector<std::size_t>& count, double* values) const = 0;
  // A string variable of one dimension, whole.
  virtual std::vector<std::string> ReadStrings(int variable) const = 0;

 private:
  std::string path_;
};

// The cube at `path`, in its form by its name (CubeFormOf). Raises Error naming it when it cannot be opened
// as that form ("Cannot open PATH as NetCDF: ...", "Cannot open PATH as a Zarr store: ...").
std::unique_ptr<CubeSource> OpenCubeSource(const std::string& path);

// Each form's own.
std::unique_ptr<CubeSource> OpenNetcdfCubeSource(const std::string& path);
std::unique_ptr<CubeSource> OpenZarrSource(const std::string& path);

}  // namespace quorvel
