// What a cube, a climatology or an anomaly cube is written into: a store of named dimensions, variables of
// those dimensions, attributes, and values written as hyperslabs. NetCDF-4 (series/netcdf_file.h) is one
// store; the writers of series/ (climatology, anomaly) see only this interface and the names of
// series/cube_layout.h, so that another store can take their output.
//
// A store is made at a path its caller chose (a temporary name that is renamed into place when the store is
// closed whole): defining first (dimensions, variables, their chunks and compression, attributes), then
// EndDefinitions, then the values, then Close. Every call that fails raises Error naming the store's file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/compression.h"

namespace quorvel {

enum class ValueType { kUbyte, kUshort, kInt, kFloat, kDouble, kString };

// A dimension whose length grows as values are written along it (a cube's time, so that dates can be added).
inline constexpr std::size_t kUnlimitedLength = 0;

class StoreWriter {
 public:
  // The variable id of the store's own (global) attributes.
  static constexpr int kGlobal = -1;

  virtual ~StoreWriter() = default;

  // --- Defining.
  virtual int DefineDimension(const std::string& name, std::size_t length) = 0;
  virtual int DefineVariable(const std::string& name, ValueType type, const std::vector<int>& dimensions) = 0;
  virtual void SetChunks(int variable, const std::vector<std::size_t>& chunk_lengths) = 0;
  // One of the store's compressions at `level` (deflate with the byte shuffle; zstd); kNone leaves the
  // variable as it is. Raises Error for a compression the store cannot write.
  virtual void SetCompression(int variable, Compression compression, int level) = 0;
  // The variable is written whole: no fill values are written first.
  virtual void SetNoFill(int variable) = 0;
  virtual void PutText(int variable, const std::string& name, const std::string& value) = 0;
  virtual void PutDoubles(int variable, const std::string& name, const std::vector<double>& values) = 0;
  virtual void PutInts(int variable, const std::string& name, const std::vector<int>& values) = 0;
  virtual void PutFloat(int variable, const std::string& name, float value) = 0;
  virtual void PutUbytes(int variable, const std::string& name, const std::vector<std::uint8_t>& values) = 0;
  virtual void EndDefinitions() = 0;

  // --- Writing: the hyperslab from `start`, `count` values along each dimension.
  virtual void Write(int variable, const std::vector<std::size_t>& start,
                     const std::vector<std::size_t>& count, const std::uint8_t* values) = 0;
  virtual void Write(int variable, const std::vector<std::size_t>& start,
                     const std::vector<std::size_t>& count, const std::uint16_t* values) = 0;
  virtual void Write(int variable, const std::vector<std::size_t>& start,
                     const std::vector<std::size_t>& count, const std::int32_t* values) = 0;
  virtual void Write(int variable, const std::vector<std::size_t>& start,
                     const std::vector<std::size_t>& count, const float* values) = 0;
  virtual void Write(int variable, const std::vector<std::size_t>& start,
                     const std::vector<std::size_t>& count, const double* values) = 0;
  // A string variable of one dimension, from index `start` on.
  virtual void WriteStrings(int variable, const std::vector<std::string>& values, std::size_t start = 0) = 0;
  // Finishes the store, raising what it reports (the last values are written here).
  virtual void Close() = 0;
};

}  // namespace quorvel
