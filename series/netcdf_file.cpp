#include "series/netcdf_file.h"

#include <hdf5.h>
#include <netcdf.h>
#include <netcdf_filter.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/output_files.h"
#include "platform/paths.h"

namespace quorvel {

namespace {

nc_type TypeCode(NetcdfType type) {
  switch (type) {
    case NetcdfType::kUbyte: return NC_UBYTE;
    case NetcdfType::kUshort: return NC_USHORT;
    case NetcdfType::kInt: return NC_INT;
    case NetcdfType::kFloat: return NC_FLOAT;
    case NetcdfType::kDouble: return NC_DOUBLE;
    case NetcdfType::kString: break;
  }
  return NC_STRING;
}

int VariableId(int variable) {
  return variable == NetcdfFile::kGlobal ? NC_GLOBAL : variable;
}

// HDF5, under NetCDF-4, installs at its first call an exit handler that closes the files left open. The only
// file this module leaves to the library is one whose writes did not fit (a full disk, the file-size limit),
// which HDF5 cannot close: the handler would try, fail, and crash the program at its end. Every other file is
// closed, or abandoned, by its object, so the handler has nothing to do: it is not installed. Called before
// the library's first call.
void WithoutHdf5ExitHandler() {
  static const bool done = [] {
    H5dont_atexit();
    return true;
  }();
  static_cast<void>(done);
}

// The system's file under the HDF5 file at `path`, one that ran out of room and that HDF5 cannot close,
// closed behind it: its room comes back, and on Windows, which removes no open file, its name can go.
// HDF5 is not called on that file again, and its descriptor is marked closed there all the same, so that no
// write can ever reach another file that gets the number. A file of another driver than HDF5's default
// (sec2, whose handle is a C runtime descriptor) is left as it is.
void CloseSystemFileOf(const std::string& path) {
  const ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
  if (count <= 0) return;
  std::vector<hid_t> files(static_cast<std::size_t>(count));
  const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
  for (ssize_t i = 0; i < listed; ++i) {
    const hid_t file = files[static_cast<std::size_t>(i)];
    const ssize_t length = H5Fget_name(file, nullptr, 0);
    if (length <= 0) continue;
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    H5Fget_name(file, name.data(), name.size());
    name.resize(static_cast<std::size_t>(length));
    // The temporary's own name is unique; NetCDF may have written the folders in the system's form.
    if (FileNameOf(name) != FileNameOf(path)) continue;
    const hid_t access = H5Fget_access_plist(file);
    if (access < 0) continue;
    const bool sec2 = H5Pget_driver(access) == H5FD_SEC2;
    H5Pclose(access);
    void* handle = nullptr;
    if (sec2 && H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) >= 0 && handle != nullptr) {
      int& descriptor = *static_cast<int*>(handle);
      CloseLibraryDescriptor(descriptor);
      descriptor = -1;
    }
  }
}

// Whether the system refused a write for want of room: ENOSPC, EDQUOT, EFBIG (the file-size limit).
bool DiskFull(int errno_value) {
  return errno_value != 0 && InOutError::FromErrno(errno_value).code() == kDiskFull;
}

// Whether the file system of the file at `path` refuses a megabyte more, in a scratch file beside it: more
// than HDF5 writes at once (a chunk, at most 64 KiB here, or a block of its metadata). The system's own word
// is not always left where HDF5 returns: a write that failed in the middle of the pixels under Windows leaves
// errno EINVAL. (Under the file-size limit errno says it: the scratch file starts at 0.)
bool NoRoomLeft(const std::string& path) {
  const std::vector<std::uint8_t> block(std::size_t{1} << 20);
  try {
    File scratch = OutputFiles::CreateScratch(path);
    scratch.Write(block.data(), block.size());
    return false;
  } catch (const InOutError& e) {
    return e.code() == kDiskFull;
  }
}

}  // namespace

NetcdfFile NetcdfFile::Create(const std::string& path, const std::string& shown_path) {
  WithoutHdf5ExitHandler();
  int id = -1;
  errno = 0;
  const int status = nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id);
  if (status != NC_NOERR) {
    const int system_error = errno;
    if (DiskFull(system_error) || NoRoomLeft(path))
      throw InOutError::FromErrno(DiskFull(system_error) ? system_error : ENOSPC, shown_path);
    throw NetcdfError("Cannot create file " + shown_path + ": " + nc_strerror(status));
  }
  errno = 0;
  return NetcdfFile(id, path, shown_path, true);
}

NetcdfFile NetcdfFile::OpenRead(const std::string& path) {
  WithoutHdf5ExitHandler();
  int id = -1;
  const int status = nc_open(path.c_str(), NC_NOWRITE, &id);
  if (status != NC_NOERR) throw NetcdfError("Cannot open " + path + " as NetCDF: " + nc_strerror(status));
  return NetcdfFile(id, path, path, false);
}

NetcdfFile NetcdfFile::OpenWrite(const std::string& path, const std::string& shown_path) {
  WithoutHdf5ExitHandler();
  int id = -1;
  errno = 0;
  const int status = nc_open(path.c_str(), NC_WRITE, &id);
  if (status != NC_NOERR)
    throw NetcdfError("Cannot open " + shown_path + " as NetCDF: " + nc_strerror(status));
  errno = 0;
  return NetcdfFile(id, path, shown_path, true);
}

NetcdfFile::NetcdfFile(NetcdfFile&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      file_path_(std::move(other.file_path_)),
      path_(std::move(other.path_)),
      writing_(other.writing_),
      out_of_room_(other.out_of_room_) {}

NetcdfFile::~NetcdfFile() {
  if (id_ < 0) return;
  // A file that ran out of room cannot be closed or abandoned: HDF5 would write what it holds, fail again,
  // and leave the file half taken apart, which NetCDF's report of the failure then crashes on. The library
  // keeps it; only the system's file under it is closed, and its name goes with the caller's temporary file.
  if (out_of_room_) {
    CloseSystemFileOf(file_path_);
    return;
  }
  // A file still being written is abandoned: its name goes with the caller's temporary file.
  writing_ ? nc_abort(id_) : nc_close(id_);
}

void NetcdfFile::Check(int status) const {
  const int system_error = errno;
  errno = 0;
  if (status == NC_NOERR) return;
  if (writing_ && (DiskFull(system_error) || NoRoomLeft(file_path_))) {
    out_of_room_ = true;
    throw InOutError::FromErrno(DiskFull(system_error) ? system_error : ENOSPC, path_);
  }
  throw NetcdfError("NetCDF error in " + path_ + ": " + nc_strerror(status));
}

int NetcdfFile::DefineDimension(const std::string& name, std::size_t length) {
  int id = -1;
  Check(nc_def_dim(id_, name.c_str(), length == kNetcdfUnlimited ? NC_UNLIMITED : length, &id));
  return id;
}

int NetcdfFile::DefineVariable(const std::string& name, NetcdfType type, const std::vector<int>& dimensions) {
  int id = -1;
  Check(nc_def_var(id_, name.c_str(), TypeCode(type), static_cast<int>(dimensions.size()), dimensions.data(),
                   &id));
  return id;
}

void NetcdfFile::SetChunks(int variable, const std::vector<std::size_t>& chunk_lengths) {
  Check(nc_def_var_chunking(id_, variable, NC_CHUNKED, chunk_lengths.data()));
}

void NetcdfFile::SetDeflate(int variable, bool shuffle, int level) {
  Check(nc_def_var_deflate(id_, variable, shuffle ? 1 : 0, 1, level));
}

bool NetcdfFile::ZstdAvailable() {
  return nc_inq_filter_avail(id_, H5Z_FILTER_ZSTD) == NC_NOERR;
}

void NetcdfFile::SetZstd(int variable, int level) {
  Check(nc_def_var_zstandard(id_, variable, level));
}

void NetcdfFile::SetNoFill(int variable) {
  Check(nc_def_var_fill(id_, variable, 1, nullptr));
}

void NetcdfFile::PutText(int variable, const std::string& name, const std::string& value) {
  Check(nc_put_att_text(id_, VariableId(variable), name.c_str(), value.size(), value.data()));
}

void NetcdfFile::PutDoubles(int variable, const std::string& name, const std::vector<double>& values) {
  Check(nc_put_att_double(id_, VariableId(variable), name.c_str(), NC_DOUBLE, values.size(), values.data()));
}

void NetcdfFile::PutInts(int variable, const std::string& name, const std::vector<int>& values) {
  Check(nc_put_att_int(id_, VariableId(variable), name.c_str(), NC_INT, values.size(), values.data()));
}

void NetcdfFile::PutFloat(int variable, const std::string& name, float value) {
  Check(nc_put_att_float(id_, VariableId(variable), name.c_str(), NC_FLOAT, 1, &value));
}

void NetcdfFile::PutUbytes(int variable, const std::string& name, const std::vector<std::uint8_t>& values) {
  Check(nc_put_att_uchar(id_, VariableId(variable), name.c_str(), NC_UBYTE, values.size(), values.data()));
}

void NetcdfFile::EndDefinitions() {
  Check(nc_enddef(id_));
  // Quorvel writes whole chunks, once each: a cache of written chunks would only hold memory until the file
  // closes (HDF5 holds up to 16 MiB for each variable, and more than a smaller limit asks), so there is none.
  // Set here, after the chunking, which sets the cache again.
  int count = 0;
  Check(nc_inq_nvars(id_, &count));
  for (int v = 0; v < count; ++v) Check(nc_set_var_chunk_cache(id_, v, 0, 0, 0.0f));
}

void NetcdfFile::Redefine() {
  Check(nc_redef(id_));
}

void NetcdfFile::Write(int variable, const std::vector<std::size_t>& start,
                       const std::vector<std::size_t>& count, const std::uint8_t* values) {
  Check(nc_put_vara_uchar(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::Write(int variable, const std::vector<std::size_t>& start,
                       const std::vector<std::size_t>& count, const std::uint16_t* values) {
  Check(nc_put_vara_ushort(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::Write(int variable, const std::vector<std::size_t>& start,
                       const std::vector<std::size_t>& count, const std::int32_t* values) {
  Check(nc_put_vara_int(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::Write(int variable, const std::vector<std::size_t>& start,
                       const std::vector<std::size_t>& count, const float* values) {
  Check(nc_put_vara_float(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::Write(int variable, const std::vector<std::size_t>& start,
                       const std::vector<std::size_t>& count, const double* values) {
  Check(nc_put_vara_double(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::WriteStrings(int variable, const std::vector<std::string>& values, std::size_t start) {
  std::vector<const char*> texts;
  for (const std::string& v : values) texts.push_back(v.c_str());
  const std::size_t count = values.size();
  Check(nc_put_vara_string(id_, variable, &start, &count, texts.data()));
}

void NetcdfFile::Close() {
  // What is left to write is written first, the file still open: when that fails, the file is abandoned
  // when the object ends. A close after a failed one would reach what the failed one took apart.
  if (writing_) Check(nc_sync(id_));
  const int id = std::exchange(id_, -1);
  Check(nc_close(id));
}

std::optional<int> NetcdfFile::FindVariable(const std::string& name) const {
  int id = -1;
  if (nc_inq_varid(id_, name.c_str(), &id) != NC_NOERR) return std::nullopt;
  return id;
}

int NetcdfFile::Variable(const std::string& name) const {
  const std::optional<int> id = FindVariable(name);
  if (!id) throw Error(path_ + " has no variable " + name);
  return *id;
}

std::vector<std::string> NetcdfFile::VariableNames() const {
  int count = 0;
  Check(nc_inq_nvars(id_, &count));
  std::vector<std::string> names;
  for (int v = 0; v < count; ++v) {
    char name[NC_MAX_NAME + 1] = {};
    Check(nc_inq_varname(id_, v, name));
    names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> NetcdfFile::DimensionNamesOf(int variable) const {
  int count = 0;
  Check(nc_inq_varndims(id_, variable, &count));
  std::vector<int> dimensions(static_cast<std::size_t>(count));
  Check(nc_inq_vardimid(id_, variable, dimensions.data()));
  std::vector<std::string> names;
  for (const int d : dimensions) {
    char name[NC_MAX_NAME + 1] = {};
    Check(nc_inq_dimname(id_, d, name));
    names.emplace_back(name);
  }
  return names;
}

bool NetcdfFile::IsUnlimited(const std::string& dimension) const {
  int id = -1;
  Check(nc_inq_dimid(id_, dimension.c_str(), &id));
  int count = 0;
  Check(nc_inq_unlimdims(id_, &count, nullptr));
  std::vector<int> unlimited(static_cast<std::size_t>(count));
  if (count > 0) Check(nc_inq_unlimdims(id_, &count, unlimited.data()));
  for (const int u : unlimited) {
    if (u == id) return true;
  }
  return false;
}

NetcdfCompression NetcdfFile::CompressionOf(int variable) const {
  int shuffle = 0, deflate = 0, level = 0;
  Check(nc_inq_var_deflate(id_, variable, &shuffle, &deflate, &level));
  if (deflate) return {Compression::kDeflate, level};
  int zstd = 0;
  if (nc_inq_var_zstandard(id_, variable, &zstd, &level) == NC_NOERR && zstd)
    return {Compression::kZstd, level};
  return {};
}

NetcdfType NetcdfFile::TypeOf(int variable) const {
  nc_type type = NC_NAT;
  Check(nc_inq_vartype(id_, variable, &type));
  switch (type) {
    case NC_UBYTE: return NetcdfType::kUbyte;
    case NC_USHORT: return NetcdfType::kUshort;
    case NC_INT: return NetcdfType::kInt;
    case NC_FLOAT: return NetcdfType::kFloat;
    case NC_DOUBLE: return NetcdfType::kDouble;
    case NC_STRING: return NetcdfType::kString;
    default: throw Error(path_ + ": a variable of a type Quorvel does not read");
  }
}

std::vector<std::size_t> NetcdfFile::ShapeOf(int variable) const {
  int count = 0;
  Check(nc_inq_varndims(id_, variable, &count));
  std::vector<int> dimensions(static_cast<std::size_t>(count));
  Check(nc_inq_vardimid(id_, variable, dimensions.data()));
  std::vector<std::size_t> shape;
  for (const int d : dimensions) {
    std::size_t length = 0;
    Check(nc_inq_dimlen(id_, d, &length));
    shape.push_back(length);
  }
  return shape;
}

std::optional<std::string> NetcdfFile::Text(int variable, const std::string& name) const {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_atttype(id_, VariableId(variable), name.c_str(), &type) != NC_NOERR || type != NC_CHAR)
    return std::nullopt;
  Check(nc_inq_attlen(id_, VariableId(variable), name.c_str(), &length));
  std::string text(length, '\0');
  Check(nc_get_att_text(id_, VariableId(variable), name.c_str(), text.data()));
  return text;
}

std::optional<std::vector<double>> NetcdfFile::Doubles(int variable, const std::string& name) const {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_atttype(id_, VariableId(variable), name.c_str(), &type) != NC_NOERR || type == NC_CHAR ||
      type == NC_STRING)
    return std::nullopt;
  Check(nc_inq_attlen(id_, VariableId(variable), name.c_str(), &length));
  std::vector<double> values(length);
  Check(nc_get_att_double(id_, VariableId(variable), name.c_str(), values.data()));
  return values;
}

void NetcdfFile::Read(int variable, const std::vector<std::size_t>& start,
                      const std::vector<std::size_t>& count, std::uint8_t* values) const {
  Check(nc_get_vara_uchar(id_, variable, start.data(), count.data(), values));
}

std::vector<NetcdfAttribute> NetcdfFile::Attributes(int variable) const {
  int count = 0;
  Check(variable == kGlobal ? nc_inq_natts(id_, &count) : nc_inq_varnatts(id_, variable, &count));
  std::vector<NetcdfAttribute> attributes;
  for (int a = 0; a < count; ++a) {
    char name[NC_MAX_NAME + 1] = {};
    Check(nc_inq_attname(id_, VariableId(variable), a, name));
    nc_type type = NC_NAT;
    Check(nc_inq_atttype(id_, VariableId(variable), name, &type));
    NetcdfAttribute attribute{name, NetcdfType::kString, {}, {}};
    if (type == NC_CHAR) {
      attribute.text = *Text(variable, name);
    } else {
      switch (type) {
        case NC_UBYTE: attribute.type = NetcdfType::kUbyte; break;
        case NC_USHORT: attribute.type = NetcdfType::kUshort; break;
        case NC_INT: attribute.type = NetcdfType::kInt; break;
        case NC_FLOAT: attribute.type = NetcdfType::kFloat; break;
        case NC_DOUBLE: attribute.type = NetcdfType::kDouble; break;
        default: continue;
      }
      attribute.numbers = *Doubles(variable, name);
    }
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

void NetcdfFile::Read(int variable, const std::vector<std::size_t>& start,
                      const std::vector<std::size_t>& count, std::uint16_t* values) const {
  Check(nc_get_vara_ushort(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::Read(int variable, const std::vector<std::size_t>& start,
                      const std::vector<std::size_t>& count, std::int32_t* values) const {
  Check(nc_get_vara_int(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::Read(int variable, const std::vector<std::size_t>& start,
                      const std::vector<std::size_t>& count, float* values) const {
  Check(nc_get_vara_float(id_, variable, start.data(), count.data(), values));
}

void NetcdfFile::Read(int variable, const std::vector<std::size_t>& start,
                      const std::vector<std::size_t>& count, double* values) const {
  Check(nc_get_vara_double(id_, variable, start.data(), count.data(), values));
}

std::vector<std::string> NetcdfFile::ReadStrings(int variable) const {
  const std::vector<std::size_t> shape = ShapeOf(variable);
  if (shape.size() != 1 || TypeOf(variable) != NetcdfType::kString)
    throw Error(path_ + ": a string variable of one dimension was expected");
  std::vector<char*> texts(shape[0], nullptr);
  const std::size_t start = 0;
  Check(nc_get_vara_string(id_, variable, &start, &shape[0], texts.data()));
  std::vector<std::string> out;
  for (char* t : texts) out.emplace_back(t ? t : "");
  nc_free_string(texts.size(), texts.data());
  return out;
}

}  // namespace quorvel
