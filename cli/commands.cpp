/*
 * Helpers shared by the commands: option parsing that reports usage errors, whole-file text
 * output, folder creation, the history line and the tally of refused series images. They hold no
 * state between calls. Failures the user can fix on the command line are raised as UsageError,
 * while a folder that cannot be made is reported on the given stream and returned as false.
 */
#include "cli/commands.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/output_files.h"

namespace quorvel {

namespace {

// An argument as a shell would need it: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& arg) {
  // An empty argument is quoted too, since it would otherwise vanish from the line.
  if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                            "-_./=:,+@%") == std::string::npos)
    return arg;
  // Nothing is special inside single quotes except the quote itself, so each one closes the
  // string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void SeriesFailures::Refused(const BatchItem& item) {
  // Looks at the disk again to tell the two causes apart; what is not a folder now counts as an
  // invalid image.
  ++(IsFolder(item.input) ? folders : invalid);
}

std::string SeriesFailures::Text() const {
  if (invalid + folders == 0) return "every image needs a period";
  std::string text;
  // Skips causes with a count of zero and puts a comma only between those already added.
  const auto add = [&text](std::size_t n, const std::string& what, const char* one, const char* many) {
    if (n == 0) return;
    text += (text.empty() ? "" : ", ") + Count(n, what) + " " + (n == 1 ? one : many);
  };
  add(invalid, "image", "is not valid", "are not valid");
  add(folders, "folder", "cannot be read", "cannot be read");
  add(without_period, "image", "has no period", "have no period");
  return text;
}

ImageDates DatesOfOption(const std::string& value) {
  try {
    return ImageDates::FromOption(value);
  } catch (const DatesOptionError& e) {
    throw UsageError(e.what());
  }
}

void WriteWholeText(const std::string& path, const std::string& text,
                    const std::function<void()>& before_commit) {
  OutputFiles files;
  // Only the creation is inside the try block, so an error in writing keeps its own type instead
  // of becoming a CreateFileError.
  File* file = nullptr;
  try {
    file = &files.Create(path);
  } catch (const InOutError& e) {
    throw CreateFileError(path, e);
  }
  file->Write(text.data(), text.size());
  // Runs after the text is written but before the rename, the last point where raising still
  // leaves an earlier file in place.
  if (before_commit) before_commit();
  files.Commit();
}

bool MadeOutputFolder(const std::string& folder, std::ostream& err) {
  std::error_code error;
  std::filesystem::create_directories(NativePath(folder), error);
  // The folder test is needed besides the error code, which can be clear although the path is no
  // folder.
  if (!error && IsFolder(folder)) return true;
  const std::string reason = error ? error.message() : std::string("it is not a folder");
  err << MessageLine("", "Cannot create folder " + folder + ": " + reason) << '\n';
  return false;
}

std::string HistoryLine(const std::string& command, const std::vector<std::string>& args) {
  // The time in UTC, from the seconds since 1970 as the calendar of the dates counts them.
  const std::int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Rounds down, where plain division would round towards zero. For -1 second the day is -86400 /
  // 86400 = -1 and the time within it 86399, so 23:59:59 of the day before 1970; in_day thus stays
  // from 0 to 86399.
  const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t in_day = seconds - day * 86400;
  char clock[32];
  std::snprintf(clock, sizeof clock, "T%02d:%02d:%02dZ", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
  const std::string when = IsoText(DateOfDay(day)) + clock;
  std::string line = when + " " + kProgramName + " " + QUORVEL_VERSION + ": " + kProgramName + " " + command;
  // Arguments are quoted one by one, so those with spaces keep their bounds in the recorded line.
  for (const std::string& a : args) line += " " + ShellWord(a);
  return line;
}

}  // namespace quorvel
