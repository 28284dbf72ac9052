// The independent readers the tests read Quorvel's outputs back with: programs that share no code with
// Quorvel and that building it does not need (geotiff.js under node, xarray with netCDF4 and pyproj under
// Debian's python3). A test that needs one asks for it first. When it is missing the test is skipped with a
// message that says how to install it; where QUORVEL_REQUIRE_READERS=1 (CI) it fails instead, so that a
// reader gone missing is never taken for a pass.
#pragma once

#include <string>
#include <vector>

namespace quorvel::testing {

struct Reader {
  std::string name;                // what the message calls it: "geotiff.js"
  std::string program;             // the program that runs it; empty when none was found at configure time
  std::vector<std::string> check;  // arguments with which `program` loads the reader and exits with 0
  std::string install;             // how to install it
};

// True when `reader` is missing, after recording that on the running test: a skip, or a failure under
// QUORVEL_REQUIRE_READERS=1. The test then returns at once:
//   if (testing::ReaderMissing(GeoTiffJs())) return;
bool ReaderMissing(const Reader& reader);

// The validator of STAC files against the published schemas of STAC 1.0.0 and its projection and raster
// extensions, kept outside the project (CMake's QUORVEL_STAC_VALIDATOR, by default
// ../shared/stac/validate.py beside the project) and run by Debian's Python with python3-jsonschema.
Reader StacValidator();
// Its path, for the arguments: /usr/bin/python3 StacValidatorPath() [--recursive] FILE...
std::string StacValidatorPath();

}  // namespace quorvel::testing
