// A NetCDF-4 file through Debian's libnetcdf: the only module that sees netcdf.h. Dimensions, variables and
// attributes are defined by name; values are written and read as hyperslabs. Every call that fails raises
// NetcdfError with the library's reason and the file's name, or, for a file being written, InOutError "Disk
// full" when the system refused a write for want of room (a full disk, a quota, the file-size limit). The
// file is closed (abandoned when it was being written) when the object ends; HDF5, under NetCDF-4, cannot
// close one that ran out of room, so only the system's file under it is closed (see the destructor). As a
// store of cubes it is series/netcdf_cube_store.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/compression.h"
#include "platform/errors.h"

namespace quorvel {

enum class NetcdfType { kUbyte, kUshort, kInt, kFloat, kDouble, kString };

// A failure the NetCDF library reported; its text names the file.
class NetcdfError : public Error {
 public:
  using Error::Error;
};

// An attribute as it was read: text, or numbers of a numeric type (every numeric type read as doubles).
struct NetcdfAttribute {
  std::string name;
  NetcdfType type = NetcdfType::kString;  // kString for text
  std::string text;
  std::vector<double> numbers;
};

// How a variable is compressed: kNone, or deflate or zstd at `level`.
struct NetcdfCompression {
  Compression compression = Compression::kNone;
  int level = 0;
};

// The length of a dimension that grows as values are written along it.
inline constexpr std::size_t kNetcdfUnlimited = 0;

class NetcdfFile {
 public:
  // The variable id of the file's own (global) attributes.
  static constexpr int kGlobal = -1;

  // Creates a NetCDF-4 file at `path`, replacing a file of that name (the caller's temporary one). Its errors
  // name `shown_path`, the file the user asked for.
  static NetcdfFile Create(const std::string& path, const std::string& shown_path);
  // Opens an existing file for reading.
  static NetcdfFile OpenRead(const std::string& path);
  // Opens an existing NetCDF-4 file at `path` (the caller's temporary copy) to write more values and
  // attributes into; its errors name `shown_path`.
  static NetcdfFile OpenWrite(const std::string& path, const std::string& shown_path);

  NetcdfFile(NetcdfFile&& other) noexcept;
  NetcdfFile& operator=(NetcdfFile&&) = delete;
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;
  ~NetcdfFile();

  // --- Defining (a new file, before EndDefinitions; an opened one after Redefine).
  int DefineDimension(const std::string& name, std::size_t length);  // kNetcdfUnlimited: unlimited
  int DefineVariable(const std::string& name, NetcdfType type, const std::vector<int>& dimensions);
  void SetChunks(int variable, const std::vector<std::size_t>& chunk_lengths);
  void SetDeflate(int variable, bool shuffle, int level);
  // Whether the library can write zstd (a filter plugin of HDF5's that may be missing).
  bool ZstdAvailable();
  void SetZstd(int variable, int level);
  // The variable is written whole: no fill values are written first.
  void SetNoFill(int variable);
  void PutText(int variable, const std::string& name, const std::string& value);
  void PutDoubles(int variable, const std::string& name, const std::vector<double>& values);
  void PutInts(int variable, const std::string& name, const std::vector<int>& values);
  void PutFloat(int variable, const std::string& name, float value);
  void PutUbytes(int variable, const std::string& name, const std::vector<std::uint8_t>& values);
  // Ends the definitions. Every variable's chunk cache is then switched off: Quorvel writes whole chunks,
  // once each, and a cache of written chunks (HDF5 holds up to 16 MiB for each variable, and more than a
  // smaller limit asks for) would only hold memory until the file closes.
  void EndDefinitions();
  // Back to defining, in a file opened for writing (attributes may then change their length).
  void Redefine();

  // --- Writing: the hyperslab from `start`, `count` values along each dimension.
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint8_t* values);
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint16_t* values);
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::int32_t* values);
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const float* values);
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const double* values);
  // A string variable of one dimension, from index `start` on.
  void WriteStrings(int variable, const std::vector<std::string>& values, std::size_t start = 0);
  // Closes the file, raising what the library reports (the last chunks are written here). A file whose last
  // writes fail is abandoned when the object ends, as on any other failure.
  void Close();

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
  NetcdfFile(int id, std::string file_path, std::string path, bool writing)
      : id_(id), file_path_(std::move(file_path)), path_(std::move(path)), writing_(writing) {}
  // Raises the error of a call that returned `status`, unless it is NC_NOERR. errno is cleared after every
  // call that succeeds: at a failure it holds what the system said of the library's writes since, which
  // tells a full disk from the library's own failures, as does a file system left without room.
  void Check(int status) const;
  int id_ = -1;
  std::string file_path_;  // where the file is
  std::string path_;       // the file's name in messages
  bool writing_ = false;
  mutable bool out_of_room_ = false;  // a write failed for want of room: the file is left as it is
};

}  // namespace quorvel
