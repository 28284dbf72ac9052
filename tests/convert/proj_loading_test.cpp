// PROJ is loaded with Quorvel's stand-in for its network library: coordinate systems come out as ever, and
// neither libcurl nor the libraries it links are loaded into the process.
#include "convert/proj_loading.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "convert/georeference.h"
#include "support/image_writer.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

TEST(ProjLoadingTest, ProjLoadsWithoutItsNetworkLibrary) {
  // libnetcdf, which writes the time-series cube, links libcurl itself: the program then starts with it, and
  // there is nothing left for the stand-in to keep out.
  if (testing::ReadFileText("/proc/self/maps").find("/libcurl") != std::string::npos)
    GTEST_SKIP() << "libcurl is loaded at the start, with libnetcdf";
  ImageHeader h;
  h.ProjectionCode = 3;
  h.R5 = h.R6 = testing::Six(0.01L);
  const Georeference place = GeoreferenceOf(h);
  ASSERT_TRUE(place.crs) << place.why_none;
  EXPECT_NE(place.crs->PrjText().find("GCS_WGS_1984"), std::string::npos) << place.crs->PrjText();

  bool proj = false, stand_in = false;
  std::istringstream maps(testing::ReadFileText("/proc/self/maps"));
  for (std::string line; std::getline(maps, line);) {
    proj = proj || line.find("/libproj.so") != std::string::npos;
    stand_in = stand_in || line.find("/memfd:libcurl") != std::string::npos;
    for (const char* loaded_by_libcurl : {"/libcurl", "/libgnutls", "/libkrb5", "/libldap", "/libssh"}) {
      EXPECT_EQ(line.find(loaded_by_libcurl), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(proj);
  EXPECT_TRUE(stand_in);
}

}  // namespace
}  // namespace quorvel
