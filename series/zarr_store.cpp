// The Zarr v2 form of a cube, written (a StoreWriter) and read (a CubeSource): a folder that holds the
// group's metadata (.zgroup, .zattrs), one folder per variable with its array's metadata (.zarray, .zattrs
// with the NetCDF attributes and _ARRAY_DIMENSIONS) and one file per chunk (its key the chunk's indices
// joined by ".", "0" for an array of no dimension), and the whole metadata consolidated in .zmetadata, as
// xarray reads a store and writes one. The only module that sees nlohmann-json.
//
// The JSON files are written as zarr-python writes them (indented by 4, keys sorted, ASCII with \u escapes,
// numbers as Python writes them: the shortest that reads back, with ".0" on a whole number), so that the same
// cube gives the same bytes on every system. A store is read as far as Quorvel writes one (the types of the
// cube's variables, zlib, the shuffle), from .zmetadata or, without it, from the metadata files.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <type_traits>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "series/cube_store.h"
#include "series/zlib_codec.h"

namespace quorvel {

static_assert(std::endian::native == std::endian::little, "a Zarr chunk holds the values as memory does");

namespace {

using Json = nlohmann::json;

constexpr char kDimensionsAttribute[] = "_ARRAY_DIMENSIONS";
constexpr char kFillValueAttribute[] = "_FillValue";

// --- JSON as zarr-python writes it: json.dumps(indent=4, sort_keys=True, ensure_ascii=True).

// A double as Python's repr writes it: the shortest digits that read back as the same double, in fixed
// notation with ".0" on a whole number, or with an exponent ("1e-05", "1.5e+16") when the decimal exponent
// is below -4 or above 15. Numbers JSON cannot hold are the strings Zarr gives a fill value of them.
std::string JsonNumber(double value) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string scientific(buffer, written.ptr);  // "-d.ddde-XX"
  const std::size_t e = scientific.find('e');
  const bool negative = scientific[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
    if (scientific[i] != '.') digits += scientific[i];
  }
  int exponent = 0;
  const char* first = scientific.data() + e + 1;
  if (*first == '+') ++first;
  std::from_chars(first, scientific.data() + scientific.size(), exponent);
  std::string text = negative ? "-" : "";
  const int point = exponent + 1;  // digits before the decimal point
  if (point > -4 && point <= 16) {
    if (point <= 0) {
      text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
      text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
              digits.substr(static_cast<std::size_t>(point));
    }
  } else {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text += std::string(exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
  }
  return text;
}

void AppendJson(std::string& out, const Json& value, std::size_t level) {
  const auto new_line = [&out](std::size_t depth) { out += "\n" + std::string(4 * depth, ' '); };
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {  // a std::map: in the keys' byte order
        out += first ? "" : ",";
        first = false;
        new_line(level + 1);
        out += Json(key).dump(-1, ' ', true, Json::error_handler_t::replace) + ": ";
        AppendJson(out, item, level + 1);
      }
      new_line(level);
      out += "}";
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        out += i == 0 ? "" : ",";
        new_line(level + 1);
        AppendJson(out, value[i], level + 1);
      }
      new_line(level);
      out += "]";
      return;
    }
    case Json::value_t::number_float: out += JsonNumber(value.get<double>()); return;
    case Json::value_t::string:
      // Text that is not UTF-8 (a file name of bytes) has each bad byte replaced by U+FFFD.
      out += value.dump(-1, ' ', true, Json::error_handler_t::replace);
      return;
    default: out += value.dump(); return;  // null, true, false, integers
  }
}

std::string JsonText(const Json& value) {
  std::string text;
  AppendJson(text, value, 0);
  return text;
}

// --- Text as numpy's "<U" strings: UTF-32 code points, little-endian.

std::u32string CodePoints(const std::string& utf8) {
  std::u32string points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = byte < 0x80           ? 1
                               : (byte >> 5) == 0x6  ? 2
                               : (byte >> 4) == 0xE  ? 3
                               : (byte >> 3) == 0x1E ? 4
                                                     : 0;
    char32_t point = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next >> 6) == 0x2;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and points beyond Unicode are no UTF-8 either.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && point >= kLeast[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
    if (valid) {
      points += point;
      i += length;
    } else {
      points += U'\uFFFD';  // each byte that begins no valid sequence
      ++i;
    }
  }
  return points;
}

// --- The arrays.

struct Array {
  std::string name;
  ValueType type = ValueType::kUbyte;
  std::vector<std::size_t> shape, chunks;
  std::vector<int> dimensions;  // the writer's ids
  std::vector<std::string> dimension_names;
  Json attributes = Json::object();
  std::optional<double> fill;  // Zarr's fill_value; none: null
  bool deflate = false, shuffle = false;
  int level = 0;
  std::size_t string_length = 1;     // the code points of each value of a string array
  bool grows = false;                // its first dimension is unlimited: its length is the longest written
  std::size_t written_length = 0;    // along a first dimension that grows, the end of the values written
  std::vector<bool> written;         // each chunk, by its index in C order of the grid of chunks
  std::vector<std::string> strings;  // of a string array, written whole at the end

  std::size_t ItemSize() const {
    switch (type) {
      case ValueType::kUbyte: return 1;
      case ValueType::kUshort: return 2;
      case ValueType::kInt:
      case ValueType::kFloat: return 4;
      case ValueType::kDouble: return 8;
      case ValueType::kString: break;
    }
    return 4 * string_length;
  }
  std::string DataType() const {
    switch (type) {
      case ValueType::kUbyte: return "|u1";
      case ValueType::kUshort: return "<u2";
      case ValueType::kInt: return "<i4";
      case ValueType::kFloat: return "<f4";
      case ValueType::kDouble: return "<f8";
      case ValueType::kString: break;
    }
    return "<U" + std::to_string(string_length);
  }
  // The chunks along each dimension.
  std::vector<std::size_t> Grid() const {
    std::vector<std::size_t> grid;
    for (std::size_t d = 0; d < shape.size(); ++d) grid.push_back((shape[d] + chunks[d] - 1) / chunks[d]);
    return grid;
  }
  std::size_t ChunkValues() const {
    std::size_t values = 1;
    for (const std::size_t c : chunks) values *= c;
    return values;
  }
  // The chunk's index in C order of the grid of chunks; a first dimension that grows has no end.
  std::size_t ChunkIndex(const std::vector<std::size_t>& chunk) const {
    std::size_t index = 0;
    for (std::size_t d = 0; d < chunk.size(); ++d)
      index = index * (d == 0 ? 1 : (shape[d] + chunks[d] - 1) / chunks[d]) + chunk[d];
    return index;
  }
};

// Calls `visit(index)` for every index of the box from `low` (included) to `high` (excluded), the last
// dimension fastest; a box of no dimension has one index, the empty one.
template <typename Visit>
void ForEachIndex(const std::vector<std::size_t>& low, const std::vector<std::size_t>& high, Visit visit) {
  for (std::size_t d = 0; d < low.size(); ++d) {
    if (low[d] >= high[d]) return;
  }
  std::vector<std::size_t> index = low;
  for (;;) {
    visit(index);
    std::size_t d = index.size();
    while (d > 0) {
      --d;
      if (++index[d] < high[d]) break;
      index[d] = low[d];
      if (d == 0) return;
    }
    if (index.empty()) return;
  }
}

// The bytes of `value` as an element of the array's type (a number its type holds).
void PutElement(std::uint8_t* out, ValueType type, double value) {
  const auto put = [out](auto v) { std::memcpy(out, &v, sizeof v); };
  switch (type) {
    case ValueType::kUbyte: put(static_cast<std::uint8_t>(value)); return;
    case ValueType::kUshort: put(static_cast<std::uint16_t>(value)); return;
    case ValueType::kInt: put(static_cast<std::int32_t>(value)); return;
    case ValueType::kFloat: put(static_cast<float>(value)); return;
    case ValueType::kDouble: put(value); return;
    case ValueType::kString: return;
  }
}

// Whether `value` is a number of the type (an integer in its range, a float in single precision's).
bool HeldBy(ValueType type, double value) {
  const auto integer_in = [value](double low, double high) {
    return value >= low && value <= high && value == std::floor(value);
  };
  switch (type) {
    case ValueType::kUbyte: return integer_in(0, 255);
    case ValueType::kUshort: return integer_in(0, 65535);
    case ValueType::kInt: return integer_in(-2147483648.0, 2147483647.0);
    case ValueType::kFloat:
      return !std::isfinite(value) || std::fabs(value) <= std::numeric_limits<float>::max();
    case ValueType::kDouble: return true;
    case ValueType::kString: break;
  }
  return false;
}

// The value a NetCDF variable that was never written reads as, when it has no _FillValue: the library's
// default fill of its type (NC_FILL_UBYTE, NC_FILL_USHORT, NC_FILL_INT, NC_FILL_FLOAT, NC_FILL_DOUBLE; an
// empty string). What the writer left of a Zarr array without a fill value holds these, so that both forms
// read the same.
double NetcdfDefaultFill(ValueType type) {
  switch (type) {
    case ValueType::kUbyte: return 255;
    case ValueType::kUshort: return 65535;
    case ValueType::kInt: return -2147483647;
    case ValueType::kFloat: return static_cast<double>(9.9692099683868690e+36f);
    case ValueType::kDouble: return 9.9692099683868690e+36;
    case ValueType::kString: break;
  }
  return 0;
}

bool IsSafeName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F && std::strchr("/\\:*?\"<>|", c) == nullptr;
  });
}

// A whole file written at `path`, its errors naming `name_in_errors` (where it will be).
void WriteWholeFile(const std::string& path, const std::string& name_in_errors,
                    std::span<const std::uint8_t> bytes) {
  File file = File::CreateNew(path, name_in_errors);
  file.Write(bytes.data(), bytes.size());
  file.Close();
}

// One chunk to encode and write: its bytes in C order, `item` bytes a value, shuffled first when `shuffle`,
// then compressed at `level` (0: not compressed).
struct ChunkJob {
  std::string path, name_in_errors;
  std::vector<std::uint8_t> bytes;
  std::size_t item = 1;
  bool shuffle = false;
  int level = 0;
};

// The chunks encoded and written on worker threads, one a core, as the writer hands them over: their
// compression is most of a store's work. At most two a worker wait, so memory stays flat. The first
// failure stops the work and is raised to the writer at its next chunk or at Finish; ending without Finish
// abandons what waits and joins the workers.
class ChunkWriters {
 public:
  ChunkWriters() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    max_waiting_ = 2 * static_cast<std::size_t>(cores);
    for (unsigned i = 0; i < cores; ++i) {
      try {
        workers_.push_back(StartThread([this] { Work(); }));
      } catch (const std::system_error&) {
        if (workers_.empty()) throw;  // at least one writes
        break;
      }
    }
  }
  ~ChunkWriters() {
    {
      const std::lock_guard lock(mutex_);
      failed_ = true;  // nothing more is written
    }
    Stop();
  }
  ChunkWriters(const ChunkWriters&) = delete;
  ChunkWriters& operator=(const ChunkWriters&) = delete;

  void Add(ChunkJob job) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return failed_ || waiting_.size() < max_waiting_; });
    if (error_) std::rethrow_exception(error_);
    waiting_.push_back(std::move(job));
    ready_.notify_one();
  }

  // Waits until every chunk is written; raises the first failure.
  void Finish() {
    Stop();
    const std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    workers_.clear();  // joins
  }

  void Work() {
    std::optional<ZlibCompressor> compressor;
    int compressor_level = 0;
    std::vector<std::uint8_t> shuffled, compressed;
    for (;;) {
      ChunkJob job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        job = std::move(waiting_.front());
        waiting_.pop_front();
        room_.notify_one();
        if (failed_) continue;
      }
      try {
        std::span<const std::uint8_t> encoded = job.bytes;
        if (job.shuffle && job.item > 1) {
          // numcodecs' Shuffle (as HDF5's): every value's first byte, then every value's second byte, ...
          const std::size_t values = job.bytes.size() / job.item;
          shuffled.resize(job.bytes.size());
          for (std::size_t i = 0; i < values; ++i) {
            for (std::size_t k = 0; k < job.item; ++k) shuffled[k * values + i] = job.bytes[i * job.item + k];
          }
          encoded = shuffled;
        }
        if (job.level > 0) {
          if (!compressor || compressor_level != job.level) {
            compressor.emplace(job.level);
            compressor_level = job.level;
          }
          compressor->Compress(encoded, compressed);
          encoded = compressed;
        }
        WriteWholeFile(job.path, job.name_in_errors, encoded);
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
        failed_ = true;
        room_.notify_all();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<ChunkJob> waiting_;
  std::size_t max_waiting_ = 2;
  bool closing_ = false, failed_ = false;
  std::exception_ptr error_;
  std::vector<std::jthread> workers_;  // last: joined first
};

class ZarrStore final : public StoreWriter {
 public:
  ZarrStore(std::string final_path, std::string folder)
      : final_path_(std::move(final_path)), folder_(std::move(folder)) {}

  int DefineDimension(const std::string& name, std::size_t length) override {
    Defining();
    dimensions_.push_back({name, length});
    return static_cast<int>(dimensions_.size() - 1);
  }

  int DefineVariable(const std::string& name, ValueType type, const std::vector<int>& dimensions) override {
    Defining();
    if (!IsSafeName(name))
      throw Error(final_path_ + ": a variable's name that is no name of a folder: " + name);
    for (const Array& array : arrays_) {
      if (array.name == name) throw Error(final_path_ + ": a second variable " + name);
    }
    Array array;
    array.name = name;
    array.type = type;
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
      const int d = dimensions[i];
      if (d < 0 || static_cast<std::size_t>(d) >= dimensions_.size())
        throw Error(final_path_ + ": variable " + name + " of a dimension not defined");
      const auto& [dimension, length] = dimensions_[static_cast<std::size_t>(d)];
      if (length == kUnlimitedLength && i > 0)
        throw Error(final_path_ + ": variable " + name + " grows along another dimension than its first");
      array.grows = array.grows || length == kUnlimitedLength;
      array.dimensions.push_back(d);
      array.shape.push_back(length);
      array.dimension_names.push_back(dimension);
    }
    // One chunk unless told otherwise; Zarr takes no chunk of length 0.
    for (const std::size_t length : array.shape) array.chunks.push_back(std::max<std::size_t>(length, 1));
    arrays_.push_back(std::move(array));
    return static_cast<int>(arrays_.size() - 1);
  }

  void SetChunks(int variable, const std::vector<std::size_t>& chunk_lengths) override {
    Defining();
    Array& array = ArrayOf(variable);
    if (chunk_lengths.size() != array.shape.size() ||
        std::any_of(chunk_lengths.begin(), chunk_lengths.end(), [](std::size_t c) { return c == 0; }))
      throw Error(final_path_ + ": chunks of another shape than variable " + array.name);
    array.chunks = chunk_lengths;
  }

  void SetCompression(int variable, Compression compression, int level) override {
    Defining();
    Array& array = ArrayOf(variable);
    switch (compression) {
      case Compression::kDeflate:
        array.deflate = array.shuffle = true;
        array.level = level;
        return;
      case Compression::kNone: array.deflate = array.shuffle = false; return;
      case Compression::kZstd:
      case Compression::kLzw: break;
    }
    throw Error(std::string("a Zarr store is compressed with deflate (zlib) or not at all, not with ") +
                (compression == Compression::kZstd ? "zstd" : "lzw"));
  }

  void SetNoFill(int variable) override {
    Defining();
    ArrayOf(variable);
  }

  void PutText(int variable, const std::string& name, const std::string& value) override {
    Attributes(variable, name)[name] = value;
  }

  void PutDoubles(int variable, const std::string& name, const std::vector<double>& values) override {
    Json& attributes = Attributes(variable, name);
    if (name == kFillValueAttribute) {
      SetFill(variable, values);
      if (!std::isfinite(values[0])) return;  // JSON has no NaN: Zarr's fill_value says it
    }
    attributes[name] = values.size() == 1 ? Json(values[0]) : Json(values);
  }

  void PutInts(int variable, const std::string& name, const std::vector<int>& values) override {
    Json& attributes = Attributes(variable, name);
    if (name == kFillValueAttribute) SetFill(variable, std::vector<double>(values.begin(), values.end()));
    attributes[name] = values.size() == 1 ? Json(values[0]) : Json(values);
  }

  void PutFloat(int variable, const std::string& name, float value) override {
    PutDoubles(variable, name, {static_cast<double>(value)});
  }

  void PutUbytes(int variable, const std::string& name, const std::vector<std::uint8_t>& values) override {
    Json& attributes = Attributes(variable, name);
    if (name == kFillValueAttribute) SetFill(variable, std::vector<double>(values.begin(), values.end()));
    Json numbers = Json::array();
    for (const std::uint8_t v : values) numbers.push_back(static_cast<unsigned>(v));
    attributes[name] = values.size() == 1 ? numbers[0] : numbers;
  }

  void EndDefinitions() override {
    Defining();
    for (Array& array : arrays_) MakeArrayFolder(array.name);
    defined_ = true;
  }

  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint8_t* values) override {
    WriteBlock(variable, ValueType::kUbyte, start, count, values);
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::uint16_t* values) override {
    WriteBlock(variable, ValueType::kUshort, start, count, reinterpret_cast<const std::uint8_t*>(values));
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const std::int32_t* values) override {
    WriteBlock(variable, ValueType::kInt, start, count, reinterpret_cast<const std::uint8_t*>(values));
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const float* values) override {
    WriteBlock(variable, ValueType::kFloat, start, count, reinterpret_cast<const std::uint8_t*>(values));
  }
  void Write(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const double* values) override {
    WriteBlock(variable, ValueType::kDouble, start, count, reinterpret_cast<const std::uint8_t*>(values));
  }

  // Kept until Close, which writes each string array as one chunk of its final length.
  void WriteStrings(int variable, const std::vector<std::string>& values, std::size_t start) override {
    Array& array = Writable(variable, ValueType::kString);
    if (array.shape.size() != 1)
      throw Error(final_path_ + ": variable " + array.name + " is no string variable of one dimension");
    if (!array.grows && (start > array.shape[0] || values.size() > array.shape[0] - start))
      throw Error(final_path_ + ": values beyond variable " + array.name);
    if (array.strings.size() < start + values.size()) array.strings.resize(start + values.size());
    std::copy(values.begin(), values.end(), array.strings.begin() + static_cast<std::ptrdiff_t>(start));
    array.written_length = std::max(array.written_length, start + values.size());
  }

  void Close() override {
    if (closed_) throw Error(final_path_ + ": closed twice");
    if (!defined_) EndDefinitions();
    closed_ = true;
    // A dimension that grows is as long as the longest of the arrays along it.
    for (Array& array : arrays_) {
      if (!array.grows) continue;
      std::size_t& length = dimensions_[static_cast<std::size_t>(array.dimensions[0])].second;
      length = std::max(length, array.written_length);
    }
    for (Array& array : arrays_) {
      if (array.grows) array.shape[0] = dimensions_[static_cast<std::size_t>(array.dimensions[0])].second;
      if (array.type == ValueType::kString) WriteStringChunk(array);
      FillTheChunksLeft(array);
    }
    if (writers_) writers_->Finish();

    Json metadata = Json::object();
    const auto put = [&](const std::string& folder, const std::string& name, const Json& content) {
      metadata[folder.empty() ? name : folder + "/" + name] = content;
      WholeFile(folder, name, JsonText(content));
    };
    put("", ".zgroup", {{"zarr_format", 2}});
    put("", ".zattrs", global_);
    for (const Array& array : arrays_) {
      Json attributes = array.attributes;
      attributes[kDimensionsAttribute] = array.dimension_names;
      Json compressor = nullptr, filters = nullptr;
      if (array.deflate) compressor = {{"id", "zlib"}, {"level", array.level}};
      if (array.deflate && array.shuffle && array.ItemSize() > 1)
        filters = Json::array({{{"elementsize", array.ItemSize()}, {"id", "shuffle"}}});
      Json fill = nullptr;
      if (array.fill) {
        const bool integral = array.type != ValueType::kFloat && array.type != ValueType::kDouble;
        fill = integral ? Json(static_cast<std::int64_t>(*array.fill)) : Json(*array.fill);
      }
      put(array.name, ".zarray",
          {{"chunks", array.chunks},
           {"compressor", compressor},
           {"dtype", array.DataType()},
           {"fill_value", fill},
           {"filters", filters},
           {"order", "C"},
           {"shape", array.shape},
           {"zarr_format", 2}});
      put(array.name, ".zattrs", attributes);
    }
    WholeFile("", ".zmetadata", JsonText({{"metadata", metadata}, {"zarr_consolidated_format", 1}}));
  }

 private:
  void Defining() const {
    if (defined_) throw Error(final_path_ + ": a definition after the values");
  }

  Array& ArrayOf(int variable) {
    if (variable < 0 || static_cast<std::size_t>(variable) >= arrays_.size())
      throw Error(final_path_ + ": no such variable");
    return arrays_[static_cast<std::size_t>(variable)];
  }

  Json& Attributes(int variable, const std::string& name) {
    Defining();
    if (name == kDimensionsAttribute) throw Error(final_path_ + ": " + name + " is Zarr's own attribute");
    return variable == kGlobal ? global_ : ArrayOf(variable).attributes;
  }

  void SetFill(int variable, const std::vector<double>& values) {
    if (variable == kGlobal || values.size() != 1)
      throw Error(final_path_ + ": a _FillValue of one value of a variable");
    Array& array = ArrayOf(variable);
    if (!HeldBy(array.type, values[0]))
      throw Error(final_path_ + ": a _FillValue that variable " + array.name + "'s type does not hold");
    array.fill = values[0];
  }

  Array& Writable(int variable, ValueType type) {
    if (!defined_ || closed_) throw Error(final_path_ + ": values outside the store's writing");
    Array& array = ArrayOf(variable);
    if (array.type != type) throw Error(final_path_ + ": values of another type than variable " + array.name);
    return array;
  }

  void MakeArrayFolder(const std::string& name) {
    try {
      CreateNewFolder(JoinPath(folder_, name), JoinPath(final_path_, name));
    } catch (const InOutError& e) {
      throw CreateFileError(JoinPath(final_path_, name), e);
    }
  }

  // The file `name` in the folder of `array` (empty: the store's own folder), its errors naming the file
  // where it will be.
  void WholeFile(const std::string& array, const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto in = [&](const std::string& folder) {
      return JoinPath(array.empty() ? folder : JoinPath(folder, array), name);
    };
    WriteWholeFile(in(folder_), in(final_path_), bytes);
  }
  void WholeFile(const std::string& array, const std::string& name, const std::string& text) {
    WholeFile(array, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  // The chunk's bytes, `bytes` of the whole chunk in C order, handed to the chunk writers, which put them
  // through the array's filters and compressor. Each chunk is written once.
  void WriteChunk(Array& array, const std::vector<std::size_t>& chunk, std::span<const std::uint8_t> bytes) {
    const std::size_t index = array.ChunkIndex(chunk);
    if (index >= array.written.size()) array.written.resize(index + 1, false);
    if (array.written[index])
      throw Error(final_path_ + ": a chunk of variable " + array.name + " written twice");
    array.written[index] = true;
    std::string key;
    for (std::size_t d = 0; d < chunk.size(); ++d) key += (d == 0 ? "" : ".") + std::to_string(chunk[d]);
    if (key.empty()) key = "0";
    const std::string file = JoinPath(array.name, key);
    if (!writers_) writers_.emplace();
    writers_->Add({JoinPath(folder_, file), JoinPath(final_path_, file),
                   std::vector<std::uint8_t>(bytes.begin(), bytes.end()), array.ItemSize(),
                   array.deflate && array.shuffle, array.deflate ? array.level : 0});
  }

  void WriteBlock(int variable, ValueType type, const std::vector<std::size_t>& start,
                  const std::vector<std::size_t>& count, const std::uint8_t* values) {
    Array& array = Writable(variable, type);
    const std::size_t n = array.shape.size();
    if (start.size() != n || count.size() != n)
      throw Error(final_path_ + ": values of another number of dimensions than variable " + array.name);
    // The array's end along each dimension: a first dimension that grows ends where these values do.
    std::vector<std::size_t> end = array.shape;
    for (std::size_t d = 0; d < n; ++d) {
      if (d == 0 && array.grows) {
        if (count[0] > std::numeric_limits<std::size_t>::max() - start[0])
          throw Error(final_path_ + ": values beyond variable " + array.name);
        end[0] = start[0] + count[0];
      }
      if (start[d] > end[d] || count[d] > end[d] - start[d])
        throw Error(final_path_ + ": values beyond variable " + array.name);
      const std::size_t stop = start[d] + count[d];
      if (start[d] % array.chunks[d] != 0 || (stop % array.chunks[d] != 0 && stop != end[d]))
        throw Error(final_path_ + ": values of variable " + array.name + " that are not whole chunks");
    }
    const std::size_t item = array.ItemSize();
    std::vector<std::size_t> first(n), last(n), source_stride(n, 1), chunk_stride(n, 1);
    for (std::size_t d = n; d-- > 0;) {
      if (count[d] == 0) return;
      first[d] = start[d] / array.chunks[d];
      last[d] = (start[d] + count[d] - 1) / array.chunks[d] + 1;
      if (d + 1 < n) {
        source_stride[d] = source_stride[d + 1] * count[d + 1];
        chunk_stride[d] = chunk_stride[d + 1] * array.chunks[d + 1];
      }
    }
    if (array.grows) array.written_length = std::max(array.written_length, end[0]);
    chunk_.resize(array.ChunkValues() * item);
    ForEachIndex(first, last, [&](const std::vector<std::size_t>& chunk) {
      // The chunk's values within the array; one cut by the array's end is padded.
      std::vector<std::size_t> low(n), high(n);
      bool cut = false;
      for (std::size_t d = 0; d < n; ++d) {
        low[d] = chunk[d] * array.chunks[d];
        high[d] = std::min(low[d] + array.chunks[d], end[d]);
        cut = cut || high[d] - low[d] < array.chunks[d];
      }
      if (cut) Pad(array, chunk_);
      if (n == 0) {
        std::memcpy(chunk_.data(), values, item);
      } else {
        std::vector<std::size_t> row_high = high;
        row_high[n - 1] = low[n - 1] + 1;  // one visit per row
        const std::size_t row_bytes = (high[n - 1] - low[n - 1]) * item;
        ForEachIndex(low, row_high, [&](const std::vector<std::size_t>& at) {
          std::size_t from = 0, to = 0;
          for (std::size_t d = 0; d < n; ++d) {
            from += (at[d] - start[d]) * source_stride[d];
            to += (at[d] - low[d]) * chunk_stride[d];
          }
          std::memcpy(chunk_.data() + to * item, values + from * item, row_bytes);
        });
      }
      WriteChunk(array, chunk, chunk_);
    });
  }

  // What a chunk holds where nothing was written: the fill value, or NetCDF's default fill of the type.
  void Pad(const Array& array, std::vector<std::uint8_t>& bytes) const {
    const std::size_t item = array.ItemSize();
    if (array.type == ValueType::kString) {
      std::fill(bytes.begin(), bytes.end(), 0);
      return;
    }
    std::vector<std::uint8_t> element(item, 0);
    PutElement(element.data(), array.type, array.fill.value_or(NetcdfDefaultFill(array.type)));
    for (std::size_t i = 0; i + item <= bytes.size(); i += item)
      std::memcpy(bytes.data() + i, element.data(), item);
  }

  // A string array's one chunk: its strings, each padded with NUL to the longest (the store's `<U` type),
  // empty where none was written.
  void WriteStringChunk(Array& array) {
    std::vector<std::u32string> points;
    for (std::size_t i = 0; i < array.shape[0]; ++i) {
      points.push_back(i < array.strings.size() ? CodePoints(array.strings[i]) : std::u32string());
      array.string_length = std::max(array.string_length, points.back().size());
    }
    array.chunks = {std::max<std::size_t>(array.shape[0], 1)};
    if (array.shape[0] == 0) return;
    std::vector<std::uint8_t> bytes(array.ItemSize() * array.chunks[0], 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (std::size_t k = 0; k < points[i].size(); ++k) {
        const std::uint32_t point = points[i][k];
        std::memcpy(bytes.data() + i * array.ItemSize() + 4 * k, &point, 4);
      }
    }
    array.written.clear();
    WriteChunk(array, {0}, bytes);
  }

  // Chunks the writer left: an array with a fill value leaves them out (a reader gives the fill value); one
  // without gets them written with NetCDF's default fill of its type.
  void FillTheChunksLeft(Array& array) {
    if (array.fill) return;
    const std::vector<std::size_t> grid = array.Grid();
    std::vector<std::uint8_t> bytes(array.ChunkValues() * array.ItemSize());
    Pad(array, bytes);
    ForEachIndex(std::vector<std::size_t>(grid.size(), 0), grid, [&](const std::vector<std::size_t>& chunk) {
      const std::size_t index = array.ChunkIndex(chunk);
      if (index >= array.written.size() || !array.written[index]) WriteChunk(array, chunk, bytes);
    });
  }

  std::string final_path_, folder_;
  std::vector<std::pair<std::string, std::size_t>> dimensions_;
  std::vector<Array> arrays_;
  Json global_ = Json::object();
  bool defined_ = false, closed_ = false;
  std::vector<std::uint8_t> chunk_;
  // Last: its workers are joined before anything else of the store ends.
  std::optional<ChunkWriters> writers_;
};

// --- Reading a store.

// A file of the store, whole; at most `limit` bytes, or raises Error.
std::vector<std::uint8_t> StoreFile(const std::string& path, std::uint64_t limit) {
  try {
    File file = File::OpenRead(path);
    const std::uint64_t size = file.Size();
    if (size > limit)
      throw Error(path + " holds " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                  " it may");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size())
      throw Error(path + " changed as it was read");
    return bytes;
  } catch (const InOutError& e) {
    const std::string reason = e.SystemReason();
    throw Error(path + ": " + e.what() + (reason.empty() ? "" : ": " + reason));
  }
}

// The metadata files, and the chunks' compressed bytes, are never longer than this.
constexpr std::uint64_t kMetadataLimit = std::uint64_t{64} << 20;
constexpr std::uint64_t kChunkLimit = std::uint64_t{1} << 30;

Json ParsedFile(const std::string& path) {
  const std::vector<std::uint8_t> bytes = StoreFile(path, kMetadataLimit);
  Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded()) throw Error(path + " is not JSON");
  return json;
}

std::string Utf8(std::u32string_view points) {
  std::string text;
  for (const char32_t p : points) {
    if (p < 0x80) {
      text += static_cast<char>(p);
    } else if (p < 0x800) {
      text += static_cast<char>(0xC0 | (p >> 6));
      text += static_cast<char>(0x80 | (p & 0x3F));
    } else if (p < 0x10000) {
      text += static_cast<char>(0xE0 | (p >> 12));
      text += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (p & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (p >> 18));
      text += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (p & 0x3F));
    }
  }
  return text;
}

class ZarrSource final : public CubeSource {
 public:
  explicit ZarrSource(const std::string& path) : CubeSource(path), folder_(WithoutTrailingSeparators(path)) {
    try {
      Open();
    } catch (const Error& e) {
      throw Error("Cannot open " + path + " as a Zarr store: " + e.what());
    }
  }

  std::optional<int> FindVariable(const std::string& name) const override {
    for (std::size_t i = 0; i < arrays_.size(); ++i) {
      if (arrays_[i].name == name) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  ValueType TypeOf(int variable) const override { return ArrayOf(variable).type; }
  std::vector<std::size_t> ShapeOf(int variable) const override { return ArrayOf(variable).shape; }

  std::optional<std::string> Text(int variable, const std::string& name) const override {
    const Json& attributes = AttributesOf(variable);
    const auto found = attributes.find(name);
    if (found == attributes.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  }

  std::optional<std::vector<double>> Doubles(int variable, const std::string& name) const override {
    const Json& attributes = AttributesOf(variable);
    const auto found = attributes.find(name);
    if (found == attributes.end()) {
      if (name == kFillValueAttribute && variable != kGlobal && ArrayOf(variable).fill)
        return std::vector<double>{*ArrayOf(variable).fill};
      return std::nullopt;
    }
    const auto number = [](const Json& j) -> std::optional<double> {
      if (j.is_number()) return j.get<double>();
      return std::nullopt;
    };
    if (const auto one = number(*found)) return std::vector<double>{*one};
    if (!found->is_array()) return std::nullopt;
    std::vector<double> numbers;
    for (const Json& item : *found) {
      const auto n = number(item);
      if (!n) return std::nullopt;
      numbers.push_back(*n);
    }
    return numbers;
  }

  std::vector<std::string> VariableNames() const override {
    std::vector<std::string> names;
    for (const Array& array : arrays_) names.push_back(array.name);
    return names;
  }

  // Its dimensions as xarray names them (_ARRAY_DIMENSIONS); none where they are not named.
  std::vector<std::string> DimensionNamesOf(int variable) const override {
    const Array& array = ArrayOf(variable);
    const auto found = array.attributes.find(kDimensionsAttribute);
    std::vector<std::string> names;
    if (found == array.attributes.end() || !found->is_array()) return names;
    for (const Json& name : *found) {
      if (!name.is_string()) return {};
      names.push_back(name.get<std::string>());
    }
    return names;
  }

  std::vector<CubeAttribute> Attributes(int variable) const override {
    std::vector<CubeAttribute> attributes;
    for (const auto& [name, value] : AttributesOf(variable).items()) {
      if (name == kDimensionsAttribute) continue;
      if (value.is_string()) {
        attributes.push_back({name, ValueType::kString, value.get<std::string>(), {}});
        continue;
      }
      const std::optional<std::vector<double>> numbers = Doubles(variable, name);
      if (!numbers) continue;
      const bool whole =
          (value.is_array() && !value.empty() &&
           std::all_of(value.begin(), value.end(), [](const Json& j) { return j.is_number_integer(); })) ||
          value.is_number_integer();
      attributes.push_back({name, whole ? ValueType::kInt : ValueType::kDouble, {}, *numbers});
    }
    return attributes;
  }

  Compression CompressionOf(int variable) const override {
    return ArrayOf(variable).deflate ? Compression::kDeflate : Compression::kNone;
  }

  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::uint8_t* values) const override {
    ReadAs(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::uint16_t* values) const override {
    ReadAs(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            std::int32_t* values) const override {
    ReadAs(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            float* values) const override {
    ReadAs(variable, start, count, values);
  }
  void Read(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
            double* values) const override {
    ReadAs(variable, start, count, values);
  }

  std::vector<std::string> ReadStrings(int variable) const override {
    const Array& array = ArrayOf(variable);
    if (array.shape.size() != 1 || array.type != ValueType::kString)
      throw Error(path() + ": a string variable of one dimension was expected");
    if (array.shape[0] > kChunkLimit / array.ItemSize())
      throw Error(path() + ": variable " + array.name + " holds more than 1 GiB of strings");
    std::vector<std::uint8_t> bytes(array.shape[0] * array.ItemSize());
    ReadRaw(array, {0}, array.shape, bytes.data());
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < array.shape[0]; ++i) {
      std::u32string points(array.string_length, U'\0');
      std::memcpy(points.data(), bytes.data() + i * array.ItemSize(), array.ItemSize());
      while (!points.empty() && points.back() == U'\0') points.pop_back();
      for (char32_t& p : points) {
        if (p > 0x10FFFF || (p >= 0xD800 && p <= 0xDFFF)) p = U'\uFFFD';
      }
      strings.push_back(Utf8(points));
    }
    return strings;
  }

 private:
  void Open() {
    const std::string consolidated = JoinPath(folder_, ".zmetadata");
    Json metadata = Json::object();
    if (StatusOf(consolidated)) {
      const Json whole = ParsedFile(consolidated);
      if (!whole.is_object() || !whole.contains("metadata") || !whole["metadata"].is_object())
        throw Error(".zmetadata holds no metadata");
      metadata = whole["metadata"];
    } else {
      // The metadata files themselves: the group's, and those of each folder of an array.
      metadata[".zgroup"] = ParsedFile(JoinPath(folder_, ".zgroup"));
      if (StatusOf(JoinPath(folder_, ".zattrs")))
        metadata[".zattrs"] = ParsedFile(JoinPath(folder_, ".zattrs"));
      const auto names = FolderNames(folder_);
      if (!names) throw Error("the folder cannot be read");
      for (const std::string& name : *names) {
        const std::string array = JoinPath(folder_, name);
        if (name.starts_with(".") || !StatusOf(JoinPath(array, ".zarray"))) continue;
        metadata[name + "/.zarray"] = ParsedFile(JoinPath(array, ".zarray"));
        if (StatusOf(JoinPath(array, ".zattrs")))
          metadata[name + "/.zattrs"] = ParsedFile(JoinPath(array, ".zattrs"));
      }
    }
    const auto group = metadata.find(".zgroup");
    if (group == metadata.end() || !group->is_object() || group->value("zarr_format", Json()) != 2)
      throw Error("no group of Zarr's format 2");
    if (metadata.contains(".zattrs")) global_ = metadata[".zattrs"];
    if (!global_.is_object()) throw Error(".zattrs holds no attributes");
    for (const auto& [key, value] : metadata.items()) {
      if (!key.ends_with("/.zarray")) continue;
      const std::string name = key.substr(0, key.size() - 8);
      if (!IsSafeName(name)) throw Error("an array of a name that is no folder's: " + name);
      const auto attributes = metadata.find(name + "/.zattrs");
      arrays_.push_back(ArrayFrom(name, value, attributes == metadata.end() ? Json::object() : *attributes));
    }
  }

  Array ArrayFrom(const std::string& name, const Json& meta, const Json& attributes) const {
    const auto refuse = [&](const std::string& why) { throw Error("array " + name + ": " + why); };
    if (!meta.is_object() || meta.value("zarr_format", Json()) != 2) refuse("not of Zarr's format 2");
    if (!attributes.is_object()) refuse("its .zattrs holds no attributes");
    Array array;
    array.name = name;
    array.attributes = attributes;
    const auto sizes = [&](const char* key, bool positive) {
      const Json& list = meta.value(key, Json());
      if (!list.is_array()) refuse(std::string("no ") + key);
      std::vector<std::size_t> out;
      for (const Json& n : list) {
        if (!n.is_number_unsigned() || (positive && n.get<std::uint64_t>() == 0) ||
            n.get<std::uint64_t>() > (std::uint64_t{1} << 40))
          refuse(std::string("a length of its ") + key + " that is no count");
        out.push_back(static_cast<std::size_t>(n.get<std::uint64_t>()));
      }
      return out;
    };
    array.shape = sizes("shape", false);
    array.chunks = sizes("chunks", true);
    if (array.chunks.size() != array.shape.size()) refuse("chunks of another number of dimensions");
    const std::string dtype = meta.value("dtype", Json()).is_string() ? meta["dtype"].get<std::string>() : "";
    if (dtype == "|u1") {
      array.type = ValueType::kUbyte;
    } else if (dtype == "<u2") {
      array.type = ValueType::kUshort;
    } else if (dtype == "<i4") {
      array.type = ValueType::kInt;
    } else if (dtype == "<f4") {
      array.type = ValueType::kFloat;
    } else if (dtype == "<f8") {
      array.type = ValueType::kDouble;
    } else if (dtype.starts_with("<U") && dtype.size() > 2 && dtype.size() <= 7 &&
               std::all_of(dtype.begin() + 2, dtype.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
               std::stoul(dtype.substr(2)) > 0) {
      array.type = ValueType::kString;
      array.string_length = std::stoul(dtype.substr(2));
    } else {
      refuse("values of the type " + Json(dtype).dump(-1, ' ', true, Json::error_handler_t::replace) +
             ", which Quorvel does not read");
    }
    if (meta.value("order", Json()) != "C") refuse("not in C order");
    const Json& compressor = meta.value("compressor", Json());
    if (!compressor.is_null()) {
      if (!compressor.is_object() || compressor.value("id", Json()) != "zlib")
        refuse("a compressor other than zlib, which Quorvel does not read: " +
               compressor.dump(-1, ' ', true, Json::error_handler_t::replace));
      array.deflate = true;
    }
    const Json& filters = meta.value("filters", Json());
    if (!filters.is_null() && !(filters.is_array() && filters.empty())) {
      if (!filters.is_array() || filters.size() != 1 || !filters[0].is_object() ||
          filters[0].value("id", Json()) != "shuffle" ||
          filters[0].value("elementsize", Json()) != array.ItemSize())
        refuse("filters other than a shuffle of its values, which Quorvel does not read: " +
               filters.dump(-1, ' ', true, Json::error_handler_t::replace));
      array.shuffle = true;
    }
    const Json& fill = meta.value("fill_value", Json());
    if (fill.is_number()) {
      array.fill = fill.get<double>();
    } else if (fill == "NaN" || fill == "Infinity" || fill == "-Infinity") {
      array.fill = fill == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                                 : (fill == "Infinity" ? 1 : -1) * std::numeric_limits<double>::infinity();
    } else if (!fill.is_null() && !(array.type == ValueType::kString && fill == "")) {
      refuse("a fill value Quorvel does not read");
    }
    if (array.fill && !HeldBy(array.type, *array.fill)) refuse("a fill value that its type does not hold");
    // Chunks Quorvel can hold in memory.
    std::uint64_t bytes = array.ItemSize();
    for (const std::size_t c : array.chunks) {
      if (bytes > kChunkLimit / c) refuse("chunks of more than 1 GiB");
      bytes *= c;
    }
    if (bytes > kChunkLimit) refuse("chunks of more than 1 GiB");
    return array;
  }

  const Array& ArrayOf(int variable) const {
    if (variable < 0 || static_cast<std::size_t>(variable) >= arrays_.size())
      throw Error(path() + ": no such variable");
    return arrays_[static_cast<std::size_t>(variable)];
  }

  const Json& AttributesOf(int variable) const {
    return variable == kGlobal ? global_ : ArrayOf(variable).attributes;
  }

  // The chunk's values, decoded, as whole chunk of bytes in C order; a chunk that is not there holds the
  // fill value.
  std::vector<std::uint8_t> Chunk(const Array& array, const std::vector<std::size_t>& chunk) const {
    std::string key;
    for (std::size_t d = 0; d < chunk.size(); ++d) key += (d == 0 ? "" : ".") + std::to_string(chunk[d]);
    if (key.empty()) key = "0";
    const std::string file = JoinPath(JoinPath(folder_, array.name), key);
    const std::size_t item = array.ItemSize();
    std::vector<std::uint8_t> bytes(array.ChunkValues() * item, 0);
    if (!StatusOf(file)) {
      if (array.fill) {
        for (std::size_t i = 0; i < bytes.size(); i += item)
          PutElement(bytes.data() + i, array.type, *array.fill);
      }
      return bytes;
    }
    const std::vector<std::uint8_t> stored = StoreFile(file, kChunkLimit);
    try {
      if (array.deflate) {
        ZlibDecompress(stored, bytes);
      } else if (stored.size() != bytes.size()) {
        throw Error("a chunk of " + std::to_string(stored.size()) + " bytes, not " +
                    std::to_string(bytes.size()));
      } else {
        bytes = stored;
      }
    } catch (const Error& e) {
      throw Error(file + ": " + e.what());
    }
    if (array.shuffle && item > 1) {
      const std::vector<std::uint8_t> shuffled = bytes;
      const std::size_t values = bytes.size() / item;
      for (std::size_t i = 0; i < values; ++i) {
        for (std::size_t k = 0; k < item; ++k) bytes[i * item + k] = shuffled[k * values + i];
      }
    }
    return bytes;
  }

  void CheckBlock(const Array& array, const std::vector<std::size_t>& start,
                  const std::vector<std::size_t>& count) const {
    const std::size_t n = array.shape.size();
    if (start.size() != n || count.size() != n)
      throw Error(path() + ": a block of another number of dimensions than variable " + array.name);
    for (std::size_t d = 0; d < n; ++d) {
      if (start[d] > array.shape[d] || count[d] > array.shape[d] - start[d])
        throw Error(path() + ": a block beyond variable " + array.name);
    }
  }

  // The hyperslab's values as the store holds them, `item` bytes each, into `out`.
  void ReadRaw(const Array& array, const std::vector<std::size_t>& start,
               const std::vector<std::size_t>& count, std::uint8_t* out) const {
    CheckBlock(array, start, count);
    const std::size_t n = array.shape.size(), item = array.ItemSize();
    std::vector<std::size_t> first(n), last(n), out_stride(n, 1), chunk_stride(n, 1);
    for (std::size_t d = n; d-- > 0;) {
      if (count[d] == 0) return;
      first[d] = start[d] / array.chunks[d];
      last[d] = (start[d] + count[d] - 1) / array.chunks[d] + 1;
      if (d + 1 < n) {
        out_stride[d] = out_stride[d + 1] * count[d + 1];
        chunk_stride[d] = chunk_stride[d + 1] * array.chunks[d + 1];
      }
    }
    ForEachIndex(first, last, [&](const std::vector<std::size_t>& chunk) {
      const std::vector<std::uint8_t> bytes = Chunk(array, chunk);
      if (n == 0) {
        std::memcpy(out, bytes.data(), item);
        return;
      }
      // The part of the chunk within the block, row by row.
      std::vector<std::size_t> low(n), high(n);
      for (std::size_t d = 0; d < n; ++d) {
        low[d] = std::max(start[d], chunk[d] * array.chunks[d]);
        high[d] = std::min(start[d] + count[d], (chunk[d] + 1) * array.chunks[d]);
      }
      std::vector<std::size_t> row_high = high;
      row_high[n - 1] = low[n - 1] + 1;
      const std::size_t row_bytes = (high[n - 1] - low[n - 1]) * item;
      ForEachIndex(low, row_high, [&](const std::vector<std::size_t>& at) {
        std::size_t from = 0, to = 0;
        for (std::size_t d = 0; d < n; ++d) {
          from += (at[d] - chunk[d] * array.chunks[d]) * chunk_stride[d];
          to += (at[d] - start[d]) * out_stride[d];
        }
        std::memcpy(out + to * item, bytes.data() + from * item, row_bytes);
      });
    });
  }

  // The hyperslab as values of T: bytes as bytes, numbers as floats or doubles (as NetCDF converts them).
  template <typename T>
  void ReadAs(int variable, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
              T* values) const {
    const Array& array = ArrayOf(variable);
    if (array.type == ValueType::kString ||
        (std::is_same_v<T, std::uint8_t> && array.type != ValueType::kUbyte))
      throw Error(path() + ": variable " + array.name + " read as values of another type");
    CheckBlock(array, start, count);
    std::size_t size = 1;
    for (const std::size_t c : count) size *= c;
    std::vector<std::uint8_t> raw(size * array.ItemSize());
    ReadRaw(array, start, count, raw.data());
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t* at = raw.data() + i * array.ItemSize();
      const auto as = [at](auto v) {
        std::memcpy(&v, at, sizeof v);
        return v;
      };
      if (array.type == ValueType::kUbyte) {
        values[i] = static_cast<T>(*at);
      } else if (array.type == ValueType::kUshort) {
        values[i] = static_cast<T>(as(std::uint16_t{}));
      } else if (array.type == ValueType::kInt) {
        values[i] = static_cast<T>(as(std::int32_t{}));
      } else if (array.type == ValueType::kFloat) {
        values[i] = static_cast<T>(as(float{}));
      } else {
        double v;
        std::memcpy(&v, at, sizeof v);
        if (std::is_same_v<T, float> && std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
          throw Error(path() + ": variable " + array.name + " holds a value beyond single precision");
        values[i] = static_cast<T>(v);
      }
    }
  }

  std::string folder_;
  std::vector<Array> arrays_;
  Json global_ = Json::object();
};

// Whether the folder `path` may be replaced by a store: it is empty, or a Zarr store (its group's
// metadata there).
bool ReplaceableFolder(const std::string& path) {
  const auto names = FolderNames(path);
  if (!names) return false;
  return names->empty() || std::find(names->begin(), names->end(), ".zgroup") != names->end();
}

}  // namespace

std::unique_ptr<CubeSource> OpenZarrSource(const std::string& path) {
  return std::make_unique<ZarrSource>(path);
}

std::unique_ptr<StoreWriter> CreateZarrStore(const std::string& path, OutputFiles& files) {
  const std::string final_path = WithoutTrailingSeparators(path);
  if (const auto status = StatusOf(final_path)) {
    if (status->kind != FileKind::kFolder)
      throw CreateFileError(final_path, "a file that is not a Zarr store is in the way");
    if (!ReplaceableFolder(final_path))
      throw CreateFileError(final_path, "a folder that holds no Zarr store is in the way");
  }
  std::string folder;
  try {
    folder = files.CreateFolderNamed(final_path);
  } catch (const InOutError& e) {
    throw CreateFileError(final_path, e);
  }
  return std::make_unique<ZarrStore>(final_path, folder);
}

}  // namespace quorvel
