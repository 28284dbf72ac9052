// The Zarr form of the cube, read back by the test itself with nlohmann-json and zlib as the Zarr v2 format
// says (not through the writer's code): the chunks' keys, their C order and padding, the filters and the
// compressor, the fill values, the metadata and its consolidation; the numbers and texts of the JSON; the
// store's refusals; the stores the reader refuses; and the earlier store kept whole until the new one is
// complete. Runs on Linux and under Wine: the folder's renames differ between the systems.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/output_files.h"
#include "series/cube_reader.h"
#include "series/cube_store.h"
#include "series/cube_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using Json = nlohmann::json;
using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

Json ReadJson(const std::string& path) {
  return Json::parse(testing::ReadFileText(path));
}

// An array of the store read back whole, as bytes in C order, each value `item` bytes.
struct ReadArray {
  Json meta;
  std::vector<std::size_t> shape;
  std::size_t item = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::vector<std::uint8_t>> padding;  // what each chunk cut by the array's end holds beyond it
};

std::size_t ItemOf(const std::string& dtype) {
  if (dtype == "|u1") return 1;
  if (dtype == "<u2") return 2;
  if (dtype == "<i4" || dtype == "<f4") return 4;
  if (dtype == "<f8") return 8;
  if (dtype.starts_with("<U")) return 4 * std::stoul(dtype.substr(2));
  ADD_FAILURE() << "a dtype of no cube: " << dtype;
  return 1;
}

// Undoes zlib and numcodecs' Shuffle as the metadata names them.
std::vector<std::uint8_t> Decoded(const Json& meta, std::vector<std::uint8_t> data, std::size_t size) {
  if (!meta["compressor"].is_null()) {
    EXPECT_EQ(meta["compressor"]["id"], "zlib");
    std::vector<std::uint8_t> out(size);
    uLongf length = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(out.data(), &length, data.data(), static_cast<uLong>(data.size())), Z_OK);
    EXPECT_EQ(length, size);
    data = out;
  }
  EXPECT_EQ(data.size(), size);
  if (meta["filters"].is_array()) {
    EXPECT_EQ(meta["filters"].size(), 1u);
    EXPECT_EQ(meta["filters"][0]["id"], "shuffle");
    const std::size_t item = meta["filters"][0]["elementsize"];
    const std::size_t values = size / item;
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < values; ++i) {
      for (std::size_t k = 0; k < item; ++k) out[i * item + k] = data[k * values + i];
    }
    data = out;
  }
  return data;
}

ReadArray ReadBack(const std::string& store, const std::string& name) {
  ReadArray a;
  a.meta = ReadJson(store + "/" + name + "/.zarray");
  EXPECT_EQ(a.meta["zarr_format"], 2);
  EXPECT_EQ(a.meta["order"], "C");
  a.shape = a.meta["shape"].get<std::vector<std::size_t>>();
  const auto chunks = a.meta["chunks"].get<std::vector<std::size_t>>();
  EXPECT_EQ(chunks.size(), a.shape.size());
  a.item = ItemOf(a.meta["dtype"]);
  const std::size_t n = a.shape.size();
  std::size_t total = 1, chunk_values = 1;
  for (std::size_t d = 0; d < n; ++d) {
    total *= a.shape[d];
    chunk_values *= chunks[d];
  }
  a.bytes.assign(total * a.item, 0);
  std::vector<std::size_t> grid(n);
  std::size_t chunk_count = 1;
  for (std::size_t d = 0; d < n; ++d) chunk_count *= grid[d] = (a.shape[d] + chunks[d] - 1) / chunks[d];
  for (std::size_t c = 0; c < chunk_count; ++c) {
    std::vector<std::size_t> index(n);
    std::string key;
    for (std::size_t d = n, rest = c; d-- > 0; rest /= grid[d]) index[d] = rest % grid[d];
    for (std::size_t d = 0; d < n; ++d) key += (d ? "." : "") + std::to_string(index[d]);
    if (n == 0) key = "0";
    const std::string file = store + "/" + name + "/" + key;
    if (!fs::exists(file)) {
      ADD_FAILURE() << file << " is missing";
      continue;
    }
    const std::vector<std::uint8_t> chunk =
        Decoded(a.meta, testing::ReadFileBytes(file), chunk_values * a.item);
    std::vector<std::uint8_t> beyond;
    for (std::size_t v = 0; v < chunk_values; ++v) {
      std::size_t at = 0;
      bool inside = true;
      for (std::size_t d = 0, rest = v, stride = chunk_values; d < n; ++d) {
        stride /= chunks[d];
        const std::size_t position = index[d] * chunks[d] + rest / stride;
        rest %= stride;
        inside = inside && position < a.shape[d];
        at = at * a.shape[d] + position;
      }
      const std::uint8_t* value = chunk.data() + v * a.item;
      if (inside) {
        std::memcpy(a.bytes.data() + at * a.item, value, a.item);
      } else {
        beyond.insert(beyond.end(), value, value + a.item);
      }
    }
    if (!beyond.empty()) a.padding.push_back(beyond);
  }
  return a;
}

template <typename T>
std::vector<T> Values(const ReadArray& a) {
  EXPECT_EQ(a.item, sizeof(T));
  std::vector<T> values(a.bytes.size() / sizeof(T));
  std::memcpy(values.data(), a.bytes.data(), a.bytes.size());
  return values;
}

Period Day(int day) {
  const CivilDate date = DateOfDay(19000 + day);
  return {date, date, PeriodKind::kDay};
}

// Three days of a 130 x 260 geographic image of kind 1 (bytes 0 and 1 missing): chunks of 128 x 128 cut by
// the end of both axes.
std::vector<DatedImage> ThreeDays(const TempDir& dir) {
  std::vector<DatedImage> images;
  for (int d = 0; d < 3; ++d) {
    TestImage image = TestImage::Geographic(130, 260, 10, 30, 0.5L);
    std::vector<std::uint8_t> pixels(130 * 260);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + d * 3);
    image.pixels = pixels;
    const std::string path = dir / ("d" + std::to_string(d) + ".img");
    image.WriteTo(path);
    images.push_back({path, Day(d)});
  }
  return images;
}

std::uint8_t StoredByte(std::size_t t, std::size_t i) {
  const auto stored = static_cast<std::uint8_t>(i * 7 + t * 3);
  return stored < 2 ? 0 : stored;
}

// Every metadata file of the store, by its key.
std::map<std::string, Json> MetadataFiles(const std::string& store) {
  std::map<std::string, Json> files;
  for (const auto& entry : fs::recursive_directory_iterator(store)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".z") && name != ".zmetadata")
      files[fs::relative(entry.path(), store).generic_string()] = ReadJson(entry.path().string());
  }
  return files;
}

TEST(ZarrStoreTest, StoredBytesAreTheCubesChunksInCOrderWithTheMissingByteAsFillValue) {
  TempDir dir;
  WriteCube(ThreeDays(dir), dir / "cube.zarr", {});
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"cube.zarr", "d0.img", "d1.img", "d2.img"}));
  const std::string store = dir / "cube.zarr";

  const ReadArray value = ReadBack(store, "value");
  EXPECT_EQ(value.shape, (std::vector<std::size_t>{3, 130, 260}));
  EXPECT_EQ(value.meta["chunks"], Json({1, 128, 128}));
  EXPECT_EQ(value.meta["dtype"], "|u1");
  EXPECT_EQ(value.meta["compressor"], Json({{"id", "zlib"}, {"level", 1}}));
  EXPECT_TRUE(value.meta["filters"].is_null()) << "no shuffle of single bytes";
  EXPECT_EQ(value.meta["fill_value"], 0);
  for (std::size_t t = 0; t < 3; ++t) {
    for (std::size_t i = 0; i < 130 * 260; ++i) {
      ASSERT_EQ(value.bytes[t * 130 * 260 + i], StoredByte(t, i)) << "date " << t << ", pixel " << i;
    }
  }
  // The chunks at the end of the rows and of the columns: 2 x 3 chunks a date, 4 of them cut.
  ASSERT_EQ(value.padding.size(), 12u);
  for (const auto& padding : value.padding) {
    EXPECT_EQ(padding, std::vector<std::uint8_t>(padding.size(), 0)) << "padded with the fill value";
  }

  const Json attributes = ReadJson(store + "/value/.zattrs");
  EXPECT_EQ(attributes["_ARRAY_DIMENSIONS"], Json({"time", "y", "x"}));
  EXPECT_EQ(attributes["_FillValue"], 0);
  EXPECT_EQ(attributes["valid_range"], Json({2, 255}));
  EXPECT_EQ(attributes["grid_mapping"], "crs");
  EXPECT_TRUE(attributes["scale_factor"].is_number_float());

  // The coordinates, each one chunk, uncompressed, with no fill value to mask a coordinate that equals it.
  const ReadArray x = ReadBack(store, "x");
  EXPECT_EQ(x.meta["dtype"], "<f8");
  EXPECT_TRUE(x.meta["fill_value"].is_null());
  EXPECT_TRUE(x.meta["compressor"].is_null());
  const std::vector<double> xs = Values<double>(x);
  ASSERT_EQ(xs.size(), 260u);
  EXPECT_EQ(xs[0], 30.0);
  EXPECT_EQ(xs[259], 30.0 + 259 * 0.5);
  EXPECT_EQ(Values<double>(ReadBack(store, "time")), (std::vector<double>{19000, 19001, 19002}));
  EXPECT_EQ(ReadJson(store + "/time/.zattrs")["units"], "days since 1970-01-01");
  EXPECT_EQ(Values<double>(ReadBack(store, "time_bnds")),
            (std::vector<double>{19000, 19001, 19001, 19002, 19002, 19003}));
  EXPECT_EQ(ReadJson(store + "/time_bnds/.zattrs")["_ARRAY_DIMENSIONS"], Json({"time", "nv"}));

  // crs: no dimension, its one chunk "0" the byte a NetCDF variable never written reads as.
  const ReadArray crs = ReadBack(store, "crs");
  EXPECT_EQ(crs.shape, std::vector<std::size_t>{});
  EXPECT_EQ(crs.bytes, std::vector<std::uint8_t>{255});
  const Json crs_attributes = ReadJson(store + "/crs/.zattrs");
  EXPECT_EQ(crs_attributes["_ARRAY_DIMENSIONS"], Json::array());
  EXPECT_EQ(crs_attributes["grid_mapping_name"], "latitude_longitude");
  EXPECT_TRUE(crs_attributes["crs_wkt"].get<std::string>().starts_with("GEOGCRS["));

  // The images' names as numpy's fixed strings of UTF-32.
  const ReadArray image = ReadBack(store, "image");
  EXPECT_EQ(image.meta["dtype"], "<U6");
  std::u32string names(image.bytes.size() / 4, U'\0');
  std::memcpy(names.data(), image.bytes.data(), image.bytes.size());
  EXPECT_EQ(names, U"d0.imgd1.imgd2.img");

  // The group, and the metadata consolidated: exactly every metadata file.
  EXPECT_EQ(ReadJson(store + "/.zgroup"), Json({{"zarr_format", 2}}));
  EXPECT_EQ(ReadJson(store + "/.zattrs")["Conventions"], "CF-1.8");
  const Json consolidated = ReadJson(store + "/.zmetadata");
  EXPECT_EQ(consolidated["zarr_consolidated_format"], 1);
  const std::map<std::string, Json> files = MetadataFiles(store);
  EXPECT_EQ(files.size(), 2u + 2u * 7u);  // the group's two, and each of the 7 arrays' two
  EXPECT_EQ(consolidated["metadata"], Json(files));
}

TEST(ZarrStoreTest, PhysicalValuesAreShuffledFloatsWithNaNAsFillValue) {
  TempDir dir;
  CubeOptions options;
  options.values = PixelValues::kPhysical;
  WriteCube(ThreeDays(dir), dir / "cube.zarr", options);
  const ReadArray value = ReadBack(dir / "cube.zarr", "value");
  EXPECT_EQ(value.meta["dtype"], "<f4");
  EXPECT_EQ(value.meta["fill_value"], "NaN");
  EXPECT_EQ(value.meta["filters"], Json::parse(R"([{"elementsize": 4, "id": "shuffle"}])"));
  EXPECT_FALSE(ReadJson(dir / "cube.zarr/value/.zattrs").contains("_FillValue")) << "JSON has no NaN";
  const std::vector<float> floats = Values<float>(value);
  for (std::size_t t = 0; t < 3; ++t) {
    for (std::size_t i = 0; i < 130 * 260; i += 37) {
      const std::uint8_t stored = StoredByte(t, i);
      const float v = floats[t * 130 * 260 + i];
      if (stored == 0) {
        EXPECT_TRUE(std::isnan(v)) << i;
      } else {
        EXPECT_EQ(v, static_cast<float>(stored / 256.0 - 82 / 256.0)) << i;  // exact in both
      }
    }
  }
  for (const auto& padding : value.padding) {
    for (std::size_t k = 0; k < padding.size(); k += 4) {
      float f;
      std::memcpy(&f, padding.data() + k, 4);
      ASSERT_TRUE(std::isnan(f)) << "padded with the fill value";
    }
  }
  // Without compression there is no filter either.
  options.compression = Compression::kNone;
  WriteCube(ThreeDays(dir), dir / "plain.zarr", options);
  const ReadArray plain = ReadBack(dir / "plain.zarr", "value");
  EXPECT_TRUE(plain.meta["compressor"].is_null());
  EXPECT_TRUE(plain.meta["filters"].is_null());
  EXPECT_EQ(plain.bytes, value.bytes);
}

// Attributes as zarr-python writes them: numbers as Python's repr (the shortest that reads back, ".0" on a
// whole number, an exponent below 1e-4 and from 1e16), text in ASCII with JSON's escapes, a byte that begins
// no UTF-8 replaced by U+FFFD; one value a number, several a list.
TEST(ZarrStoreTest, AttributesAreWrittenAsZarrPythonWritesThem) {
  TempDir dir;
  OutputFiles files;
  const std::unique_ptr<StoreWriter> store = CreateZarrStore(dir / "a.zarr", files);
  const int n = store->DefineDimension("n", 2);
  const int v = store->DefineVariable("v", ValueType::kDouble, {n});
  const struct {
    double value;
    const char* text;
  } numbers[] = {
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {6378137, "6378137.0"},
      {298.257223563, "298.257223563"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-2.5e-7, "-2.5e-07"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
  };
  std::string expected = "{\n    \"_ARRAY_DIMENSIONS\": [\n        \"n\"\n    ],\n";
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    const std::string name = "a" + std::string(1, static_cast<char>('a' + i));
    store->PutDoubles(v, name, {numbers[i].value});
    expected += "    \"" + name + "\": " + numbers[i].text + ",\n";
  }
  store->PutDoubles(v, "list", {1, 2.5});
  expected += "    \"list\": [\n        1.0,\n        2.5\n    ],\n";
  store->PutUbytes(v, "bytes", {7});
  store->PutText(v, "text", "Temp\xc3\xa9rature \"1\"\\\n\t\x01\x7f\xff/");
  expected += "    \"text\": \"Temp\\u00e9rature \\\"1\\\"\\\\\\n\\t\\u0001\\u007f\\ufffd/\"\n}";
  expected.insert(expected.find("    \"list\""), "    \"bytes\": 7,\n");
  store->EndDefinitions();
  store->Write(v, {0}, {2}, std::vector<double>{1, 2}.data());
  store->Close();
  files.Commit();
  EXPECT_EQ(testing::ReadFileText(dir / "a.zarr/v/.zattrs"), expected);
  EXPECT_EQ(testing::ReadFileText(dir / "a.zarr/.zgroup"), "{\n    \"zarr_format\": 2\n}");
  EXPECT_EQ(testing::ReadFileText(dir / "a.zarr/.zattrs"), "{}");
}

// What the writers of the series' other cubes use: a first dimension that grows to the longest written
// (a cube's unlimited time), ushort and int variables, int attributes, strings written in parts; what the
// writer left of an array without a fill value holds NetCDF's default fill of its type, and an array with
// one leaves its chunks out for the fill value.
TEST(ZarrStoreTest, AFirstDimensionGrowsAndEveryTypeOfTheCubesIsHeld) {
  TempDir dir;
  const std::string path = dir / "grows.zarr";
  {
    OutputFiles files;
    const std::unique_ptr<StoreWriter> store = CreateZarrStore(path, files);
    const int time = store->DefineDimension("time", kUnlimitedLength), x = store->DefineDimension("x", 3);
    const int count = store->DefineVariable("count", ValueType::kUshort, {time, x});
    store->SetChunks(count, {2, 3});
    store->SetCompression(count, Compression::kDeflate, 1);
    const int number = store->DefineVariable("number", ValueType::kInt, {time});
    store->SetChunks(number, {2});
    store->PutInts(number, "_FillValue", {-1});
    store->PutInts(StoreWriter::kGlobal, "base_years", {1991, 2020});
    const int names = store->DefineVariable("names", ValueType::kString, {time});
    store->EndDefinitions();
    const std::vector<std::uint16_t> counts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 65000, 14, 15};
    store->Write(count, {0, 0}, {2, 3}, counts.data());
    store->Write(count, {2, 0}, {3, 3}, counts.data() + 6);  // times 2 to 4: a chunk and a half
    store->Write(number, {0}, {2}, std::vector<std::int32_t>{-7, 2147483647}.data());
    store->WriteStrings(names, {"a", "b"});
    store->WriteStrings(names, {"d\xc3\xa9"}, 3);
    store->Close();
    files.Commit();
  }
  const ReadArray count = ReadBack(path, "count");
  EXPECT_EQ(count.shape, (std::vector<std::size_t>{5, 3}));
  EXPECT_EQ(count.meta["dtype"], "<u2");
  EXPECT_EQ(count.meta["filters"], Json::parse(R"([{"elementsize": 2, "id": "shuffle"}])"));
  EXPECT_EQ(Values<std::uint16_t>(count),
            (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 65000, 14, 15}));
  ASSERT_EQ(count.padding.size(), 1u);  // time 5 of the third chunk: NC_FILL_USHORT
  EXPECT_EQ(count.padding[0], (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Json number = ReadJson(path + "/number/.zarray");
  EXPECT_EQ(number["dtype"], "<i4");
  EXPECT_EQ(number["shape"], Json({5}));
  EXPECT_EQ(number["fill_value"], -1);
  EXPECT_FALSE(fs::exists(path + "/number/1")) << "left out for the fill value";
  EXPECT_EQ(ReadJson(path + "/.zattrs")["base_years"], Json({1991, 2020}));
  const std::unique_ptr<CubeSource> source = OpenCubeSource(path);
  std::vector<double> numbers(5);
  source->Read(source->Variable("number"), {0}, {5}, numbers.data());
  EXPECT_EQ(numbers, (std::vector<double>{-7, 2147483647, -1, -1, -1}));
  EXPECT_EQ(source->TypeOf(source->Variable("count")), ValueType::kUshort);
  EXPECT_EQ(source->ReadStrings(source->Variable("names")),
            (std::vector<std::string>{"a", "b", "", "d\xc3\xa9", ""}));
  EXPECT_EQ(ReadJson(path + "/names/.zarray")["dtype"], "<U2");
}

// What the store refuses, and then leaves nothing: an output name held by what is no store, a write that is
// not of whole chunks or beyond the variable, values of another type, a chunk written twice, a variable's
// name that is no folder's name, a fill value its type does not hold, growing along another dimension than
// the first, zstd.
TEST(ZarrStoreTest, WhatTheStoreCannotHoldIsRefused) {
  TempDir dir;
  testing::WriteFileText(dir / "file.zarr", "a file");
  fs::create_directories(dir / "folder.zarr");
  testing::WriteFileText(dir / "folder.zarr/notes.txt", "a note");
  const struct {
    const char* path;
    std::string message;
  } in_the_way[] = {
      {"file.zarr", "Cannot create file " + dir / "file.zarr: a file that is not a Zarr store is in the way"},
      {"folder.zarr",
       "Cannot create file " + dir / "folder.zarr: a folder that holds no Zarr store is in the way"},
  };
  for (const auto& c : in_the_way) {
    SCOPED_TRACE(c.path);
    try {
      OutputFiles files;
      CreateZarrStore(dir / c.path, files);
      ADD_FAILURE() << "created";
    } catch (const CreateFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"file.zarr", "folder.zarr"}));

  const std::string out = dir / "s.zarr";
  const auto refused = [&](const std::function<void(StoreWriter&, int)>& act, const std::string& message) {
    SCOPED_TRACE(message);
    {
      OutputFiles files;
      const std::unique_ptr<StoreWriter> store = CreateZarrStore(out, files);
      const int t = store->DefineDimension("t", 5), y = store->DefineDimension("y", 300);
      const int v = store->DefineVariable("v", ValueType::kUbyte, {t, y});
      store->SetChunks(v, {1, 128});
      try {
        act(*store, v);
        ADD_FAILURE() << "done";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), message);
      }
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"file.zarr", "folder.zarr"})) << "nothing left";
  };
  const std::vector<std::uint8_t> bytes(5 * 300);
  refused(
      [&](StoreWriter& s, int v) {
        s.EndDefinitions();
        s.Write(v, {0, 0}, {1, 100}, bytes.data());
      },
      out + ": values of variable v that are not whole chunks");
  refused(
      [&](StoreWriter& s, int v) {
        s.EndDefinitions();
        s.Write(v, {0, 128}, {1, 128}, bytes.data());  // a whole chunk
        s.Write(v, {4, 256}, {1, 45}, bytes.data());
      },
      out + ": values beyond variable v");
  refused(
      [&](StoreWriter& s, int v) {
        s.EndDefinitions();
        s.Write(v, {0, 0}, {1, 128}, std::vector<float>(128).data());
      },
      out + ": values of another type than variable v");
  refused(
      [&](StoreWriter& s, int v) {
        s.EndDefinitions();
        s.Write(v, {0, 0}, {1, 128}, bytes.data());
        s.Write(v, {0, 0}, {1, 128}, bytes.data());
      },
      out + ": a chunk of variable v written twice");
  refused([](StoreWriter& s, int) { s.DefineVariable("../v", ValueType::kUbyte, {}); },
          out + ": a variable's name that is no name of a folder: ../v");
  refused([](StoreWriter& s, int v) { s.PutDoubles(v, "_FillValue", {256}); },
          out + ": a _FillValue that variable v's type does not hold");
  refused(
      [](StoreWriter& s, int) {
        s.DefineVariable("w", ValueType::kUbyte,
                         {s.DefineDimension("u", 5), s.DefineDimension("g", kUnlimitedLength)});
      },
      out + ": variable w grows along another dimension than its first");
  refused([](StoreWriter& s, int v) { s.SetCompression(v, Compression::kZstd, 3); },
          "a Zarr store is compressed with deflate (zlib) or not at all, not with zstd");
}

// A store read back as a cube, from .zmetadata or without it from the metadata files; what is not a store
// Quorvel reads (another codec, type or order, a broken file, an array's name that is no folder's) fails
// naming the store and what is wrong, and a chunk that is not there holds the fill value.
TEST(ZarrStoreTest, AStoreIsReadBackAndWhatQuorvelCannotReadFailsNamingIt) {
  TempDir dir;
  const std::vector<DatedImage> images = ThreeDays(dir);
  const std::string store = dir / "cube.zarr";
  WriteCube(images, store, {});
  const Json consolidated = ReadJson(store + "/.zmetadata");
  const CubeBlock date{1, 1, 0, 130, 0, 260};
  std::vector<std::uint8_t> bytes(date.size());
  CubeReader(store).Read(date, std::span(bytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], StoredByte(1, i)) << i;

  // Without .zmetadata: the same from the metadata files.
  fs::remove(store + "/.zmetadata");
  {
    const CubeReader cube(store);
    EXPECT_EQ(cube.dates(), 3u);
    EXPECT_EQ(cube.images(), (std::vector<std::string>{"d0.img", "d1.img", "d2.img"}));
    std::vector<std::uint8_t> again(date.size());
    cube.Read(date, std::span(again));
    EXPECT_EQ(again, bytes);
  }
  // A chunk that is not there: the fill value (the missing byte, 0).
  fs::remove(store + "/value/1.0.1");
  {
    std::vector<std::uint8_t> filled(date.size());
    CubeReader(store).Read(date, std::span(filled));
    for (std::size_t r = 0; r < 128; ++r) {
      for (std::size_t c = 128; c < 256; ++c) ASSERT_EQ(filled[r * 260 + c], 0) << r << ", " << c;
    }
    EXPECT_EQ(filled[128 * 260 + 130], bytes[128 * 260 + 130]);
  }

  const auto with = [&](const std::function<void(Json&)>& change) {
    Json changed = consolidated;
    change(changed["metadata"]);
    testing::WriteFileText(store + "/.zmetadata", changed.dump());
  };
  const std::string open = "Cannot open " + store + " as a Zarr store: ";
  const struct {
    const char* what;
    std::function<void()> damage;
    bool on_read;         // fails when the pixels are read, not when the store is opened
    std::string message;  // "@" stands for the store
  } cases[] = {
      {"a .zmetadata that is no JSON",
       [&] { testing::WriteFileText(store + "/.zmetadata", "{\"metadata\": "); }, false,
       open + store + "/.zmetadata is not JSON"},
      {"no group", [&] { with([](Json& m) { m.erase(".zgroup"); }); }, false,
       open + "no group of Zarr's format 2"},
      {"big-endian floats", [&] { with([](Json& m) { m["x/.zarray"]["dtype"] = ">f8"; }); }, false,
       open + "array x: values of the type \">f8\", which Quorvel does not read"},
      {"Blosc", [&] { with([](Json& m) {
                        m["value/.zarray"]["compressor"] = {{"id", "blosc"}};
                      }); }, false,
       open + "array value: a compressor other than zlib, which Quorvel does not read: {\"id\":\"blosc\"}"},
      {"Fortran's order", [&] { with([](Json& m) { m["value/.zarray"]["order"] = "F"; }); }, false,
       open + "array value: not in C order"},
      {"chunks of 16 GiB", [&] { with([](Json& m) {
                                   m["value/.zarray"]["chunks"] = {1, 131072, 131072};
                                 }); },
       false, open + "array value: chunks of more than 1 GiB"},
      {"a fill value that is no byte", [&] { with([](Json& m) { m["value/.zarray"]["fill_value"] = 300; }); },
       false, open + "array value: a fill value that its type does not hold"},
      {"more columns than an image has",
       [&] { with([](Json& m) {
               m["value/.zarray"]["shape"] = {3, 130, std::uint64_t{1} << 35};
             }); }, false,
       store + ": a grid of 130 x 34359738368 pixels, more than an image can have (32767 a side)"},
      {"an array's name out of the store", [&] { with([](Json& m) { m["../x/.zarray"] = m["x/.zarray"]; }); },
       false, open + "an array of a name that is no folder's: ../x"},
      {"a chunk cut short",
       [&] {
         testing::WriteFileText(store + "/.zmetadata", consolidated.dump());
         std::vector<std::uint8_t> chunk = testing::ReadFileBytes(store + "/value/1.0.0");
         chunk.resize(chunk.size() / 2);
         testing::WriteFileBytes(store + "/value/1.0.0", chunk);
       },
       true, store + "/value/1.0.0: zlib: data error"},
      {"a chunk of another size, uncompressed",
       [&] {
         with([](Json& m) { m["value/.zarray"]["compressor"] = nullptr; });
         testing::WriteFileText(store + "/value/1.0.0", "sixteen bytes...");
       },
       true, store + "/value/1.0.0: a chunk of 16 bytes, not 16384"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    try {
      const CubeReader cube(store);
      EXPECT_TRUE(c.on_read) << "opened";
      cube.Read(date, std::span(bytes));
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }

  // Doubles are read as the floats of physical values where single precision holds them.
  with([](Json& m) {
    m["value/.zarray"]["dtype"] = "<f8";
    m["value/.zarray"]["compressor"] = nullptr;
    m["value/.zarray"]["fill_value"] = nullptr;
  });
  std::vector<double> doubles(128 * 128, 0.25);
  const auto write_chunk = [&] {
    testing::WriteFileBytes(store + "/value/1.0.0",
                            std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(doubles.data()),
                                                      reinterpret_cast<const std::uint8_t*>(doubles.data()) +
                                                          doubles.size() * sizeof(double)));
  };
  write_chunk();
  const CubeReader doubled(store);
  std::vector<float> one(1);
  doubled.Read({1, 1, 0, 1, 0, 1}, std::span(one));
  EXPECT_EQ(one[0], 0.25f);
  doubles[0] = 1e300;
  write_chunk();
  try {
    doubled.Read({1, 1, 0, 1, 0, 1}, std::span(one));
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), store + ": variable value holds a value beyond single precision");
  }
}

// An interruption at every check of the writer in turn: the earlier store stays as it was, with its own
// files, and no temporary folder is left; the store that is finally written replaces it whole.
TEST(ZarrStoreTest, AnInterruptionAtAnyCheckLeavesTheEarlierStoreAsItWas) {
  TempDir dir;
  std::vector<DatedImage> images;
  for (int d = 0; d < 4; ++d) {
    const std::string path = dir / ("i" + std::to_string(d) + ".img");
    TestImage::Geographic(130, 3, 10, 30, 0.5L).WriteTo(path);
    images.push_back({path, Day(d)});
  }
  fs::create_directories(dir / "cube.zarr/value");
  testing::WriteFileText(dir / "cube.zarr/.zgroup", "{\"zarr_format\": 2}");
  testing::WriteFileText(dir / "cube.zarr/value/0.0.0", "an earlier chunk");
  testing::WriteFileText(dir / "cube.zarr/earlier.txt", "of the earlier store");
  const std::vector<std::string> before = dir.Entries();
  int interrupt_at = 1;
  for (;; ++interrupt_at) {
    SCOPED_TRACE("interrupted at check " + std::to_string(interrupt_at));
    int checks = 0;
    CubeOptions options;
    options.check_interrupted = [&] {
      if (++checks == interrupt_at) throw Error("interrupted");
    };
    try {
      WriteCube(images, dir / "cube.zarr", options);
      break;
    } catch (const Error& e) {
      ASSERT_EQ(std::string(e.what()), "interrupted");
    }
    EXPECT_EQ(dir.Entries(), before);
    EXPECT_EQ(testing::ReadFileText(dir / "cube.zarr/value/0.0.0"), "an earlier chunk");
    EXPECT_EQ(testing::ReadFileText(dir / "cube.zarr/earlier.txt"), "of the earlier store");
  }
  EXPECT_GT(interrupt_at, 8) << "a check between the images and between the bands";
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_FALSE(fs::exists(dir / "cube.zarr/earlier.txt")) << "replaced whole";
  EXPECT_EQ(ReadBack(dir / "cube.zarr", "value").shape, (std::vector<std::size_t>{4, 130, 3}));
  // A name given with a separator at its end is the same store; an empty folder of that name is replaced.
  fs::create_directories(dir / "empty.zarr");
  WriteCube(images, dir / "empty.zarr/", {});
  EXPECT_TRUE(fs::exists(dir / "empty.zarr/.zmetadata"));
}

}  // namespace
}  // namespace quorvel
