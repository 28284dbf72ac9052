// The temporary names of OutputFiles, on both systems: each fits into a file name wherever its final name
// fits, cut only between characters and still telling which name it stands for, and the next run still
// knows it for a temporary of this machine's processes and removes it.
#include "platform/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;

// The length of a file's own name as the system counts it: its bytes, on Windows its UTF-16 units.
std::size_t SystemLength(const std::string& name) {
  return NativePath(name).native().size();
}

// Whether `text` is whole UTF-8 characters.
bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t size = lead < 0x80         ? 1
                             : lead >> 5 == 0x6  ? 2
                             : lead >> 4 == 0xE  ? 3
                             : lead >> 3 == 0x1E ? 4
                                                 : 0;
    if (size == 0 || at + size > text.size()) return false;
    for (std::size_t i = 1; i < size; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += size;
  }
  return true;
}

// `piece` repeated, then "n"s up to a name of exactly 255 (the system's count) with ".bil" at its end.
std::string Longest(const std::string& piece) {
  std::string name;
  while (SystemLength(name + piece + ".bil") <= 255) name += piece;
  while (SystemLength(name + ".bil") < 255) name += "n";
  return name + ".bil";
}

// The names in `folder`, as UTF-8.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder)))
    names.push_back(Utf8Path(entry.path().filename()));
  return names;
}

TEST(OutputFilesTest, TemporaryNamesFitWhereverTheFinalNameFits) {
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"a short name", "ndvi.bil"},
      {"255 letters", Longest("n")},
      {"characters of two bytes", Longest("\u00e9")},
      {"characters of three bytes", Longest("\u5317")},
      {"characters of four bytes (two UTF-16 units)", Longest("\U0001F600")},
      {"what a temporary name holds, again and again", Longest(".abcdefgh.1@localhost.part")},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string final_path = dir / c.name;
    // Whether the final name fits here: a file made by it is listed by it. (Wine keeps a Windows name in
    // Linux's 255 bytes, and a longer one beyond ASCII fails or is cut: there only ASCII names fit.)
    try {
      File::Create(final_path).Close();
    } catch (const InOutError& e) {
      ASSERT_TRUE(kPathSeparators[0] == '\\' && SystemLength(c.name) < c.name.size()) << e.what();
      continue;
    }
    const bool fits = NamesIn(dir.path()) == std::vector<std::string>{c.name};
    for (const std::string& name : NamesIn(dir.path())) ASSERT_TRUE(RemoveFile(dir / name));
    if (!fits) {
      ASSERT_TRUE(kPathSeparators[0] == '\\' && SystemLength(c.name) < c.name.size());
      continue;
    }
    ++run;

    std::string temporary;
    {
      OutputFiles left;
      ASSERT_NO_THROW(left.Create(final_path).Write("abc", 3));
      const std::vector<std::string> names = NamesIn(dir.path());
      ASSERT_EQ(names.size(), 1u);
      temporary = names[0];
      EXPECT_LE(SystemLength(temporary), kLongestFileName) << temporary;
      EXPECT_TRUE(IsUtf8(temporary)) << temporary;
      if (SystemLength(c.name) < 100) {
        EXPECT_TRUE(temporary.starts_with("." + c.name + ".")) << temporary;
      } else {  // as much of the name's start as fits, then "~" and its extension
        const std::size_t cut = temporary.find("~.bil.");
        ASSERT_NE(cut, std::string::npos) << temporary;
        EXPECT_GE(cut, 128u) << temporary;
        EXPECT_TRUE(c.name.starts_with(temporary.substr(1, cut - 1))) << temporary;
      }
    }
    // The same temporary left by a run that ended without removing it (this process counts as one that has
    // ended, having none of its own open): the next run knows it and removes it.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});
    File::Create(dir / temporary).Close();
    EXPECT_EQ(OutputFiles::RemoveStaleTemporaries(dir.path()), std::vector<std::string>{dir / temporary});
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});

    // A set committed: the file has its whole name, and nothing else is left.
    OutputFiles files;
    files.Create(final_path).Write("abc", 3);
    ASSERT_NO_THROW(files.Commit());
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{c.name});
    EXPECT_EQ(RegularFileSize(final_path), 3u);
  }
  EXPECT_GE(run, 2);  // at least the names of ASCII, on every system
}

}  // namespace
}  // namespace quorvel
