#include "tests/support/readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

#include "tests/support/program_run.h"

namespace quorvel::testing {

namespace {

bool ReadersRequired() {
  const char* value = std::getenv("QUORVEL_REQUIRE_READERS");
  return value != nullptr && std::string_view(value) == "1";
}

// Of what a failed check printed, the first line that names an error (node and python print their stacks
// around it), else the last line.
std::string ErrorLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (line.find("Error") != std::string::npos) return line;
    if (!line.empty()) last = line;
  }
  return last;
}

// FAIL() and GTEST_SKIP() return from the function that calls them: this one.
void Record(const std::string& why) {
  if (ReadersRequired()) FAIL() << why << " (QUORVEL_REQUIRE_READERS=1 makes a missing reader fail)";
  GTEST_SKIP() << why << "; set QUORVEL_REQUIRE_READERS=1 to fail instead";
}

}  // namespace

bool ReaderMissing(const Reader& reader) {
  std::string why;
  if (reader.program.empty()) {
    why = "no program to run it was found when the build was configured";
  } else {
    const ProgramRun run = RunProgram(reader.program, reader.check);
    if (run.status == 0) return false;
    why = reader.program + " cannot load it";
    const std::string said = ErrorLine(run.err);
    if (!said.empty()) why += " (" + said + ")";
  }
  Record(reader.name + " is not installed: " + why + ". " + reader.install);
  return true;
}

Reader StacValidator() {
  const std::string path = StacValidatorPath();
  return {
      "the STAC validator (" + path + " with python3-jsonschema)",
      "/usr/bin/python3",
      {"-c", "import jsonschema, sys; open(sys.argv[1])", path},
      "Install Debian's python3-jsonschema (tools/debian-packages-test); the validator and the schemas are "
      "kept beside the project in ../shared/stac, or configure with -DQUORVEL_STAC_VALIDATOR=PATH"};
}

std::string StacValidatorPath() {
  return QUORVEL_STAC_VALIDATOR;
}

}  // namespace quorvel::testing
