// Writes the fuzzer's starting corpus: small images of every image kind and every projection code with
// parameters that convert, and the hostile shapes the conversion must refuse cleanly (short headers, unknown
// kinds and codes, zero and negative sizes, a huge size over a few pixels, projection parameters that fail).
//
//   make_corpus FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/image_writer.h"

namespace {

using quorvel::testing::TestImage;

constexpr std::int16_t kRows = 6;
constexpr std::int16_t kCols = 8;

// An image of `kRows` x `kCols` pixels whose plane origin is pixel (row 3, column 4).
TestImage Projected(std::uint8_t code, long double r1, long double r2, long double unit) {
  TestImage image;
  image.projection_code = code;
  image.rows = kRows;
  image.cols = kCols;
  image.Real(1, r1).Real(2, r2).Real(3, 4).Real(4, 3).Real(5, unit).Real(6, unit);
  return image;
}

struct Entry {
  std::string name;
  TestImage image;
};

std::vector<Entry> Corpus() {
  std::vector<Entry> corpus;
  // Every kind, on the geographic grid; kind 200 brings its own calibration.
  for (int kind : {0, 1, 6, 10, 11, 12, 13, 14, 100, 101, 106, 110, 111, 112, 113, 114, 200}) {
    TestImage image = TestImage::Geographic(kRows, kCols, 45, 20, 0.5L);
    image.kind = static_cast<std::uint8_t>(kind);
    if (kind == 200) {
      image.slope = quorvel::testing::Six(0.01L);
      image.intercept = quorvel::testing::Six(-1.5L);
    }
    corpus.push_back({"kind-" + std::to_string(kind), image});
  }

  // Every projection code, with parameters whose corners all convert.
  corpus.push_back({"code-0", Projected(0, 0, 0, 1)});
  corpus.push_back({"code-1", Projected(1, 0, 0, 1)});
  corpus.push_back({"code-2-hammer", Projected(2, 10, 20, 0.05L)});
  corpus.push_back({"code-3-geographic", Projected(3, 45, 20, 0.5L)});
  TestImage lamcc = Projected(4, 40, -96, 100);
  lamcc.Real(7, 33).Real(8, 45);
  corpus.push_back({"code-4-lamcc", lamcc});
  corpus.push_back({"code-5-geostationary", Projected(5, 0, 0, 1)});
  corpus.push_back({"code-6-lamaz", Projected(6, 45, 10, 100000)});
  corpus.push_back({"code-7", Projected(7, 0, 0, 1)});
  TestImage albers = Projected(8, 23, -96, 100000);
  albers.Real(7, 29.5L).Real(8, 45.5L);
  corpus.push_back({"code-8-albers", albers});
  corpus.push_back({"code-9-goode", Projected(9, 0, 0, 100000)});

  // Shapes that end the conversion early.
  TestImage short_header = TestImage::Geographic(kRows, kCols, 45, 20, 0.5L);
  short_header.file_size = 511;
  corpus.push_back({"header-511-bytes", short_header});
  TestImage unknown_kind = TestImage::Geographic(kRows, kCols, 45, 20, 0.5L);
  unknown_kind.kind = 99;
  corpus.push_back({"unknown-kind", unknown_kind});
  for (const auto& [name, rows, cols] :
       {std::tuple{"rows-0", 0, 5}, std::tuple{"cols-0", 5, 0}, std::tuple{"rows-negative", -3, 4},
        std::tuple{"cols-negative", 3, -4}}) {
    TestImage image =
        TestImage::Geographic(static_cast<std::int16_t>(rows), static_cast<std::int16_t>(cols), 45, 20, 0.5L);
    corpus.push_back({name, image});
  }
  TestImage huge = TestImage::Geographic(32767, 32767, 60, 0, 0.001L);
  huge.pixels = std::vector<std::uint8_t>(40, 7);
  corpus.push_back({"huge-over-few-pixels", huge});
  TestImage short_block = TestImage::Geographic(kRows, kCols, 45, 20, 0.5L);
  short_block.file_size = 512 + 13;
  corpus.push_back({"short-pixel-block", short_block});

  // Projection parameters that fail.
  TestImage equal_parallels = Projected(4, 40, -96, 100);
  equal_parallels.Real(7, 33).Real(8, 33);
  corpus.push_back({"lamcc-equal-parallels", equal_parallels});
  corpus.push_back({"lamaz-outside-disc", Projected(6, 45, 10, 4000000)});
  corpus.push_back({"geostationary-off-earth", Projected(5, 0, 0, 5)});
  TestImage goode = Projected(9, 0, 0, 1);  // corner (0, 0) at 35 S, 21 W: in the interruption at 20 W
  goode.Real(3, 2335000).Real(4, -3892000);
  corpus.push_back({"goode-interruption", goode});
  corpus.push_back({"goode-above-the-map", Projected(9, 0, 0, 3000000)});
  corpus.push_back({"hammer-outside-disc", Projected(2, 0, 0, 1)});
  return corpus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "make_corpus: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  try {
    for (const Entry& entry : Corpus()) entry.image.WriteTo(folder + "/" + entry.name + ".img");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
