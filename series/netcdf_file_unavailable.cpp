// The NetCDF file of a build without libnetcdf (the Windows build, until its dependencies include libnetcdf
// and HDF5): creating or opening a cube says that this build has none, and nothing else can be reached.
#include "platform/errors.h"
#include "series/netcdf_file.h"

namespace quorvel {

namespace {

[[noreturn]] void Unavailable() {
  throw Error("this build of Quorvel has no NetCDF library: time-series cubes cannot be written or read");
}

}  // namespace

NetcdfFile::NetcdfFile(NetcdfFile&& other) noexcept
    : id_(other.id_),
      file_path_(std::move(other.file_path_)),
      path_(std::move(other.path_)),
      writing_(other.writing_),
      out_of_room_(other.out_of_room_) {}
NetcdfFile::~NetcdfFile() = default;
NetcdfFile NetcdfFile::Create(const std::string&, const std::string&) {
  Unavailable();
}
NetcdfFile NetcdfFile::OpenRead(const std::string&) {
  Unavailable();
}
NetcdfFile NetcdfFile::OpenWrite(const std::string&, const std::string&) {
  Unavailable();
}
int NetcdfFile::DefineDimension(const std::string&, std::size_t) {
  Unavailable();
}
int NetcdfFile::DefineVariable(const std::string&, NetcdfType, const std::vector<int>&) {
  Unavailable();
}
void NetcdfFile::SetChunks(int, const std::vector<std::size_t>&) {
  Unavailable();
}
void NetcdfFile::SetDeflate(int, bool, int) {
  Unavailable();
}
bool NetcdfFile::ZstdAvailable() {
  Unavailable();
}
void NetcdfFile::SetZstd(int, int) {
  Unavailable();
}
void NetcdfFile::SetNoFill(int) {
  Unavailable();
}
void NetcdfFile::PutText(int, const std::string&, const std::string&) {
  Unavailable();
}
void NetcdfFile::PutDoubles(int, const std::string&, const std::vector<double>&) {
  Unavailable();
}
void NetcdfFile::PutInts(int, const std::string&, const std::vector<int>&) {
  Unavailable();
}
void NetcdfFile::PutFloat(int, const std::string&, float) {
  Unavailable();
}
void NetcdfFile::PutUbytes(int, const std::string&, const std::vector<std::uint8_t>&) {
  Unavailable();
}
void NetcdfFile::EndDefinitions() {
  Unavailable();
}
void NetcdfFile::Redefine() {
  Unavailable();
}
void NetcdfFile::Write(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&,
                       const std::uint8_t*) {
  Unavailable();
}
void NetcdfFile::Write(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&,
                       const std::uint16_t*) {
  Unavailable();
}
void NetcdfFile::Write(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&,
                       const std::int32_t*) {
  Unavailable();
}
void NetcdfFile::Write(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&, const float*) {
  Unavailable();
}
void NetcdfFile::Write(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&, const double*) {
  Unavailable();
}
void NetcdfFile::WriteStrings(int, const std::vector<std::string>&, std::size_t) {
  Unavailable();
}
void NetcdfFile::Close() {
  Unavailable();
}
std::optional<int> NetcdfFile::FindVariable(const std::string&) const {
  Unavailable();
}
int NetcdfFile::Variable(const std::string&) const {
  Unavailable();
}
std::vector<std::string> NetcdfFile::VariableNames() const {
  Unavailable();
}
NetcdfType NetcdfFile::TypeOf(int) const {
  Unavailable();
}
std::vector<std::size_t> NetcdfFile::ShapeOf(int) const {
  Unavailable();
}
std::vector<std::string> NetcdfFile::DimensionNamesOf(int) const {
  Unavailable();
}
bool NetcdfFile::IsUnlimited(const std::string&) const {
  Unavailable();
}
NetcdfCompression NetcdfFile::CompressionOf(int) const {
  Unavailable();
}
std::optional<std::string> NetcdfFile::Text(int, const std::string&) const {
  Unavailable();
}
std::optional<std::vector<double>> NetcdfFile::Doubles(int, const std::string&) const {
  Unavailable();
}
std::vector<NetcdfAttribute> NetcdfFile::Attributes(int) const {
  Unavailable();
}
void NetcdfFile::Read(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&,
                      std::uint8_t*) const {
  Unavailable();
}
void NetcdfFile::Read(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&,
                      std::uint16_t*) const {
  Unavailable();
}
void NetcdfFile::Read(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&,
                      std::int32_t*) const {
  Unavailable();
}
void NetcdfFile::Read(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&, float*) const {
  Unavailable();
}
void NetcdfFile::Read(int, const std::vector<std::size_t>&, const std::vector<std::size_t>&, double*) const {
  Unavailable();
}
std::vector<std::string> NetcdfFile::ReadStrings(int) const {
  Unavailable();
}
void NetcdfFile::Check(int) const {
  Unavailable();
}

}  // namespace quorvel
