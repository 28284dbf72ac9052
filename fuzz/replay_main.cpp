// Runs a fuzz target over files, as libFuzzer does when it is given files instead of folders to fuzz, for
// builds without libFuzzer: ctest replays the starting corpus through each target's checks this way.
//
//   quorvel_fuzz_STAGE_replay FILE_OR_FOLDER...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quorvel_fuzz_replay: cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) files.push_back(entry.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  std::size_t replayed = 0;
  for (const auto& file : files) replayed += Replay(file) ? 1 : 0;
  std::fprintf(stderr, "quorvel_fuzz_replay: %zu of %zu inputs replayed\n", replayed, files.size());
  return replayed == files.size() && replayed > 0 ? 0 : 1;
}
