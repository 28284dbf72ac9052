// The Windows side of platform/, run under Wine (`make test-windows`): the system's own error codes, names
// beyond ASCII and beyond the old length limit, renames over an existing file, the settings folders, the
// regional decimal symbol and the processes of the temporary names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/output_files.h"
#include "platform/process.h"
#include "platform/settings_location.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;

TEST(WindowsErrorsTest, TheSystemsCodesAndAFullDisk) {
  const struct {
    unsigned long windows_code;
    int code;
    const char* message;
  } cases[] = {
      {2, 2, "File not found"},     {3, 3, "Invalid filename"}, {4, 4, "Too many open files"},
      {5, 5, "File access denied"}, {112, 101, "Disk full"},    {39, 101, "Disk full"},
      {87, 87, "I/O error 87"},
  };
  for (const auto& c : cases) {
    const InOutError error = InOutError::FromWindowsError(c.windows_code, "x.bil");
    EXPECT_EQ(error.code(), c.code) << c.windows_code;
    EXPECT_STREQ(error.what(), c.message) << c.windows_code;
    EXPECT_EQ(error.system_error(), static_cast<int>(c.windows_code));
    EXPECT_FALSE(error.SystemReason().empty()) << c.windows_code;
  }
  try {
    File::OpenRead(TempDir() / "missing.img");
    ADD_FAILURE() << "a missing file opened";
  } catch (const InOutError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

TEST(WindowsFilesTest, NamesBeyondAsciiAndBeyondTheOldLengthLimit) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 300) {
    deep += "/folder-with-a-long-name";
    ASSERT_TRUE(MakeFolder(deep)) << deep.size();
  }
  for (const std::string& path : {dir / "\u00e9t\u00e9 \u5317\u4eac.img", deep + "/ndvi.img"}) {
    File file = File::Create(path);
    file.Write("abc", 3);
    file.Close();
    const File read = File::OpenRead(path);
    char bytes[3] = {};
    EXPECT_EQ(read.ReadAt(0, bytes, 3), 3u) << path;
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(RegularFileSize(path), 3u);
  }
  const auto names = FolderNames(dir.path());
  ASSERT_TRUE(names);
  EXPECT_NE(std::find(names->begin(), names->end(), "\u00e9t\u00e9 \u5317\u4eac.img"), names->end());
}

TEST(WindowsFilesTest, TheStandardLibrarysPathsKeepNamesBeyondAscii) {
  TempDir dir;
  const std::string name = "\u00e9t\u00e9 \u5317\u4eac";
  std::error_code error;
  std::filesystem::create_directories(NativePath(dir / (name + "/inner")), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(IsFolder(dir / (name + "/inner")));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(dir.path())))
    names.push_back(Utf8Path(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{name});
}

TEST(WindowsFilesTest, ACommitReplacesTheEarlierFileWhole) {
  TempDir dir;
  const std::string path = dir / "ndvi.hdr";
  File old = File::Create(path);
  old.Write("old header", 10);
  old.Close();
  {
    OutputFiles outputs;
    outputs.Create(path).Write("new", 3);
    outputs.Commit();
  }
  EXPECT_EQ(RegularFileSize(path), 3u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"ndvi.hdr"});
}

TEST(WindowsSettingsTest, PortableBesideTheProgramElseInApplicationData) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / "bin"));
  ASSERT_TRUE(MakeFolder(dir / "roaming"));
  ASSERT_EQ(::_putenv_s("APPDATA", (dir / "roaming").c_str()), 0);
  const std::string program = dir / "bin/";
  const std::string roaming = dir / "roaming\\Quorvel\\quorvel.ini";
  EXPECT_EQ(SettingsFilePath(program, "quorvel.ini"), roaming);
  CreateSettingsFolders(roaming);
  EXPECT_TRUE(IsFolder(dir / "roaming/Quorvel"));
  File::Create(program + "quorvel.ini").Close();
  EXPECT_EQ(SettingsFilePath(program, "quorvel.ini"), program + "quorvel.ini");
}

TEST(WindowsDecimalSymbolTest, TheRegionalSettingsOfALocale) {
  EXPECT_EQ(DecimalSymbolOfLocale("de-DE"), ",");
  EXPECT_EQ(DecimalSymbolOfLocale("en-US"), ".");
  EXPECT_EQ(DecimalSymbolOfLocale("no-such-locale"), ".");
  ReadDecimalSymbol();
  EXPECT_FALSE(DecimalSymbol().empty());
}

TEST(WindowsProcessTest, ThisProcessRunsAndItsHostHasAName) {
  EXPECT_TRUE(ProcessIsRunning(ProcessId()));
  EXPECT_FALSE(ProcessIsRunning(0));
  EXPECT_FALSE(HostName().empty());
}

}  // namespace
}  // namespace quorvel
