/*
 * Turns a climatology command line into one call of WriteClimatology and reports the result.
 * Options are parsed and checked first, raising UsageError, so nothing is read or written for a
 * wrong line. Errors of the run itself become a message and an exit status, and the summary is
 * printed only once the writing has returned.
 */
#include <charconv>
#include <optional>
#include <ostream>

#include "cli/commands.h"
#include "cli/messages.h"
#include "convert/compression.h"
#include "platform/errors.h"
#include "platform/interruption.h"
#include "series/climatology.h"
#include "series/cube_writer.h"

namespace quorvel {

namespace {

// "1991-2020": two years of one to four digits, the first not after the last.
std::pair<int, int> ParseBaseYears(const std::string& text) {
  // Splits at the first dash. "1991-2020-" leaves "2020-" as the second part, which fails because
  // the parse stops before its end.
  const std::size_t dash = text.find('-');
  const auto year = [](const std::string& part, int& out) {
    // from_chars accepts a minus sign, so "1991--5" reaches here as "-5"; the test for at least 1
    // refuses it, along with year 0.
    const auto r = std::from_chars(part.data(), part.data() + part.size(), out);
    return !part.empty() && part.size() <= 4 && r.ec == std::errc() && r.ptr == part.data() + part.size() &&
           out >= 1;
  };
  int first = 0, last = 0;
  if (dash == std::string::npos || !year(text.substr(0, dash), first) || !year(text.substr(dash + 1), last) ||
      first > last)
    throw UsageError("--base takes FIRST-LAST, the first and last year, such as 1991-2020, not " + text);
  return {first, last};
}

}  // namespace

int Climatology(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("climatology"), args);
  const std::optional<std::string> out = line.Value("--out");
  const std::vector<std::string>& paths = line.operands();
  ClimatologyOptions options;
  if (const auto base = line.Value("--base")) options.base_years = ParseBaseYears(*base);
  if (const auto compression = line.Value("--compress"))
    options.compression = *CompressionNamed(*compression, kCubeCompressions);
  if (out && out->empty()) throw UsageError("--out needs a file name");
  if (!out) throw UsageError("climatology needs --out CLIM.nc");
  if (paths.size() != 1) throw UsageError("climatology reads one cube");
  options.history = HistoryLine("climatology", args);

  // Outlives the try block, so the guard is still in force while the handlers print; the check
  // refers to it and must not be called after this function returns.
  std::optional<InterruptionGuard> interruptions;
  if (s.watch_interrupts) {
    interruptions.emplace();
    options.check_interrupted = [&interruptions] { interruptions->Check(); };
  }
  // Declared before the try block because the summary reads it afterwards; both handlers return,
  // so it is filled whenever the summary is reached.
  ClimatologyResult result;
  try {
    result = WriteClimatology(paths.front(), *out, options);
  } catch (const InterruptedError& e) {
    // The guard's end then lets the signal end the program, as it would have without the clean-up.
    s.err << MessageLine(*out, std::string(e.what()) + ": no climatology written") << '\n' << std::flush;
    return 128 + e.signal_number();
  } catch (const Error& e) {
    s.err << MessageLine("", ErrorText(e, "")) << '\n' << std::flush;
    return 1;
  }
  // The plural is made by adding "s" to the kind's name unless there is exactly one entry.
  const std::string kind = PeriodKindName(result.kind);
  s.err << result.entries << " " << kind << (result.entries == 1 ? "" : "s") << " of the year over "
        << result.first_year << "-" << result.last_year << " (" << result.dates
        << (result.dates == 1 ? " date" : " dates") << ") written to " << *out << '\n'
        << std::flush;
  return 0;
}

}  // namespace quorvel
