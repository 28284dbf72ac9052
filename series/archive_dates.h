// The dates of an archive's images: each image stands for a period (a day, a pentad, a dekad or a month),
// read from its file name through a pattern, or listed in a CSV file.
//
// A pattern is literal text, "*" for any text, and fields of fixed width, so that fields may follow one
// another without a separator: {yyyy} (4 digits), {yy} (2: 00 to 49 are 2000 to 2049, 50 to 99 are 1950 to
// 1999), {mm}, {dd}, {ddd} (3: the day of the year), {dekad} (1: 1 to 3 within the month), {dekad36}
// (2: 1 to 36 within the year), {pentad} (1: 1 to 6 within the month) and {pentad72} (2). The fields decide
// the period: {mm}{dd} or {ddd} a day, {mm}{pentad} or {pentad72} a pentad (days 1-5, 6-10, 11-15, 16-20,
// 21-25, 26 to the month's end), {mm}{dekad} or {dekad36} a dekad (days 1-10, 11-20, 21 to the month's end),
// {mm} alone a month; each with {yyyy} or {yy}.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace quorvel {

// A day of the proleptic Gregorian calendar.
struct CivilDate {
  int year = 1970, month = 1, day = 1;
  auto operator<=>(const CivilDate&) const = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days from 1970-01-01 (negative before it), and back.
std::int64_t DaysSinceEpoch(const CivilDate& date);
CivilDate DateOfDay(std::int64_t days_since_epoch);
// "2024-02-29".
std::string IsoText(const CivilDate& date);
// The day that text of exactly that form names, or nothing (another form, or no such day).
std::optional<CivilDate> ParseIsoDate(const std::string& text);

enum class PeriodKind { kDay, kPentad, kDekad, kMonth, kListed };

// The days an image stands for, both ends included.
struct Period {
  CivilDate start, end;
  PeriodKind kind = PeriodKind::kDay;
};

// An image and the period it stands for.
struct DatedImage {
  std::string path;
  Period period;
};

// "day", "pentad", "dekad", "month", "period" (listed in a CSV file).
std::string PeriodKindName(PeriodKind kind);

// The periods of the year: what a climatology gathers across years. A period's kind follows from its days
// alone (a cube keeps none): one day; a pentad (days 1-5, 6-10, 11-15, 16-20, 21-25, 26 to the month's end);
// a dekad (1-10, 11-20, 21 to the month's end); a whole month. Nothing for any other span (a period listed in
// a CSV file may be any), and kListed is never returned.
std::optional<PeriodKind> KindOfDays(const Period& period);
// How many periods of the kind a year holds: 366 days (on the calendar of a leap year), 72 pentads, 36
// dekads, 12 months.
int PeriodsInYear(PeriodKind kind);
// The number of a period of that kind within its year, from 1: a day counts on the calendar of a leap year,
// so that a day of the month keeps its number in every year (29 February is 60, 1 March always 61); pentad
// 1 to 72, dekad 1 to 36, month 1 to 12. `period` must be of `kind` (KindOfDays).
int PeriodOfYear(const Period& period, PeriodKind kind);
// Period `number` of `kind` in `year`; nothing for a day 60 of a year that is not a leap year.
std::optional<Period> PeriodInYear(PeriodKind kind, int number, int year);
// "dekad 19 of the year" (how messages name a period of the year).
std::string PeriodOfYearText(PeriodKind kind, int number);
// "dekad 2024-02-21 to 2024-02-29", "day 2024-01-05".
std::string PeriodText(const Period& period);

// A --dates value that is wrong in itself (a pattern that cannot be read, a CSV file that cannot be read):
// the command line is wrong, whatever the images.
class DatesOptionError : public Error {
 public:
  using Error::Error;
};

// Where images get their periods: a file-name pattern, or a CSV file of `file,start[,end]` rows.
class ImageDates {
 public:
  // A value ending in ".csv" (any case) without "{" names a CSV file, read now; anything else is a pattern.
  // Raises DatesOptionError for a pattern that cannot be read (an unknown or repeated field, no year, fields
  // that give no period or two) and for a CSV file that cannot be read or has a wrong row (the line named).
  static ImageDates FromOption(const std::string& value);

  // The dates listed in the text of a CSV file named `name` (in messages): rows file,start[,end], dates
  // YYYY-MM-DD, an optional first line file,start,end. Read as spreadsheet programs write CSV too: a UTF-8
  // byte-order mark, ";" as the separator (where the decimal symbol is a comma), CR LF or CR line ends,
  // quoted fields, empty cells at a row's end and rows of empty cells. Raises DatesOptionError for a wrong
  // row, naming the line.
  static ImageDates FromCsv(const std::string& text, const std::string& name);

  // The period of the image at `path`. A pattern is matched against the file name alone (not its folder); a
  // CSV row names the image by its path as given or by its file name. Raises Error with the reason: "the
  // file name does not match the dates pattern ...", a field out of range ("month 13 is out of range, 01 to
  // 12"), "not listed in FILE".
  Period PeriodOf(const std::string& path) const;

 private:
  enum class Field { kYear4, kYear2, kMonth, kDay, kDayOfYear, kDekad, kDekad36, kPentad, kPentad72 };
  struct Token {
    enum class Type { kLiteral, kAnyText, kField } type;
    std::string text;  // the literal
    Field field{};
  };
  using Values = std::map<Field, int>;

  bool Match(const std::string& name, std::size_t token, std::size_t at, Values& values) const;
  Period PeriodFromValues(const Values& values) const;

  std::string pattern_;
  std::vector<Token> tokens_;
  std::string csv_path_;
  std::map<std::string, Period> listed_;  // CSV rows by the file as the row names it
};

}  // namespace quorvel
