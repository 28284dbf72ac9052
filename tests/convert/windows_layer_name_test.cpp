// The layer name of the formula on Windows, run under Wine (`make test-windows`).
#include <gtest/gtest.h>

#include "convert/bil_format.h"

namespace quorvel {
namespace {

TEST(WindowsLayerNameTest, BackslashSlashAndADrivesColonSeparateFolders) {
  const struct {
    const char* path;
    const char* layer;
  } cases[] = {
      {"C:\\data\\ndvi.bil", "ndvi.bil"}, {"C:/data/ndvi", "ndvi.bil"},
      {"D:ndvi.bil", "ndvi.bil"},         {"\\\\server\\share\\10.30.bil", "10.30.bil"},
      {"ndvi.bil", "ndvi.bil"},
  };
  for (const auto& c : cases) EXPECT_EQ(LayerName(c.path), c.layer) << c.path;
}

}  // namespace
}  // namespace quorvel
