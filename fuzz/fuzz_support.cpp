#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "convert/IdaImg.h"
#include "convert/georeference.h"
#include "image/image_header.h"
#include "platform/message_box.h"
#include "tests/support/image_writer.h"

namespace quorvel::fuzz {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

Workspace::Workspace() {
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

Workspace::~Workspace() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::size_t Workspace::Entries() const {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path_)) ++n;
  return n;
}

void Workspace::ClearOutputs() const {
  std::vector<fs::path> outputs;
  for (const auto& entry : fs::directory_iterator(path_)) {
    if (entry.path().filename() != "in.img") outputs.push_back(entry.path());
  }
  std::error_code ignored;
  for (const fs::path& path : outputs) fs::remove_all(path, ignored);
}

void SetUpProcess() {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  // The component's error boxes ("No valid image attached") would go to standard error on every run.
  SetErrorBoxHook([](const std::string&) {});
  TheWorkspace();
}

const Workspace& TheWorkspace() {
  static const Workspace workspace;
  return workspace;
}

CrsCache& TheCrsCache() {
  static CrsCache cache;
  return cache;
}

std::string WriteInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  dir.ClearOutputs();
  const std::string input = dir / "in.img";
  std::ofstream out(input, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  FUZZ_CHECK(out.good());
  return input;
}

std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path) {
  if (!std::ifstream(path, std::ios::binary)) return std::nullopt;
  return testing::ReadFileBytes(path);
}

std::vector<OutputForm> FormsOf(FormKind kind) {
  std::vector<OutputForm> forms;
  for (OutputForm& form : OutputForms()) {
    if (form.kind == kind) forms.push_back(std::move(form));
  }
  return forms;
}

std::uint8_t ExpectedPixel(const TIdaImg& image, const std::uint8_t* data, std::size_t index) {
  const std::uint8_t b = data[kHeaderSize + index];
  return (b < image.LowestValid() || b > image.HighestValid()) ? image.MissingValue() : b;
}

void CheckLegacyHeader(const std::string& text, const TIdaImg& image) {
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

void CheckFormula(const std::string& formula, const std::string& layer) {
  const std::string opening = "([" + layer + "] * ";
  const std::size_t plus = formula.find(") + ");
  FUZZ_CHECK(formula.starts_with(opening) && plus != std::string::npos);
  FUZZ_CHECK(IsFormulaNumber(std::string_view(formula).substr(opening.size(), plus - opening.size())));
  FUZZ_CHECK(IsFormulaNumber(std::string_view(formula).substr(plus + 4)));
}

}  // namespace quorvel::fuzz
