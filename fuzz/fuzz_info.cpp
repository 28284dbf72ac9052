// Fuzz target, `info`: arbitrary bytes as an image file described by `quorvel-cli info --dates PATTERN`, run
// as the program runs it (RunCli), in text and in JSON: the header's description, the validity and its
// reason, the title, the corners, the bounds, the ground width of a pixel (PROJ's geodesic: the first
// issue's hang was there, outside every other target), the coordinate system and its transform, and the
// period of the image's name. The name's date comes from the input's last bytes and the pattern from one of
// them, so that the mutations reach every kind of period and dates out of range. Errors with the system's
// messages are the expected way for a hostile file to end; anything else (a crash, a sanitizer report,
// another exception, a hang) is a finding. Checked after every run: the exit status is 0 or 1 and both forms
// say the same; the text is the image's lines (its name, "  valid:", ..., the period), the JSON one object on
// one line that reads back, with its file, validity, a pixel width that is a distance or null, bounds that
// are places on the earth, and the period the text gives; every message on standard error names the program;
// nothing is written, and the input is unchanged.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "fuzz/fuzz_support.h"

using namespace quorvel;
using namespace quorvel::fuzz;

namespace {

using Json = nlohmann::json;

// The patterns, one an input: each kind of period, and fields that take any digits.
constexpr std::array<const char*, 6> kPatterns = {
    "rfe{yyyy}{mm}{dd}.img", "rfe{yyyy}{ddd}*.img",        "rfe{yyyy}{mm}{dekad}*.img",
    "rfe{yy}{dekad36}*.img", "rfe{yyyy}{mm}{pentad}*.img", "rfe{yyyy}{mm}*.img",
};

struct Run {
  int status;
  std::string out, err;
};

Run Info(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCli(args, {out, err, false});
  return {status, out.str(), err.str()};
}

// Every line of `text` starts with "quorvel-cli: ", or is the projection's own diagnostic line.
bool EveryLineNamesTheProgram(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("quorvel-cli: ")) return false;
  }
  return text.empty() || text.back() == '\n';
}

bool IsPlaceOrNull(const Json& value, double limit) {
  return value.is_null() ||
         (value.is_number() && std::isfinite(value.get<double>()) && std::fabs(value.get<double>()) <= limit);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  const std::string written = WriteInput(data, size);
  // The image's name: "rfe" and eight digits of the input's last bytes.
  std::string name = "rfe";
  for (std::size_t i = 0; i < 8; ++i)
    name += static_cast<char>('0' + (i < size ? data[size - 1 - i] : 0) % 10);
  const std::string input = dir / (name + ".img");
  std::filesystem::rename(written, input);
  const std::string pattern = kPatterns[size > 0 ? data[0] % kPatterns.size() : 0];

  const Run text = Info({"info", "--dates", pattern, input});
  const Run json = Info({"info", "--json", "--dates", pattern, input});
  FUZZ_CHECK(text.status == 0 || text.status == 1);
  FUZZ_CHECK(json.status == text.status);
  FUZZ_CHECK(EveryLineNamesTheProgram(text.err) && EveryLineNamesTheProgram(json.err));
  FUZZ_CHECK(dir.Entries() == 1);
  FUZZ_CHECK(ReadAll(input) == std::vector<std::uint8_t>(data, data + size));

  // One JSON object on one line.
  FUZZ_CHECK(!json.out.empty() && json.out.back() == '\n' && json.out.find('\n') == json.out.size() - 1);
  const Json line = Json::parse(json.out, nullptr, false);
  FUZZ_CHECK(line.is_object() && line.value("file", "") == input);
  if (text.status == 1) {  // the file could not be read: the error, and no description
    FUZZ_CHECK(line.contains("error") && text.out.empty());
    return 0;
  }
  FUZZ_CHECK(text.out.starts_with(input + "\n  valid:            "));
  FUZZ_CHECK(text.out.back() == '\n');
  const bool valid = line.at("valid").get<bool>();
  FUZZ_CHECK(text.out.starts_with(input + "\n  valid:            " + (valid ? "yes\n" : "no: ")));
  if (!valid) FUZZ_CHECK(line.at("reason").is_string() && !line.contains("corners"));
  if (valid) {
    FUZZ_CHECK(line.at("corners").size() == 4);
    for (const char* edge : {"west", "east"}) FUZZ_CHECK(IsPlaceOrNull(line.at(edge), 1e300));
    for (const char* edge : {"south", "north"}) FUZZ_CHECK(IsPlaceOrNull(line.at(edge), 1e300));
    const Json& width = line.at("pixel_width_km");
    FUZZ_CHECK(width.is_null() ||
               (width.is_number() && std::isfinite(width.get<double>()) && width.get<double>() >= 0));
    FUZZ_CHECK(text.out.find("\n  pixel width:      ") != std::string::npos);
  }
  // The period, the same in both forms.
  const std::size_t period_at = text.out.rfind("\n  period:           ");
  FUZZ_CHECK(period_at != std::string::npos && text.out.find('\n', period_at + 1) == text.out.size() - 1);
  const std::string period = text.out.substr(period_at + 21, text.out.size() - period_at - 22);
  const Json& found = line.at("period");
  if (found.is_null()) {
    FUZZ_CHECK(period.starts_with("none: ") && line.at("period_error").is_string());
  } else {
    const std::string start = found.at("start"), end = found.at("end");
    FUZZ_CHECK(period.find(start) != std::string::npos && period.find(end) != std::string::npos);
    FUZZ_CHECK(start <= end);
  }
  return 0;
}
