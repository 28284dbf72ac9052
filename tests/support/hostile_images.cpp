#include "tests/support/hostile_images.h"

#include <stdexcept>

namespace quorvel::testing {

TestImage SmallGeographic() {
  return TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L);
}

long double LargestSixByteReal() {
  return ToExtended(SixByteReal{{255, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}});
}

TestImage Projected(std::uint8_t code, long double r1, long double r2, long double unit) {
  TestImage image = TestImage::Geographic(6, 8, r1, r2, unit);
  image.projection_code = code;
  image.Real(3, 4).Real(4, 3);
  return image;
}

namespace {

template <typename Change>
TestImage Changed(TestImage image, Change change) {
  change(image);
  return image;
}

TestImage Sized(std::int16_t rows, std::int16_t cols) {
  return Changed(SmallGeographic(), [&](TestImage& i) {
    i.rows = rows;
    i.cols = cols;
  });
}

// SmallGeographic with pixels `size` degrees wide and high.
TestImage PixelsOf(long double size) {
  return Changed(SmallGeographic(), [size](TestImage& i) { i.Real(5, size).Real(6, size); });
}

std::vector<HostileImage> MakeList() {
  TestImage huge = TestImage::Geographic(32767, 32767, 60, 0, 0.001L);
  huge.pixels = std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // What fuzzing found: a header of the default kind and grid that claims 32767 x 32767 pixels over a
  // file of 531 bytes, which once made the conversion set aside room for 1 GiB (4 GiB of floats) first.
  TestImage huge_claim;
  huge_claim.rows = 32767;
  huge_claim.cols = 32767;
  huge_claim.pixels = std::vector<std::uint8_t>(19, 5);
  TestImage equal_parallels = Projected(4, 40, -96, 100);
  equal_parallels.Real(7, 33).Real(8, 33);
  // The Goode map's corner (0, 0) at 35 S, 21 W: in the southern interruption at 20 W.
  TestImage goode = Projected(9, 0, 0, 1);
  goode.Real(3, 2335000).Real(4, -3892000);
  // A title that the text outputs must escape: quotes, backslashes, control bytes, markup, bytes beyond
  // ASCII (read as Latin-1), and a blank at its end.
  const TestImage title = Changed(SmallGeographic(), [](TestImage& i) {
    i.title = "\"q\" \\ \x01\x1f\t\n\r\x7f \x80\xa9\xe9\xff <b>&amp;</b> {\"k\": [1]} %s \u00e9 ";
  });

  return {
      {"empty", "an empty file", Changed(SmallGeographic(), [](TestImage& i) { i.file_size = 0; })},
      {"header-511-bytes", "a header of 511 bytes",
       Changed(SmallGeographic(), [](TestImage& i) { i.file_size = 511; })},
      {"unknown-kind", "an unknown kind", Changed(SmallGeographic(), [](TestImage& i) { i.kind = 99; })},
      {"code-1", "projection code 1",
       Changed(SmallGeographic(), [](TestImage& i) { i.projection_code = 1; })},
      {"rows-0", "no rows", Sized(0, 4)},
      {"cols-0", "no columns", Sized(3, 0)},
      {"rows-negative", "negative rows", Sized(-3, 4)},
      {"cols-negative", "negative columns", Sized(3, -4)},
      {"huge-over-few-pixels", "32767 x 32767 over ten pixels", huge},
      {"huge-claim-531-bytes", "a file of 531 bytes whose header claims 32767 x 32767 pixels", huge_claim},
      {"short-pixel-block", "seven pixels of twelve",
       Changed(SmallGeographic(), [](TestImage& i) { i.file_size = 512 + 7; })},
      {"lamcc-equal-parallels", "equal standard parallels", equal_parallels},
      {"geostationary-off-earth", "a corner off the earth", Projected(5, 0, 0, 5)},
      {"lamaz-outside-disc", "a corner outside the Lambert azimuthal disc", Projected(6, 45, 10, 4000000)},
      {"goode-interruption", "a corner in an interruption of the Goode map", goode},
      {"goode-above-the-map", "corners beyond the Goode map's poles", Projected(9, 0, 0, 3000000)},
      {"hammer-outside-disc", "corners outside the Hammer map", Projected(2, 0, 0, 1)},
      // What once made `info` loop for ever: the pixel width's longitudes brought into a half turn by
      // adding whole turns, which changes nothing at such magnitudes.
      {"pixels-1e13-degrees", "pixels of 1e13 degrees", PixelsOf(1e13L)},
      {"pixels-minus-1e13-degrees", "pixels of -1e13 degrees", PixelsOf(-1e13L)},
      {"pixels-1e30-degrees", "pixels of 1e30 degrees", PixelsOf(1e30L)},
      {"pixels-minus-1e30-degrees", "pixels of -1e30 degrees", PixelsOf(-1e30L)},
      {"pixels-largest-real", "pixels of the largest six-byte real", PixelsOf(LargestSixByteReal())},
      {"pixels-minus-largest-real", "pixels of minus the largest six-byte real",
       PixelsOf(-LargestSixByteReal())},
      {"title-hostile-bytes", "a title of quotes, backslashes, control bytes and bytes beyond ASCII", title},
  };
}

}  // namespace

const std::vector<HostileImage>& HostileImages() {
  static const std::vector<HostileImage> list = MakeList();
  return list;
}

const TestImage& Hostile(const std::string& name) {
  for (const HostileImage& h : HostileImages()) {
    if (h.name == name) return h.image;
  }
  throw std::out_of_range("no hostile image " + name);
}

}  // namespace quorvel::testing
