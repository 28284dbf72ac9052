// The hostile cubes, listed once: files that a command reading a cube (series, climatology, anomaly, stack
// --append) must refuse cleanly, naming them. The bad-input table runs each through the real program; the
// fuzzer of the cube reader starts from them and from a few whole cubes.
#pragma once

#include <string>
#include <vector>

namespace quorvel::testing {

struct HostileCube {
  std::string name;    // the file is NAME.nc
  std::string what;    // what is wrong with it
  std::string reason;  // what is said of it: the message after the file's path
};

// Writes every hostile cube into `folder` and returns the list.
std::vector<HostileCube> WriteHostileCubes(const std::string& folder);

// A whole cube of three dekads (the dekads of January 2024) of a 3 x 4 geographic grid of kind 1, its data
// variable named `value`, as stack writes it; with `physical`, of physical values.
void WriteSmallCube(const std::string& path, bool physical = false);

// A cube that reads but records nothing of its images' grid and kind, as an earlier Quorvel wrote them: two
// dates of 2 x 3 bytes named `value`.
void WriteCubeWithoutRecord(const std::string& path);

}  // namespace quorvel::testing
