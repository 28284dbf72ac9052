// The NetCDF-4 form of a cube's store: NetcdfFile as a StoreWriter, made under the temporary name of
// OutputFiles (or an existing file opened for more values), and as a CubeSource. NetcdfFile holds ubyte,
// ushort, int, float, double and string variables, of fixed or unlimited dimensions.
#include "platform/errors.h"
#include "platform/output_files.h"
#include "series/cube_store.h"
#include "series/netcdf_file.h"

namespace quorvel {

namespace {

// The inverse of ValueTypeOf: a type added to one must be added to the other. Without a default
// case, compilers can warn of an enumerator left out; strings leave the switch for the last
// return.
NetcdfType NetcdfTypeOf(ValueType type) {
  switch (type) {
    case ValueType::kUbyte: return NetcdfType::kUbyte;
    case ValueType::kUshort: return NetcdfType::kUshort;
    case ValueType::kInt: return NetcdfType::kInt;
    case ValueType::kFloat: return NetcdfType::kFloat;
    case ValueType::kDouble: return NetcdfType::kDouble;
    case ValueType::kString: break;
  }
  return NetcdfType::kString;
}

ValueType ValueTypeOf(NetcdfType type) {
  switch (type) {
    case NetcdfType::kUbyte: return ValueType::kUbyte;
    case NetcdfType::kUshort: return ValueType::kUshort;
    case NetcdfType::kInt: return ValueType::kInt;
    case NetcdfType::kFloat: return ValueType::kFloat;
    case NetcdfType::kDouble: return ValueType::kDouble;
    case NetcdfType::kString: break;
  }
  return ValueType::kString;
}

// Hands the calls on to the NetcdfFile it owns, translating value types and choosing the
// compression call. Dimension and variable numbers are NetCDF's own ids, unchanged. Dimensions
// come first, then variables with their chunks and compression, then EndDefinitions, the values,
// and Close. A store destroyed without Close abandons its file.
class NetcdfStore final : public StoreWriter {
 public:
  // The file is made at `temporary`, while errors name `shown`, the path the user knows.
  NetcdfStore(const std::string& temporary, const std::string& shown)
      : file_(NetcdfFile::Create(temporary, shown)) {}
  // Takes over a file already open; the move leaves the source without an id, so its destructor
  // closes nothing.
  explicit NetcdfStore(NetcdfFile&& file) : file_(std::move(file)) {}

  int DefineDimension(const std::string& name, std::size_t length) override {
    return file_.DefineDimension(name, length);  // kUnlimitedLength is NetCDF's own unlimited length, 0
  }
  int DefineVariable(const std::string& name, ValueType type, const std::vector<int>& dimensions) override {
    return file_.DefineVariable(name, NetcdfTypeOf(type), dimensions);
  }
  void SetChunks(int variable, const std::vector<std::size_t>& chunk_lengths) override {
    file_.SetChunks(variable, chunk_lengths);
  }
  void SetCompression(int variable, Compression compression, int level) override {
    switch (compression) {
      // Deflate is always set with the shuffle filter, which groups the bytes of equal weight and
      // usually helps numbers compress; zstd is set without it.
      case Compression::kDeflate: file_.SetDeflate(variable, true, level); return;
      case Compression::kZstd:
        // Asked first because zstd is an optional filter of the library: the caller gets a plain
        // reason instead of a NetCDF status.
        if (!file_.ZstdAvailable()) throw Error("this NetCDF library cannot write zstd");
        file_.SetZstd(variable, level);
        return;
      case Compression::kLzw: throw Error("a NetCDF cube cannot be compressed with lzw");
      case Compression::kNone: return;
    }
  }
  // Places never written then hold undefined values, so the caller must write the whole variable
  // or not rely on the rest.
  void SetNoFill(int variable) override { file_.SetNoFill(variable); }
  // `variable` may be NetcdfFile::kGlobal in this and the other Put methods, which puts the
  // attribute on the file itself.
  void PutText(int variable, const std::string& name, const std::string& value) override {
    file_.PutText(variable, name, value);
  }
  void PutDoubles(int variable, const std::string& name, const std::vector<double>& values) override {
    file_.PutDoubles(variable, name, values);
  }
  void PutInts(int variable, const std::string& name, const std::vector<int>& values) override {
    file_.PutInts(variable, name, values);
  }
  void PutFloat(int variable, const std::string& name, float value) override {
    file_.PutFloat(variable, name, value);
  }
  void PutUbytes(int variable, const std::string& name, const std::vector<std::uint8_t>& values) override {
    file_.PutUbytes(variable, name, values);
  }
  // Must follow every SetChunks, since it also turns off the chunk cache of each variable. Values
  // should then be written in whole chunks: a compressed chunk written in four pieces would be
  // compressed four times.
  void EndDefinitions() override { file_.EndDefinitions(); }

  // `start` and `count` have one entry for each dimension, and `values` holds the product of the
  // counts, last dimension fastest: start {3, 0, 0} with count {1, 256, 256} takes 65536 values
  // for layer 3. The overloads differ only in the type in memory.
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint8_t* values) override {
    file_.Write(variable, start, count, values);
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint16_t* values) override {
    file_.Write(variable, start, count, values);
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::int32_t* values) override {
    file_.Write(variable, start, count, values);
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const float* values) override {
    file_.Write(variable, start, count, values);
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const double* values) override {
    file_.Write(variable, start, count, values);
  }
  // For variables of one dimension: three values at start 10 fill places 10 to 12.
  void WriteStrings(int variable, const std::vector<std::string>& values, std::size_t start) override {
    file_.WriteStrings(variable, values, start);
  }
  // Syncs before it closes, so a failure to write out the last data is thrown here; the destructor
  // could not report it.
  void Close() override { file_.Close(); }

 private:
  NetcdfFile file_;
};

// The reading side: questions go to a NetcdfFile opened read-only, and its types are turned into
// those of CubeSource. A variable of a type outside NetcdfType makes TypeOf throw.
class NetcdfCubeSource final : public CubeSource {
 public:
  explicit NetcdfCubeSource(const std::string& path) : CubeSource(path), file_(NetcdfFile::OpenRead(path)) {}

  std::optional<int> FindVariable(const std::string& name) const override { return file_.FindVariable(name); }
  ValueType TypeOf(int variable) const override { return ValueTypeOf(file_.TypeOf(variable)); }
  std::vector<std::size_t> ShapeOf(int variable) const override { return file_.ShapeOf(variable); }
  // Nothing when the attribute is absent or is not of NetCDF's character type; Doubles likewise
  // gives nothing for text, and converts integers to double.
  std::optional<std::string> Text(int variable, const std::string& name) const override {
    return file_.Text(variable, name);
  }
  std::optional<std::vector<double>> Doubles(int variable, const std::string& name) const override {
    return file_.Doubles(variable, name);
  }
  std::vector<std::string> VariableNames() const override { return file_.VariableNames(); }
  std::vector<std::string> DimensionNamesOf(int variable) const override {
    return file_.DimensionNamesOf(variable);
  }
  std::vector<CubeAttribute> Attributes(int variable) const override {
    std::vector<CubeAttribute> attributes;
    // An attribute fills either `text` or `numbers`, as its type says. NetcdfFile skips types it
    // does not know, so the list can be shorter than the file's own.
    for (const NetcdfAttribute& a : file_.Attributes(variable))
      attributes.push_back({a.name, ValueTypeOf(a.type), a.text, a.numbers});
    return attributes;
  }
  Compression CompressionOf(int variable) const override { return file_.CompressionOf(variable).compression; }
  // NetCDF converts from the stored type to that of `values`; a value that does not fit, such as
  // 70000 read as uint16, makes the call throw.
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::uint16_t* values) const override {
    file_.Read(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::int32_t* values) const override {
    file_.Read(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::uint8_t* values) const override {
    file_.Read(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            float* values) const override {
    file_.Read(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            double* values) const override {
    file_.Read(variable, start, count, values);
  }
  // Reads the whole variable at once, and throws unless it holds strings along a single dimension.
  std::vector<std::string> ReadStrings(int variable) const override { return file_.ReadStrings(variable); }

 private:
  NetcdfFile file_;
};

}  // namespace

std::unique_ptr<CubeSource> OpenNetcdfCubeSource(const std::string& path) {
  return std::make_unique<NetcdfCubeSource>(path);
}

std::unique_ptr<StoreWriter> NetcdfStoreOf(NetcdfFile&& file) {
  return std::make_unique<NetcdfStore>(std::move(file));
}

std::unique_ptr<StoreWriter> CreateNetcdfStore(const std::string& path, OutputFiles& files) {
  std::string temporary;
  try {
    temporary = files.CreateNamed(path);
  } catch (const InOutError& e) {
    // Only the failure to make the temporary name is wrapped here. The store is built outside the
    // try, as errors from NetcdfFile::Create already carry `path`.
    throw CreateFileError(path, e);
  }
  return std::make_unique<NetcdfStore>(temporary, path);
}

}  // namespace quorvel
