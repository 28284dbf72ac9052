#include "projection/projectn.h"

#include <gtest/gtest.h>

#include "support/image_writer.h"

namespace quorvel {
namespace {

using testing::Six;

ImageHeader GeographicHeader() {
  ImageHeader h;
  h.ProjectionCode = 3;
  h.R1 = Six(40.0L);
  h.R2 = Six(30.0L);
  h.R3 = Six(0.0L);
  h.R4 = Six(0.0L);
  h.R5 = Six(0.1L);  // held as 0.10000000000002274
  h.R6 = Six(0.1L);
  return h;
}

struct LatLon {
  long double latitude, longitude;
};

LatLon Convert(const ImageHeader& h, long double row, long double column) {
  SixByteReal latitude{{9, 9, 9, 9, 9, 9}}, longitude{{9, 9, 9, 9, 9, 9}};
  pixel_to_latlon(latitude, longitude, h, Six(row), Six(column));
  return {ToExtended(latitude), ToExtended(longitude)};
}

TEST(PixelToLatLonTest, CodesWithoutAProjectionGiveZero) {
  for (int code : {0, 1, 7, 10, 255}) {
    ImageHeader h = GeographicHeader();
    h.ProjectionCode = static_cast<std::uint8_t>(code);
    const LatLon p = Convert(h, 10, 20);
    EXPECT_EQ(p.latitude, 0.0L) << code;
    EXPECT_EQ(p.longitude, 0.0L) << code;
  }
}

TEST(PixelToLatLonTest, GeographicGrid) {
  const ImageHeader h = GeographicHeader();
  const struct {
    long double row, column, latitude, longitude;
  } cases[] = {
      // 0.1 is held slightly large, yet the results round to whole degrees in six bytes.
      {10, 20, 39, 32},
      {0, 0, 40, 30},      // the origin pixel gives exactly (R1, R2)
      {-10, -20, 41, 28},  // negative positions are accepted here
      {2.5L, 0, 39.75L, 30},
  };
  for (const auto& c : cases) {
    const LatLon p = Convert(h, c.row, c.column);
    EXPECT_EQ(p.latitude, c.latitude) << static_cast<double>(c.row);
    EXPECT_EQ(p.longitude, c.longitude) << static_cast<double>(c.column);
  }
}

TEST(PixelToLatLonTest, PlaneOriginMapsToTheReferencePoint) {
  ImageHeader h = GeographicHeader();
  h.R1 = Six(-12.345L);
  h.R2 = Six(101.7L);
  h.R3 = Six(17.25L);
  h.R4 = Six(3.5L);
  const LatLon p = Convert(h, 3.5L, 17.25L);
  EXPECT_EQ(p.latitude, ToExtended(h.R1));
  EXPECT_EQ(p.longitude, ToExtended(h.R2));
}

}  // namespace
}  // namespace quorvel
