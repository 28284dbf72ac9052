// A NetCDF-4 file through Debian's libnetcdf: the only module that sees netcdf.h. Dimensions, variables and
// attributes are defined by name; values are written and read as hyperslabs. Every call that fails raises
// Error with the library's reason and the file's name; the file is closed (abandoned when it was being
// written) when the object ends. Its writing side is a StoreWriter (series/store_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/compression.h"
#include "series/store_writer.h"

namespace quorvel {

using NetcdfType = ValueType;

// An attribute as it was read: text, or numbers of a numeric type (every numeric type read as doubles).
struct NetcdfAttribute {
  std::string name;
  ValueType type = ValueType::kString;  // kString for text
  std::string text;
  std::vector<double> numbers;
};

// How a variable is compressed: kNone, or deflate or zstd at `level`.
struct NetcdfCompression {
  Compression compression = Compression::kNone;
  int level = 0;
};

class NetcdfFile final : public StoreWriter {
 public:
  static constexpr int kGlobal = StoreWriter::kGlobal;

  // Creates a NetCDF-4 file at `path`, replacing a file of that name (the caller's temporary one).
  static NetcdfFile Create(const std::string& path);
  // Opens an existing file for reading.
  static NetcdfFile OpenRead(const std::string& path);
  // Opens an existing NetCDF-4 file (the caller's temporary copy) to write more values and attributes into.
  static NetcdfFile OpenWrite(const std::string& path);

  NetcdfFile(NetcdfFile&& other) noexcept;
  NetcdfFile& operator=(NetcdfFile&&) = delete;
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;
  ~NetcdfFile() override;

  // --- Defining (a new file, before EndDefinitions; an opened one after Redefine).
  int DefineDimension(const std::string& name, std::size_t length) override;  // kUnlimitedLength: unlimited
  int DefineVariable(const std::string& name, NetcdfType type, const std::vector<int>& dimensions) override;
  void SetChunks(int variable, const std::vector<std::size_t>& chunk_lengths) override;
  void SetCompression(int variable, Compression compression, int level) override;
  void SetDeflate(int variable, bool shuffle, int level);
  // Whether the library can write zstd (a filter plugin of HDF5's that may be missing).
  bool ZstdAvailable();
  void SetZstd(int variable, int level);
  void SetNoFill(int variable) override;
  void PutText(int variable, const std::string& name, const std::string& value) override;
  void PutDoubles(int variable, const std::string& name, const std::vector<double>& values) override;
  void PutInts(int variable, const std::string& name, const std::vector<int>& values) override;
  void PutFloat(int variable, const std::string& name, float value) override;
  void PutUbytes(int variable, const std::string& name, const std::vector<std::uint8_t>& values) override;
  void EndDefinitions() override;
  // Back to defining, in a file opened for writing (attributes may then change their length).
  void Redefine();

  // --- Writing: the hyperslab from `start`, `count` values along each dimension.
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint8_t* values) override;
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint16_t* values) override;
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::int32_t* values) override;
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const float* values) override;
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const double* values) override;
  void WriteStrings(int variable, const std::vector<std::string>& values, std::size_t start = 0) override;
  // Closes the file, raising what the library reports (the last chunks are written here).
  void Close() override;

  // --- Reading.
  std::optional<int> FindVariable(const std::string& name) const;
  int Variable(const std::string& name) const;  // raises Error when there is none
  // Every variable's name, in the order of their ids.
  std::vector<std::string> VariableNames() const;
  NetcdfType TypeOf(int variable) const;
  std::vector<std::size_t> ShapeOf(int variable) const;
  // The names of the variable's dimensions, in order.
  std::vector<std::string> DimensionNamesOf(int variable) const;
  // Whether the dimension of that name grows as values are written (raises Error when there is none).
  bool IsUnlimited(const std::string& dimension) const;
  NetcdfCompression CompressionOf(int variable) const;
  std::optional<std::string> Text(int variable, const std::string& name) const;
  std::optional<std::vector<double>> Doubles(int variable, const std::string& name) const;
  // Every attribute of the variable (kGlobal: of the file), in their order; attributes of types Quorvel
  // does not read are left out.
  std::vector<NetcdfAttribute> Attributes(int variable) const;
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::uint8_t* values) const;
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::uint16_t* values) const;
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::int32_t* values) const;
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            float* values) const;
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            double* values) const;
  std::vector<std::string> ReadStrings(int variable) const;  // a 1-D string variable, whole

 private:
  NetcdfFile(int id, std::string path, bool writing) : id_(id), path_(std::move(path)), writing_(writing) {}
  void Check(int status) const;
  int id_ = -1;
  std::string path_;
  bool writing_ = false;
};

}  // namespace quorvel
