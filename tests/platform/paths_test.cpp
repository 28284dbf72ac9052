#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvel {
namespace {

const bool kWindows = std::strchr(kPathSeparators, '\\') != nullptr;

// Each row: a path, and what each part is on Linux and on Windows, where "\" and a drive's ":" separate too.
TEST(PathsTest, TheSystemsSeparatorsDecideEveryPart) {
  const struct {
    std::string path;
    std::string name_linux, name_windows;
    std::string folder_linux, folder_windows;
  } cases[] = {
      {"ndvi.img", "ndvi.img", "ndvi.img", ".", "."},
      {"s2/ndvi_2401.img", "ndvi_2401.img", "ndvi_2401.img", "s2", "s2"},
      {"s2\\ndvi_2401.img", "s2\\ndvi_2401.img", "ndvi_2401.img", ".", "s2"},
      {"Z:\\tmp\\s2\\x.img", "Z:\\tmp\\s2\\x.img", "x.img", ".", "Z:\\tmp\\s2"},
      {"C:\\x.img", "C:\\x.img", "x.img", ".", "C:\\"},
      {"C:x.img", "C:x.img", "x.img", ".", "C:"},
      {"10:30.img", "10:30.img", "30.img", ".", "10:"},
      {"/x.img", "x.img", "x.img", "/", "/"},
      {"a//b.img", "b.img", "b.img", "a", "a"},
      {"out/", "", "", "out", "out"},
      {"nodir\\", "nodir\\", "", ".", "nodir"},
      {"\\\\server\\share\\x.img", "\\\\server\\share\\x.img", "x.img", ".", "\\\\server\\share"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), kWindows ? c.name_windows : c.name_linux) << c.path;
    EXPECT_EQ(FolderOf(c.path), kWindows ? c.folder_windows : c.folder_linux) << c.path;
  }
}

TEST(PathsTest, ExtensionsAreThoseOfTheFilesOwnName) {
  const struct {
    std::string path, extension, replaced;  // replaced: with ".hdr"
  } cases[] = {
      {"ndvi.img", ".img", "ndvi.hdr"},   {"NDVI.IMG", ".IMG", "NDVI.hdr"}, {"out/ndvi", "", "out/ndvi.hdr"},
      {"v1.2/ndvi", "", "v1.2/ndvi.hdr"},                           // the folder's dot is not the name's
      {"a.b.bil", ".bil", "a.b.hdr"},     {".hidden", "", ".hdr"},  // a name that is only an extension
      {"out/.bil", "", "out/.hdr"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
    EXPECT_EQ(ReplaceExtension(c.path, ".hdr"), c.replaced) << c.path;
  }
  // An extension holds no "\\", "/" or ":", whatever the system.
  EXPECT_EQ(ReplaceExtension("v1.2\\ndvi", ".hdr"), "v1.2\\ndvi.hdr");
  EXPECT_EQ(ReplaceExtension("10.30:00", ".hdr"), "10.30:00.hdr");
}

// What Quorvel appends follows the separator the user typed; the system's own where the path has none.
TEST(PathsTest, JoiningKeepsTheSeparatorTheUserTyped) {
  const struct {
    std::string folder, joined_linux, joined_windows;
  } cases[] = {
      {"out", "out/x.bil", "out\\x.bil"},
      {"out/", "out/x.bil", "out/x.bil"},
      {"Z:/tmp/out", "Z:/tmp/out/x.bil", "Z:/tmp/out/x.bil"},
      {"Z:\\tmp\\out", "Z:\\tmp\\out/x.bil", "Z:\\tmp\\out\\x.bil"},
      {"nodir\\", "nodir\\/x.bil", "nodir\\x.bil"},
      {"C:", "C:/x.bil", "C:x.bil"},
      {"/", "/x.bil", "/x.bil"},
      {"", "x.bil", "x.bil"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinPath(c.folder, "x.bil"), kWindows ? c.joined_windows : c.joined_linux);
}

TEST(PathsTest, TrailingSeparatorsGoButARootStays) {
  const struct {
    std::string path, linux, windows;
  } cases[] = {
      {"out//", "out", "out"},  {"/", "/", "/"},           {"//", "/", "/"},
      {"C:\\", "C:\\", "C:\\"}, {"out\\", "out\\", "out"}, {"\\", "\\", "\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithoutTrailingSeparators(c.path), kWindows ? c.windows : c.linux) << c.path;
  }
  EXPECT_TRUE(EndsInSeparator("out/"));
  EXPECT_FALSE(EndsInSeparator("out"));
  EXPECT_EQ(EndsInSeparator("nodir\\"), kWindows);
  EXPECT_EQ(EndsInSeparator("C:"), kWindows);
}

// The names that lead from a folder to a path joined to it, by each system's separators: none for a path
// that only begins with the folder's text, or that is the folder itself.
TEST(PathsTest, NamesUnderAFolderAreThoseJoinedToIt) {
  using Names = std::vector<std::string>;
  const struct {
    std::string folder, path;
    Names linux, windows;
  } cases[] = {
      {"out", "out/2024/x.tif", {"2024", "x.tif"}, {"2024", "x.tif"}},
      {"out/", "out/x.tif", {"x.tif"}, {"x.tif"}},
      {"out", "out//a//x.tif", {"a", "x.tif"}, {"a", "x.tif"}},
      {"/", "/x.tif", {"x.tif"}, {"x.tif"}},
      {"out", "outside/x.tif", {}, {}},
      {"out", "out", {}, {}},
      {"out", "out/", {}, {}},
      {"Z:\\o", "Z:\\o\\s\\x.tif", {}, {"s", "x.tif"}},
      {"Z:\\o", "Z:\\o/s\\x.tif", {"s\\x.tif"}, {"s", "x.tif"}},
      {"C:", "C:x.tif", {}, {"x.tif"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesUnder(c.folder, c.path), kWindows ? c.windows : c.linux) << c.folder << " " << c.path;
  }
}

// A file's own name counts in bytes on Linux and in UTF-16 units on Windows, and its start is cut only
// between characters. "é" is 2 bytes and 1 unit, "北" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
TEST(PathsTest, ANamesLengthIsTheSystemsAndItsStartEndsBetweenCharacters) {
  const struct {
    std::string name;
    std::size_t length_linux, length_windows;
    std::size_t room;
    std::string start_linux, start_windows;
  } cases[] = {
      {"ndvi.bil", 8, 8, 4, "ndvi", "ndvi"},
      {"ndvi.bil", 8, 8, 20, "ndvi.bil", "ndvi.bil"},
      {"\u00e9t\u00e9", 5, 3, 2, "\u00e9", "\u00e9t"},
      {"\u00e9t\u00e9", 5, 3, 4, "\u00e9t", "\u00e9t\u00e9"},
      {"\u5317\u4eac", 6, 2, 5, "\u5317", "\u5317\u4eac"},
      {"\u5317\u4eac", 6, 2, 1, "", "\u5317"},
      {"a\U0001F600b", 6, 4, 2, "a", "a"},
      {"a\U0001F600b", 6, 4, 3, "a", "a\U0001F600"},
      {"a\U0001F600b", 6, 4, 5, "a\U0001F600", "a\U0001F600b"},
      {"", 0, 0, 3, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameLength(c.name), kWindows ? c.length_windows : c.length_linux) << c.name;
    EXPECT_EQ(FileNameStart(c.name, c.room), kWindows ? c.start_windows : c.start_linux)
        << c.name << " in " << c.room;
  }
}

}  // namespace
}  // namespace quorvel
