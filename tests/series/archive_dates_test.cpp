#include "series/archive_dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

// Each row: a pattern, a file name (with a folder that must not count), and the period or the reason.
struct DateCase {
  const char* what;
  const char* pattern;
  const char* path;
  const char* expected;  // PeriodText of the period, or the error's text
};

TEST(ImageDatesTest, PatternsGiveEachNameItsPeriodOrTheReason) {
  const DateCase cases[] = {
      {"a day", "ndvi_{yyyy}-{mm}-{dd}.img", "ndvi_2024-03-05.img", "day 2024-03-05"},
      {"the folder does not count", "ndvi_{yyyy}-{mm}-{dd}.img", "2023/01/ndvi_2024-03-05.img",
       "day 2024-03-05"},
      {"fields without separators", "rfe{yyyy}{mm}{dd}.img", "rfe20240229.img", "day 2024-02-29"},
      {"the leap day of a year that is not leap", "rfe{yyyy}{mm}{dd}.img", "rfe20230229.img",
       "day 29 is out of range, 01 to 28 in 2023-02"},
      {"a century year that is not leap", "rfe{yyyy}{mm}{dd}.img", "rfe19000229.img",
       "day 29 is out of range, 01 to 28 in 1900-02"},
      {"a fourth century is leap", "rfe{yyyy}{mm}{dd}.img", "rfe20000229.img", "day 2000-02-29"},
      {"the day of the year, leap", "{yyyy}{ddd}.img", "2024366.img", "day 2024-12-31"},
      {"the day of the year after February, leap", "{yyyy}{ddd}.img", "2024060.img", "day 2024-02-29"},
      {"the day of the year after February", "{yyyy}{ddd}.img", "2023060.img", "day 2023-03-01"},
      {"day 366 of a common year", "{yyyy}{ddd}.img", "2023366.img",
       "day of the year 366 is out of range, 001 to 365 in 2023"},
      {"day 0 of the year", "{yyyy}{ddd}.img", "2023000.img",
       "day of the year 0 is out of range, 001 to 365 in 2023"},
      {"a dekad", "rfe{yy}{mm}d{dekad}.img", "rfe2401d2.img", "dekad 2024-01-11 to 2024-01-20"},
      {"the third dekad of February, leap", "rfe{yy}{mm}d{dekad}.img", "rfe2402d3.img",
       "dekad 2024-02-21 to 2024-02-29"},
      {"the third dekad of February", "rfe{yy}{mm}d{dekad}.img", "rfe2302d3.img",
       "dekad 2023-02-21 to 2023-02-28"},
      {"the third dekad of a long month", "rfe{yy}{mm}d{dekad}.img", "rfe2403d3.img",
       "dekad 2024-03-21 to 2024-03-31"},
      {"a fourth dekad", "rfe{yy}{mm}d{dekad}.img", "rfe2403d4.img", "dekad 4 is out of range, 1 to 3"},
      {"dekad 36 of the year", "ndvi_{yyyy}_{dekad36}.img", "ndvi_2024_36.img",
       "dekad 2024-12-21 to 2024-12-31"},
      {"dekad 6 of the year is February's third", "ndvi_{yyyy}_{dekad36}.img", "ndvi_2024_06.img",
       "dekad 2024-02-21 to 2024-02-29"},
      {"dekad 37 of the year", "ndvi_{yyyy}_{dekad36}.img", "ndvi_2024_37.img",
       "dekad 37 is out of range, 01 to 36"},
      {"a pentad", "p{yyyy}{mm}{pentad}.img", "p2024023.img", "pentad 2024-02-11 to 2024-02-15"},
      {"the sixth pentad of February, leap", "p{yyyy}{mm}{pentad}.img", "p2024026.img",
       "pentad 2024-02-26 to 2024-02-29"},
      {"a seventh pentad", "p{yyyy}{mm}{pentad}.img", "p2024027.img", "pentad 7 is out of range, 1 to 6"},
      {"pentad 72 of the year", "p{yyyy}_{pentad72}.img", "p2023_72.img", "pentad 2023-12-26 to 2023-12-31"},
      {"pentad 73 of the year", "p{yyyy}_{pentad72}.img", "p2023_73.img",
       "pentad 73 is out of range, 01 to 72"},
      {"a month", "chirps.{yyyy}.{mm}.img", "chirps.1999.12.img", "month 1999-12-01 to 1999-12-31"},
      {"February of a leap year", "chirps.{yyyy}.{mm}.img", "chirps.2024.02.img",
       "month 2024-02-01 to 2024-02-29"},
      {"month 13", "chirps.{yyyy}.{mm}.img", "chirps.2024.13.img", "month 13 is out of range, 01 to 12"},
      {"month 00", "chirps.{yyyy}.{mm}.img", "chirps.2024.00.img", "month 0 is out of range, 01 to 12"},
      {"two-digit year 49 is 2049", "{yy}{mm}{dd}.img", "490101.img", "day 2049-01-01"},
      {"two-digit year 50 is 1950", "{yy}{mm}{dd}.img", "500101.img", "day 1950-01-01"},
      {"two-digit year 00 is 2000", "{yy}{mm}{dd}.img", "000229.img", "day 2000-02-29"},
      {"two-digit year 99 is 1999", "{yy}{mm}{dd}.img", "991231.img", "day 1999-12-31"},
      {"any text", "*_{yyyy}{mm}{dd}*", "east_africa_ndvi_20240105_v2.img", "day 2024-01-05"},
      {"any text, the first match from the left", "*{yyyy}{mm}{dd}*", "a19991231_20240105.img",
       "day 1999-12-31"},
      {"any text that must reach further", "*_{yyyy}{mm}d{dekad}.img", "ndvi_v2_2024_x_202401d3.img",
       "dekad 2024-01-21 to 2024-01-31"},
      {"a letter where a digit is wanted", "rfe{yyyy}{mm}{dd}.img", "rfe2024O105.img",
       "the file name does not match the dates pattern rfe{yyyy}{mm}{dd}.img"},
      {"a field too short", "rfe{yyyy}{mm}{dd}.img", "rfe2024015.img",
       "the file name does not match the dates pattern rfe{yyyy}{mm}{dd}.img"},
      {"other literal text", "rfe{yyyy}{mm}{dd}.img", "RFE20240105.img",
       "the file name does not match the dates pattern rfe{yyyy}{mm}{dd}.img"},
      {"text after the pattern", "rfe{yyyy}{mm}{dd}.img", "rfe20240105.img.bak",
       "the file name does not match the dates pattern rfe{yyyy}{mm}{dd}.img"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageDates dates = ImageDates::FromOption(c.pattern);
    std::string got;
    try {
      got = PeriodText(dates.PeriodOf(c.path));
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.pattern << " on " << c.path;
  }
}

TEST(ImageDatesTest, PatternsThatCannotBeReadAreTheCommandLinesFault) {
  const struct {
    const char* pattern;
    const char* reason;
  } cases[] = {
      {"ndvi_{yyyy}{mm}{day}.img", "the dates pattern ndvi_{yyyy}{mm}{day}.img has an unknown field {day}"},
      {"ndvi_{yyyy}{mm.img", "the dates pattern ndvi_{yyyy}{mm.img has an unclosed {"},
      {"{yyyy}{mm}{dd}_{yyyy}", "the dates pattern {yyyy}{mm}{dd}_{yyyy} has the field {yyyy} twice"},
      {"{mm}{dd}.img", "the dates pattern {mm}{dd}.img needs one year field, {yyyy} or {yy}"},
      {"{yyyy}{yy}{mm}", "the dates pattern {yyyy}{yy}{mm} needs one year field, {yyyy} or {yy}"},
      {"{yyyy}{dd}.img", "the dates pattern {yyyy}{dd}.img needs {mm} with {dd}, {dekad} or {pentad}"},
      {"{yyyy}.img",
       "the dates pattern {yyyy}.img gives no period: add {mm}, {mm}{dd}, {ddd}, {dekad36} or "
       "another period field"},
      {"{yyyy}{mm}{dd}{dekad}",
       "the dates pattern {yyyy}{mm}{dd}{dekad} gives two periods: use one of "
       "{mm}{dd}, {ddd}, {mm}{dekad}, {dekad36}, {mm}{pentad}, {pentad72}, {mm}"},
      {"{yyyy}{mm}{dekad36}",
       "the dates pattern {yyyy}{mm}{dekad36} gives two periods: use one of "
       "{mm}{dd}, {ddd}, {mm}{dekad}, {dekad36}, {mm}{pentad}, {pentad72}, {mm}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    try {
      ImageDates::FromOption(c.pattern);
      ADD_FAILURE() << "accepted";
    } catch (const DatesOptionError& e) {
      EXPECT_EQ(std::string(e.what()), c.reason);
    }
  }
}

TEST(ImageDatesTest, ACsvFileListsPeriodsByPathOrFileName) {
  testing::TempDir dir;
  testing::WriteFileText(dir / "dates.csv",
                         "file,start,end\r\n"
                         "a.img,2024-01-01,2024-01-10\r\n"
                         "\"x,y.img\",2024-02-29\r\n"
                         "in/b.img,2023-12-31,2024-01-02\r\n");
  const ImageDates dates = ImageDates::FromOption(dir / "dates.csv");
  EXPECT_EQ(PeriodText(dates.PeriodOf("archive/a.img")), "period 2024-01-01 to 2024-01-10");
  EXPECT_EQ(PeriodText(dates.PeriodOf("x,y.img")), "period 2024-02-29");
  EXPECT_EQ(PeriodText(dates.PeriodOf("in/b.img")), "period 2023-12-31 to 2024-01-02");
  try {
    dates.PeriodOf("other/b.img");
    ADD_FAILURE() << "b.img is listed only under in/";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "not listed in " + dir / "dates.csv");
  }

  const struct {
    const char* text;
    std::string reason;
  } wrong[] = {
      {"a.img,2024-02-30\n", ", line 1: dates are written YYYY-MM-DD"},
      {"file,start\na.img,20240101\n", ", line 2: dates are written YYYY-MM-DD"},
      {"a.img,2024-01-10,2024-01-01\n", ", line 1: the period ends before it starts"},
      {"a.img\n", ", line 1: a row is file,start or file,start,end"},
      {"a.img,2024-01-01\na.img,2024-01-02\n", ", line 2: a.img is listed twice"},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.text);
    testing::WriteFileText(dir / "bad.csv", w.text);
    try {
      ImageDates::FromOption(dir / "bad.csv");
      ADD_FAILURE() << "accepted";
    } catch (const DatesOptionError& e) {
      EXPECT_EQ(std::string(e.what()), dir / "bad.csv" + w.reason);
    }
  }
}

// Dates files as people and spreadsheet programs write them: each row a text, the period of each name it
// lists (PeriodText), or the reason it is refused, naming the line.
TEST(ImageDatesTest, CsvFilesAsSpreadsheetProgramsWriteThemAreRead) {
  using Lookups = std::vector<std::pair<std::string, std::string>>;  // a name and its period or reason
  const struct {
    const char* what;
    std::string text;
    Lookups periods;
    std::string refused = "";  // "line N: REASON" after "FILE, ", when the file is refused
  } cases[] = {
      {"commas and LF",
       "file,start,end\na.img,2024-01-01,2024-01-10\n",
       {{"a.img", "period 2024-01-01 to 2024-01-10"}}},
      {"a UTF-8 byte-order mark before the header",
       "\xEF\xBB\xBF"
       "file,start,end\na.img,2024-01-01\n",
       {{"a.img", "period 2024-01-01"}}},
      {"a byte-order mark before the first row, no header",
       "\xEF\xBB\xBF"
       "a.img,2024-01-01\n",
       {{"a.img", "period 2024-01-01"}}},
      {"semicolons, where the decimal symbol is a comma",
       "file;start;end\r\na.img;2024-01-01;2024-01-10\r\n",
       {{"a.img", "period 2024-01-01 to 2024-01-10"}}},
      {"semicolons and a byte-order mark, as a spreadsheet's CSV UTF-8",
       "\xEF\xBB\xBF"
       "File;Start;End\r\nndvi 1,5.img;2024-02-21;2024-02-29\r\n",
       {{"ndvi 1,5.img", "period 2024-02-21 to 2024-02-29"}}},
      {"commas and a name with a semicolon", "a;b.img,2024-01-01\n", {{"a;b.img", "period 2024-01-01"}}},
      {"CR LF line ends, none after the last row",
       "a.img,2024-01-01\r\nb.img,2024-01-02",
       {{"a.img", "period 2024-01-01"}, {"b.img", "period 2024-01-02"}}},
      {"CR line ends",
       "file,start\ra.img,2024-01-01\rb.img,2024-01-02\r",
       {{"a.img", "period 2024-01-01"}, {"b.img", "period 2024-01-02"}}},
      {"quoted fields: the separator and a doubled quote inside, a quoted date",
       "\"a;\"\"b\"\".img\";\"2024-01-01\"\n\"c.img\";2024-01-02\n",
       {{"a;\"b\".img", "period 2024-01-01"}, {"c.img", "period 2024-01-02"}}},
      {"empty cells at the rows' ends, rows of empty cells",
       "file;start;end;;\na.img;2024-01-01;;;\n;;;;\nb.img;2024-01-02;2024-01-05;;\n;;;;\n",
       {{"a.img", "period 2024-01-01"}, {"b.img", "period 2024-01-02 to 2024-01-05"}}},
      {"a date as a spreadsheet shows it in its locale",
       "a.img;01.01.2024\n",
       {},
       "line 1: dates are written YYYY-MM-DD"},
      {"a fourth cell that is not empty",
       "a.img;2024-01-01;2024-01-02;notes\n",
       {},
       "line 1: a row is file,start or file,start,end"},
      {"a row of the other separator",
       "file;start\na.img,2024-01-01\n",
       {},
       "line 2: a row is file,start or file,start,end"},
      {"a header after the first line",
       "a.img,2024-01-01\nfile,start,end\n",
       {},
       "line 2: dates are written YYYY-MM-DD"},
  };
  testing::TempDir dir;
  const std::string csv = dir / "dates.csv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFileText(csv, c.text);
    try {
      const ImageDates dates = ImageDates::FromOption(csv);
      EXPECT_EQ(c.refused, "") << "accepted";
      for (const auto& [name, expected] : c.periods) {
        std::string got;
        try {
          got = PeriodText(dates.PeriodOf(name));
        } catch (const Error& e) {
          got = std::string(e.what()) == "not listed in " + csv ? "not listed" : e.what();
        }
        EXPECT_EQ(got, expected) << name;
      }
    } catch (const DatesOptionError& e) {
      EXPECT_EQ(std::string(e.what()), csv + ", " + c.refused);
    }
  }
}

// The day count against dates whose distance from 1970-01-01 is known: leap days, century rules, and dates
// before the epoch.
TEST(ImageDatesTest, DaysSinceEpochRoundTrips) {
  const struct {
    CivilDate date;
    std::int64_t days;
  } cases[] = {{{1970, 1, 1}, 0},      {{1969, 12, 31}, -1},   {{2000, 3, 1}, 11017},
               {{2024, 2, 29}, 19782}, {{1900, 3, 1}, -25508}, {{2100, 1, 1}, 47482}};
  for (const auto& c : cases) {
    EXPECT_EQ(DaysSinceEpoch(c.date), c.days) << IsoText(c.date);
    EXPECT_EQ(DateOfDay(c.days), c.date) << c.days;
  }
  for (std::int64_t d = -800000; d <= 800000; d += 367) EXPECT_EQ(DaysSinceEpoch(DateOfDay(d)), d);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The kind of a period from its days alone, its number within the year, and back.
TEST(PeriodsOfTheYearTest, APeriodsDaysGiveItsKindAndItsNumberInTheYear) {
  const struct {
    const char* what;
    Period period;
    std::optional<PeriodKind> kind;
    int number;  // within the year, when of a kind
  } cases[] = {
      {"the first day", {{2023, 1, 1}, {2023, 1, 1}}, PeriodKind::kDay, 1},
      {"29 February", {{2024, 2, 29}, {2024, 2, 29}}, PeriodKind::kDay, 60},
      {"1 March of a leap year", {{2024, 3, 1}, {2024, 3, 1}}, PeriodKind::kDay, 61},
      {"1 March of another year keeps its number", {{2023, 3, 1}, {2023, 3, 1}}, PeriodKind::kDay, 61},
      {"31 December", {{2023, 12, 31}, {2023, 12, 31}}, PeriodKind::kDay, 366},
      {"the first dekad", {{2023, 1, 1}, {2023, 1, 10}}, PeriodKind::kDekad, 1},
      {"the third dekad of a leap February", {{2024, 2, 21}, {2024, 2, 29}}, PeriodKind::kDekad, 6},
      {"the third dekad of February", {{2023, 2, 21}, {2023, 2, 28}}, PeriodKind::kDekad, 6},
      {"the last dekad", {{2023, 12, 21}, {2023, 12, 31}}, PeriodKind::kDekad, 36},
      {"the first pentad", {{2023, 1, 1}, {2023, 1, 5}}, PeriodKind::kPentad, 1},
      {"the sixth pentad of February", {{2023, 2, 26}, {2023, 2, 28}}, PeriodKind::kPentad, 12},
      {"the last pentad", {{2023, 12, 26}, {2023, 12, 31}}, PeriodKind::kPentad, 72},
      {"a month", {{2023, 2, 1}, {2023, 2, 28}}, PeriodKind::kMonth, 2},
      {"a leap February", {{2024, 2, 1}, {2024, 2, 29}}, PeriodKind::kMonth, 2},
      {"a third dekad that stops short", {{2023, 1, 21}, {2023, 1, 30}}, std::nullopt, 0},
      {"a week", {{2023, 1, 2}, {2023, 1, 8}}, std::nullopt, 0},
      {"across months", {{2023, 1, 31}, {2023, 2, 1}}, std::nullopt, 0},
      {"a pentad that does not start a part", {{2023, 1, 2}, {2023, 1, 6}}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KindOfDays(c.period), c.kind);
    if (!c.kind) continue;
    EXPECT_EQ(PeriodOfYear(c.period, *c.kind), c.number);
    const std::optional<Period> back = PeriodInYear(*c.kind, c.number, c.period.start.year);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->start, c.period.start);
    EXPECT_EQ(back->end, c.period.end);
  }
  EXPECT_FALSE(PeriodInYear(PeriodKind::kDay, 60, 2023).has_value()) << "no 29 February in 2023";
  // Every period of every kind of a leap year and of another year has its own number, in order.
  for (const PeriodKind kind :
       {PeriodKind::kDay, PeriodKind::kPentad, PeriodKind::kDekad, PeriodKind::kMonth}) {
    for (const int year : {2023, 2024}) {
      std::int64_t next = DaysSinceEpoch({year, 1, 1});
      for (int number = 1; number <= PeriodsInYear(kind); ++number) {
        const std::optional<Period> p = PeriodInYear(kind, number, year);
        if (!p) continue;
        EXPECT_EQ(DaysSinceEpoch(p->start), next) << PeriodKindName(kind) << " " << number;
        EXPECT_EQ(KindOfDays(*p), kind);
        EXPECT_EQ(PeriodOfYear(*p, kind), number);
        next = DaysSinceEpoch(p->end) + 1;
      }
      EXPECT_EQ(next, DaysSinceEpoch({year + 1, 1, 1})) << PeriodKindName(kind) << " " << year;
    }
  }
}

}  // namespace
}  // namespace quorvel
