// The Windows side of platform/, run under Wine (`make test-windows`): the system's own error codes, names
// beyond ASCII and beyond the old length limit, renames over an existing file, the settings folders, the
// regional decimal symbol, the processes of the temporary names, Ctrl-C; files made at a name that holds
// a file, a folder or a link; and quorvel-cli.exe started without arguments, as a double-click starts it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/output_files.h"
#include "platform/process.h"
#include "platform/settings_location.h"
#include "platform/wide_text_win32.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windows_child.h"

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

// File::Create opens what the name holds itself: an earlier file is emptied, a new one made, a folder or a
// missing folder refused with the system's error.
TEST(WindowsFilesTest, CreateEmptiesMakesOrRefusesWhatTheNameHolds) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / "folder"));
  File earlier = File::Create(dir / "earlier.bil");
  earlier.Write("an earlier raster", 17);
  earlier.Close();
  const struct {
    const char* what;
    std::string path;
    const char* error;  // nullptr: created, empty
  } cases[] = {
      {"a new name", dir / "new.bil", nullptr},
      {"an earlier file", dir / "earlier.bil", nullptr},
      {"a folder at the name", dir / "folder", "File access denied"},
      {"a folder that does not exist", dir / "nowhere/x.bil", "Invalid filename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      File file = File::Create(c.path);
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(file.Size(), 0u);
      file.Write("abc", 3);
      file.Close();
      EXPECT_EQ(RegularFileSize(c.path), 3u);
    } catch (const InOutError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// A symbolic link at the name, to a file elsewhere or to nothing, is replaced by a file of its own: the file
// it leads to stays as it was, and nothing is made where a dangling one leads. Wine (8.0) makes no symbolic
// links: CreateSymbolicLinkW reports success and makes nothing, and FSCTL_SET_REPARSE_POINT is not
// supported; there the test is skipped.
TEST(WindowsFilesTest, CreateReplacesALinkAtTheNameNeverFollowsIt) {
  TempDir dir;
  ASSERT_TRUE(MakeFolder(dir / "elsewhere"));
  File victim = File::Create(dir / "elsewhere/victim.bil");
  victim.Write("someone else's", 14);
  victim.Close();
  const auto link = [&](const std::string& name, const std::string& target) {
    const std::wstring wide_name = NativePath(dir / name).wstring(),
                       wide_target = NativePath(target).wstring();
    ::CreateSymbolicLinkW(wide_name.c_str(), wide_target.c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const auto status = LinkStatusOf(dir / name);
    return status && status->kind == FileKind::kLink;
  };
  if (!link("k.bil", dir / "elsewhere/victim.bil") || !link("u.bil", dir / "elsewhere/u.bil")) {
    GTEST_SKIP() << "this system makes no symbolic links here";
  }
  for (const char* name : {"k.bil", "u.bil"}) {
    SCOPED_TRACE(name);
    File file = File::Create(dir / name);
    file.Write("abc", 3);
    file.Close();
    const auto status = LinkStatusOf(dir / name);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, FileKind::kRegular);
    EXPECT_EQ(status->size, 3u);
  }
  EXPECT_EQ(RegularFileSize(dir / "elsewhere/victim.bil"), 14u);
  EXPECT_FALSE(LinkStatusOf(dir / "elsewhere/u.bil"));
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

// The C runtime's action for SIGINT while the test below runs: it records the signal instead of ending the
// test's process.
volatile std::sig_atomic_t raised_signal = 0;
extern "C" void RecordSignal(int signal_number) {
  raised_signal = signal_number;
}

// Ctrl-C, sent to a console of the test's own (the one it was started with may be none): a watch counts
// each one as SIGINT, and a guard holds it back, raises it through Check, and gives it its usual action only
// when the guard ends. No event is sent while neither lives, since Windows would end the process.
TEST(WindowsInterruptionTest, CtrlCIsCountedByAWatchAndHeldBackByAGuard) {
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
  {
    InterruptionWatch watch;
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    watch.WaitForCount(1);
    EXPECT_EQ(watch.first_signal(), SIGINT);
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    watch.WaitForCount(2);
    EXPECT_EQ(watch.first_signal(), SIGINT);
    EXPECT_EQ(watch.count(), 2);
  }

  const auto previous = std::signal(SIGINT, RecordSignal);
  {
    const InterruptionGuard guard;
    EXPECT_NO_THROW(guard.Check());
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    // The event arrives on a thread of the system's: Check raises once it has.
    int signal_number = 0;
    while (signal_number == 0) {
      try {
        guard.Check();
        ::SwitchToThread();
      } catch (const InterruptedError& error) {
        signal_number = error.signal_number();
      }
    }
    EXPECT_EQ(signal_number, SIGINT);
    EXPECT_EQ(raised_signal, 0);
  }
  EXPECT_EQ(raised_signal, SIGINT);
  std::signal(SIGINT, previous);
}

// Started without arguments, as a double-click in Explorer starts it, quorvel-cli.exe shows its usage, not
// the one line a script gets; in a console of its own, which closes as soon as it ends, it waits for Enter.
// From a Command Prompt, which shares its console, it does not wait.
TEST(WindowsConsoleTest, StartedWithoutArgumentsTheProgramShowsItsUsageAndWaitsOnlyInAConsoleOfItsOwn) {
  const struct {
    const char* what;
    std::wstring command_line;
    bool waits;
  } rows[] = {
      {"double-clicked: a console of its own", L"\"" + testing::CliProgram() + L"\"", true},
      {"from a Command Prompt, which shares the console",
       L"cmd.exe /c \"\"" + testing::CliProgram() + L"\"\"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    SECURITY_ATTRIBUTES inherit = testing::Inheritable();
    testing::InheritedHandle read_end, write_end, output;
    ASSERT_TRUE(::CreatePipe(&read_end.handle, &write_end.handle, &inherit, 0));
    ASSERT_TRUE(::SetHandleInformation(write_end.handle, HANDLE_FLAG_INHERIT, 0));
    output.handle = ::CreateFileW(Utf8ToWide(dir / "output.txt").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(output.handle, INVALID_HANDLE_VALUE);
    testing::Child child(row.command_line, CREATE_NEW_CONSOLE, read_end.handle, output.handle);
    const std::string prompt = "Press Enter to close this window.";
    if (row.waits) {
      // The prompt is written before the program reads: once it is there, only Enter ends it.
      for (int i = 0; i < 600 && testing::FileText(dir / "output.txt").find(prompt) == std::string::npos; ++i)
        ::Sleep(100);
      EXPECT_TRUE(child.Running()) << testing::FileText(dir / "output.txt");
      DWORD written = 0;
      ASSERT_TRUE(::WriteFile(write_end.handle, "\r\n", 2, &written, nullptr));
    }
    EXPECT_EQ(child.Status(), 2);
    const std::string text = testing::FileText(dir / "output.txt");
    EXPECT_TRUE(text.starts_with("quorvel-cli: no command given.")) << text;
    EXPECT_NE(text.find("Usage: quorvel-cli info"), std::string::npos) << text;
    EXPECT_EQ(text.find(prompt) != std::string::npos, row.waits) << text;
    EXPECT_EQ(text.find("Try 'quorvel-cli --help'"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quorvel
