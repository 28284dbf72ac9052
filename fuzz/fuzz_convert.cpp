// Fuzz target: arbitrary bytes as an image file, run through the header load, the component's load and the
// whole conversion, in a private temporary folder. Errors with the system's messages are the expected way
// for a hostile file to end; anything else (a crash, a sanitizer report, another exception, a hang) is a
// finding. After every run the target also checks what the conversion left on disk:
// - the input file is unchanged;
// - an invalid image leaves no output file;
// - the raster holds, for each pixel it has, the input's byte with out-of-range values replaced, and after
//   a successful conversion it has every pixel;
// - a header is complete and its numbers well formed, and so is the formula;
// - the quick-look picture of a valid image is a PNG when it is drawn, and absent when drawing it fails;
// - the standard form, the standard form of physical values and the GeoTIFF form (stored bytes and physical
//   values) write the same pixels when they succeed, and nothing at all when they fail; a GeoTIFF is laid
//   out as a Cloud Optimized GeoTIFF.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/IdaImg.h"
#include "convert/convert_to_bil.h"
#include "convert/georeference.h"
#include "convert/geotiff_output.h"
#include "convert/physical_values.h"
#include "convert/standard_bil.h"
#include "image/image_header.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "preview/preview.h"
#include "support/cog_layout.h"

namespace {

namespace fs = std::filesystem;

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// The private folder of this fuzzing process, removed when it exits normally: under TMPDIR when it is set,
// otherwise in memory (/dev/shm) where there is such a folder, as every run writes three files.
class Workspace {
 public:
  Workspace() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base = tmpdir && *tmpdir ? tmpdir : fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/quorvel-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
      std::perror("quorvel-fuzz: cannot make a temporary folder");
      std::abort();
    }
    path_ = buffer.data();
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const Workspace& TheWorkspace() {
  static const Workspace workspace;
  return workspace;
}

std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  FUZZ_CHECK(out.good());
}

// What the raster must hold at `index`: the input's pixel byte, or the missing value when out of range.
std::uint8_t ExpectedPixel(const quorvel::TIdaImg& image, const std::uint8_t* data, std::size_t index) {
  const std::uint8_t b = data[quorvel::kHeaderSize + index];
  return (b < image.LowestValid() || b > image.HighestValid()) ? image.MissingValue() : b;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "d", "d.ddd" or, for the formula, a scientific "d.dddE-dd": a first digit that is not 0 unless it stands
// alone, no trailing zeros after the decimal point when `trimmed`.
bool IsScientific(std::string_view text, bool trimmed) {
  const std::size_t e = text.find('E');
  if (e == std::string_view::npos) return false;
  std::string_view mantissa = text.substr(0, e), exponent = text.substr(e + 1);
  if (!exponent.empty() && exponent[0] == '-') exponent.remove_prefix(1);
  if (!AllDigits(exponent) || (exponent.size() > 1 && exponent[0] == '0')) return false;
  if (mantissa.empty() || mantissa[0] < '1' || mantissa[0] > '9') return false;
  if (mantissa.size() == 1) return true;
  const std::string_view fraction = mantissa.substr(2);
  return mantissa[1] == '.' && AllDigits(fraction) && !(trimmed && fraction.back() == '0');
}

// A map value of the header: fixed point with exactly four decimals, at most ten significant digits (zeros
// after them) and no sign on zero, or, beyond ten integer digits, scientific notation.
bool IsMapValue(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (IsScientific(text, true)) return true;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return false;
  const std::string_view integer = text.substr(0, point), fraction = text.substr(point + 1);
  if (!AllDigits(integer) || (integer.size() > 1 && integer[0] == '0') || integer.size() > 10) return false;
  if (!AllDigits(fraction) || fraction.size() != 4 || (negative && text == "0.0000")) return false;
  int significant = 0;
  for (char c : std::string(integer) + std::string(fraction)) {
    if (significant > 0 || c != '0') ++significant;
    if (significant > 10 && c != '0') return false;
  }
  return true;
}

// A number of the formula: "0", or plain digits with no trailing zeros after the point, or scientific.
bool IsFormulaNumber(std::string_view text) {
  if (text == "0") return true;
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (IsScientific(text, true)) return true;
  const std::size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  if (!AllDigits(integer) || (integer.size() > 1 && integer[0] == '0')) return false;
  if (point == std::string_view::npos) return integer != "0";
  const std::string_view fraction = text.substr(point + 1);
  return AllDigits(fraction) && fraction.back() != '0';
}

// The header is 14 lines, each ending in CR LF, with the image's size and four well-formed map values.
void CheckHeader(const std::string& text, const quorvel::TIdaImg& image) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  FUZZ_CHECK(start == text.size() && lines.size() == 14);
  FUZZ_CHECK(lines[2] == "NROWS         " + std::to_string(image.Rows()));
  FUZZ_CHECK(lines[3] == "NCOLS         " + std::to_string(image.Cols()));
  for (std::size_t i = 10; i < 14; ++i) FUZZ_CHECK(IsMapValue(std::string_view(lines[i]).substr(14)));
}

void CheckFormula(const std::string& formula) {
  const std::string opening = "([out.bil] * ";
  const std::size_t plus = formula.find(") + ");
  FUZZ_CHECK(formula.starts_with(opening) && plus != std::string::npos);
  FUZZ_CHECK(IsFormulaNumber(std::string_view(formula).substr(opening.size(), plus - opening.size())));
  FUZZ_CHECK(IsFormulaNumber(std::string_view(formula).substr(plus + 4)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // A Lambert azimuthal point outside its disc writes a line to standard output: keep the fuzzer's log clean.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  // The component's error boxes ("No valid image attached") would go to standard error on every run.
  quorvel::SetErrorBoxHook([](const std::string&) {});
  TheWorkspace();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  const std::string input = dir / "in.img";
  const std::string output = dir / "out.bil";
  const std::string header_path = dir / "out.hdr";
  const std::string picture_path = dir / "out.png";
  std::error_code ignored;
  fs::remove(output, ignored);
  fs::remove(header_path, ignored);
  fs::remove(picture_path, ignored);
  WriteAll(input, data, size);

  // The header load alone: from the file, and from the same bytes in memory.
  std::optional<quorvel::HeaderLoad> loaded;
  try {
    loaded = quorvel::LoadImageHeader(input);
  } catch (const quorvel::Error&) {
  }
  FUZZ_CHECK(loaded.has_value());  // the file exists and is readable: no file error
  FUZZ_CHECK(loaded->valid == quorvel::ParseImageHeader(data, size).valid);

  // The whole conversion, which starts with the component's load.
  quorvel::TIdaImg image(nullptr);
  std::optional<std::string> formula;
  bool failed = false;
  try {
    formula = quorvel::ConvertToBil(input, output, image);
  } catch (const quorvel::Error&) {
    failed = true;
  }
  FUZZ_CHECK(!image.IsOpen());
  FUZZ_CHECK(ReadAll(input) == std::vector<std::uint8_t>(data, data + size));

  const std::optional<std::vector<std::uint8_t>> raster = ReadAll(output);
  if (!failed && !formula) {  // not a valid image: nothing written
    FUZZ_CHECK(!loaded->valid);
    FUZZ_CHECK(!raster && !fs::exists(header_path));
    return 0;
  }
  FUZZ_CHECK(loaded->valid);
  if (raster) {
    const std::size_t pixels_in_file = size > quorvel::kHeaderSize ? size - quorvel::kHeaderSize : 0;
    FUZZ_CHECK(raster->size() <= pixels_in_file);
    for (std::size_t i = 0; i < raster->size(); ++i) {
      FUZZ_CHECK((*raster)[i] == ExpectedPixel(image, data, i));
    }
  }
  if (const auto header = ReadAll(header_path))
    CheckHeader(std::string(header->begin(), header->end()), image);
  if (formula) {
    FUZZ_CHECK(raster.has_value());
    const std::int64_t total = std::int64_t{image.Rows()} * image.Cols();
    FUZZ_CHECK(static_cast<std::int64_t>(raster->size()) == (total > 0 ? total : 0));
    FUZZ_CHECK(fs::exists(header_path));
    CheckFormula(*formula);
  }

  // The standard form: the same raster when it succeeds, and nothing at all in the folder when it fails.
  const std::string std_output = dir / "std.bil";
  std::optional<std::string> std_formula;
  bool std_failed = false;
  try {
    std_formula = quorvel::ConvertToStandardBil(input, std_output, image);
  } catch (const quorvel::Error&) {
    std_failed = true;
  }
  FUZZ_CHECK(!image.IsOpen());
  const std::optional<std::vector<std::uint8_t>> std_raster = ReadAll(std_output);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  if (std_failed || !std_formula) {
    FUZZ_CHECK(!std_raster && !fs::exists(dir / "std.hdr") && !fs::exists(dir / "std.prj"));
  } else {
    FUZZ_CHECK(loaded->valid);
    FUZZ_CHECK(std_raster.has_value() && fs::exists(dir / "std.hdr"));
    const std::int64_t total = std::int64_t{image.Rows()} * image.Cols();
    FUZZ_CHECK(static_cast<std::int64_t>(std_raster->size()) == total);
    if (formula) FUZZ_CHECK(std_raster == raster);
    const std::string std_header = quorvel::StandardBilHeaderText(
        image.Rows(), image.Cols(),
        quorvel::StandardNodata(image.LowestValid(), image.HighestValid(), image.MissingValue()),
        quorvel::GeoreferenceOf(image.Header()).transform);
    FUZZ_CHECK(ReadAll(dir / "std.hdr") == std::vector<std::uint8_t>(std_header.begin(), std_header.end()));
    CheckFormula(std::string(*std_formula).replace(2, 3, "out"));
  }
  // No temporary file is ever left: the input, the legacy pair, the standard files.
  FUZZ_CHECK(entries <= 3 + (std_formula ? 3u : 0u));
  for (const char* name : {"std.bil", "std.hdr", "std.prj"}) fs::remove(dir / name, ignored);

  // The picture, small so that every run stays quick; the component loads the image again.
  bool drawn = false;
  try {
    drawn = quorvel::WritePreview(input, picture_path, image, quorvel::kSmallestPreviewSize);
  } catch (const quorvel::Error&) {
  }
  FUZZ_CHECK(!image.IsOpen());
  FUZZ_CHECK(ReadAll(input) == std::vector<std::uint8_t>(data, data + size));
  const std::optional<std::vector<std::uint8_t>> picture = ReadAll(picture_path);
  FUZZ_CHECK(drawn == picture.has_value());
  if (picture) {
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    FUZZ_CHECK(picture->size() > signature.size() &&
               std::equal(signature.begin(), signature.end(), picture->begin()));
  }

  // Physical values: the float of each byte the standard form wrote, or nothing at all.
  std::optional<std::string> physical_formula;
  try {
    physical_formula = quorvel::ConvertToStandardBil(input, dir / "phys.bil", image, {}, nullptr,
                                                     quorvel::PixelValues::kPhysical);
  } catch (const quorvel::Error&) {
  }
  FUZZ_CHECK(!image.IsOpen());
  const std::optional<std::vector<std::uint8_t>> floats = ReadAll(dir / "phys.bil");
  if (!physical_formula) {
    FUZZ_CHECK(!floats && !fs::exists(dir / "phys.hdr") && !fs::exists(dir / "phys.prj"));
  } else {
    FUZZ_CHECK(std_formula && floats && fs::exists(dir / "phys.hdr"));
    FUZZ_CHECK(floats->size() == 4 * std_raster->size());
    const std::array<float, 256> table = quorvel::PhysicalValueTable(image, quorvel::kLowestFloat);
    for (std::size_t i = 0; i < std_raster->size(); ++i) {
      FUZZ_CHECK(std::memcmp(floats->data() + 4 * i, &table[(*std_raster)[i]], 4) == 0);
    }
  }
  for (const char* name : {"phys.bil", "phys.hdr", "phys.prj"}) fs::remove(dir / name, ignored);

  // The GeoTIFF, of stored bytes and of physical values: whole and in its layout, or nothing at all.
  const auto count_files = [&dir] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++n;
    return n;
  };
  const std::size_t baseline = count_files();
  for (const auto values : {quorvel::PixelValues::kStored, quorvel::PixelValues::kPhysical}) {
    std::optional<std::string> tif_formula;
    try {
      tif_formula =
          quorvel::ConvertToGeoTiff(input, dir / "out.tif", image, {values, quorvel::Compression::kDeflate});
    } catch (const quorvel::Error&) {
    }
    FUZZ_CHECK(!image.IsOpen());
    if (!tif_formula) {
      FUZZ_CHECK(count_files() == baseline && !fs::exists(dir / "out.tif"));
    } else {
      FUZZ_CHECK(std_formula.has_value() && count_files() == baseline + 1);
      FUZZ_CHECK(quorvel::testing::CogLayoutFault(dir / "out.tif").empty());
      fs::remove(dir / "out.tif", ignored);
    }
  }
  return 0;
}
