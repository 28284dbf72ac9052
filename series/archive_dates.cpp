/*
 * Works out which calendar days an image covers, either from a CSV list or from its file name and
 * a pattern, with the date arithmetic that needs. FromOption decides between the two: a CSV goes
 * to FromCsv and becomes a table of periods, while a pattern is cut into tokens and its
 * combination of fields checked. Later, PeriodOf looks an image up in that table, or has Match
 * read the numbers out of the name and PeriodFromValues turn them into a period. Faults of the
 * option raise DatesOptionError while the object is built; those of a single image raise Error
 * from PeriodOf. The free functions convert between dates, day counts, periods and a period's
 * number in the year.
 */
#include "series/archive_dates.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>

#include "platform/paths.h"
#include "series/csv_table.h"

namespace quorvel {

namespace {

struct FieldSpec {
  const char* name;
  int width;
};

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Letter case is ignored, so "DATES.CSV" counts too. The cast to unsigned char matters because
// tolower is undefined for negative values other than EOF, which non-ASCII bytes are where char is
// signed.
bool EndsWithCsv(const std::string& value) {
  if (value.size() < 4) return false;
  std::string end = value.substr(value.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".csv";
}

// FromCsv asks this of the first row alone, so a cell "file" further down is an ordinary image
// name.
bool IsHeaderName(const std::string& field) {
  std::string lower = field;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "file";
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be known to lie in 1 to 12: it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The civil-date algorithms of H. Hinnant, "chrono-Compatible Low-Level Date Algorithms": eras of 400 years
// of 146097 days, years counted from March so that the leap day ends the year.
std::int64_t DaysSinceEpoch(const CivilDate& date) {
  // January and February count as the last months of the year before, which puts 29 February at
  // the very end of a year.
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  // Integer division truncates towards zero, so negative years are shifted first to round down:
  // year -1 gives -400 / 400, era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  // The month is counted from March as 0, and (153 * m + 2) / 5 is the number of days before it:
  // 31 for April (m = 1), 61 for May (m = 2).
  const std::int64_t day_of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // The last constant makes 1970-01-01 day 0: era 4 gives 584388 and the day of the era is 135080,
  // together 719468.
  return era * 146097 + day_of_era - 719468;
}

// The inverse of DaysSinceEpoch, with the same shift, eras and years from March; negative day
// counts are rounded down to their era in the same way.
CivilDate DateOfDay(std::int64_t days_since_epoch) {
  const std::int64_t z = days_since_epoch + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives the year. The last day of
  // an era, 146096, becomes 146096 - 100 + 4 - 1 = 145999 and stays in year 399; without the last
  // term it would spill into year 400.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // The month from March as 0, undoing the formula of DaysSinceEpoch: day 306 gives 1532 / 153 =
  // 10, which is January, and its day is 306 - 306 + 1 = 1.
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  CivilDate d;
  d.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(year_of_era + era * 400 + (d.month <= 2 ? 1 : 0));
  return d;
}

std::string IsoText(const CivilDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// Strict on purpose of the form YYYY-MM-DD: "2024-6-21" and text with spaces around it give
// nothing, and so does a day the calendar lacks, such as 2023-02-29.
std::optional<CivilDate> ParseIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&text](std::size_t from, std::size_t length, int& out) {
    for (std::size_t i = from; i < from + length; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    // The result needs no check: the loop has seen only digits, and four of them at most fit an
    // int.
    std::from_chars(text.data() + from, text.data() + from + length, out);
    return true;
  };
  CivilDate d;
  if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return std::nullopt;
  // The month is tested before DaysInMonth is called, which would otherwise read outside its
  // table.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month))
    return std::nullopt;
  return d;
}

std::string PeriodKindName(PeriodKind kind) {
  switch (kind) {
    case PeriodKind::kDay: return "day";
    case PeriodKind::kPentad: return "pentad";
    case PeriodKind::kDekad: return "dekad";
    case PeriodKind::kMonth: return "month";
    case PeriodKind::kListed: break;
  }
  return "period";
}

std::string PeriodText(const Period& period) {
  std::string text = PeriodKindName(period.kind) + " " + IsoText(period.start);
  if (period.end != period.start) text += " to " + IsoText(period.end);
  return text;
}

// Judges by the two dates and ignores period.kind, so a listed period can be recognised as a
// regular one. 2023-02-21 to 2023-02-28 is a dekad and 2023-02-26 to 2023-02-28 a pentad, both
// ending with the month; 2023-02-21 to 2023-02-27 is neither.
std::optional<PeriodKind> KindOfDays(const Period& period) {
  const CivilDate& a = period.start;
  const CivilDate& b = period.end;
  if (a == b) return PeriodKind::kDay;
  if (a.year != b.year || a.month != b.month) return std::nullopt;
  const int month_end = DaysInMonth(a.year, a.month);
  if (a.day == 1 && b.day == month_end) return PeriodKind::kMonth;
  // A dekad or a pentad: its first day and its last, the last part of each running to the month's end.
  const auto split = [&](int length, int parts) {
    if ((a.day - 1) % length != 0) return false;
    const int part = (a.day - 1) / length + 1;
    // Day 31 passes the test above but would begin a fourth dekad or a seventh pentad, which do
    // not exist.
    if (part > parts) return false;
    return b.day == (part == parts ? month_end : a.day + length - 1);
  };
  if (split(10, 3)) return PeriodKind::kDekad;
  if (split(5, 6)) return PeriodKind::kPentad;
  return std::nullopt;
}

// Days number 366 because PeriodOfYear counts them on a leap year's calendar, whatever the year.
// Listed periods have no place in the year and give 0.
int PeriodsInYear(PeriodKind kind) {
  switch (kind) {
    case PeriodKind::kDay: return 366;
    case PeriodKind::kPentad: return 72;
    case PeriodKind::kDekad: return 36;
    case PeriodKind::kMonth: return 12;
    case PeriodKind::kListed: break;
  }
  return 0;
}

// Numbers from 1, using the period's start and the kind passed, not period.kind. The start must be
// one that this kind has: 21 June is dekad 5 * 3 + 2 + 1 = 18 and pentad 5 * 6 + 4 + 1 = 35, but a
// 31st would get the number of the next month's first pentad.
int PeriodOfYear(const Period& period, PeriodKind kind) {
  const CivilDate& a = period.start;
  switch (kind) {
    case PeriodKind::kDay: {
      // Thus 1 March is day 61 in every year, and 60 belongs to 29 February alone. This differs
      // from the {ddd} field of a file name, which counts the days of the actual year.
      int day = a.day;  // on the calendar of a leap year: 2000's
      for (int month = 1; month < a.month; ++month) day += DaysInMonth(2000, month);
      return day;
    }
    case PeriodKind::kPentad: return (a.month - 1) * 6 + (a.day - 1) / 5 + 1;
    case PeriodKind::kDekad: return (a.month - 1) * 3 + (a.day - 1) / 10 + 1;
    case PeriodKind::kMonth: return a.month;
    case PeriodKind::kListed: break;
  }
  return 0;
}

// The inverse of PeriodOfYear for a given year. The number is not checked and must lie in 1 to
// PeriodsInYear(kind). Nothing is returned for a listed kind, or for day 60 in a year without 29
// February.
std::optional<Period> PeriodInYear(PeriodKind kind, int number, int year) {
  const auto within_month = [&](int month, int part, int length, int parts) {
    const int first = 1 + length * (part - 1);
    return Period{{year, month, first},
                  {year, month, part == parts ? DaysInMonth(year, month) : first + length - 1},
                  kind};
  };
  switch (kind) {
    case PeriodKind::kDay: {
      // Months are taken off on the leap calendar: 61 leaves 30 after January and 1 after
      // February, so 1 March. Number 60 stops at 29 in February, which the next test refuses in a
      // common year.
      int month = 1, day = number;
      while (month < 12 && day > DaysInMonth(2000, month)) day -= DaysInMonth(2000, month++);
      if (day > DaysInMonth(year, month)) return std::nullopt;
      return Period{{year, month, day}, {year, month, day}, kind};
    }
    case PeriodKind::kPentad: return within_month((number - 1) / 6 + 1, (number - 1) % 6 + 1, 5, 6);
    // Dekad 18 is month 17 / 3 + 1 = 6 and part 17 % 3 + 1 = 3, hence 21 to 30 June.
    case PeriodKind::kDekad: return within_month((number - 1) / 3 + 1, (number - 1) % 3 + 1, 10, 3);
    case PeriodKind::kMonth:
      return Period{{year, number, 1}, {year, number, DaysInMonth(year, number)}, kind};
    case PeriodKind::kListed: break;
  }
  return std::nullopt;
}

std::string PeriodOfYearText(PeriodKind kind, int number) {
  return PeriodKindName(kind) + " " + std::to_string(number) + " of the year";
}

ImageDates ImageDates::FromCsv(const std::string& text, const std::string& name) {
  CsvTable table;
  try {
    table = ParseCsvTable(text, name, CsvSeparatorRule::kLastOnFirstLine);
  } catch (const Error& e) {
    throw DatesOptionError(e.what());
  }
  ImageDates dates;
  // PeriodOf takes a non-empty csv_path_ as the sign that the table, not a pattern, is to be used.
  dates.csv_path_ = name;
  for (std::size_t index = 0; index < table.rows.size(); ++index) {
    std::vector<std::string>& f = table.rows[index].fields;
    // A spreadsheet writes every row as wide as its widest: the cells left empty at a row's end are none.
    while (f.size() > 1 && f.back().empty()) f.pop_back();
    // The trimming stops at one cell, so a row of empty cells only ends up here and is skipped
    // like a blank line.
    if (f.size() == 1 && f[0].empty()) continue;
    if (index == 0 && IsHeaderName(f[0])) continue;  // the header line
    const auto wrong = [&](const std::string& why) {
      return DatesOptionError(name + ", line " + std::to_string(table.rows[index].line) + ": " + why);
    };
    // Only cells at the end were dropped: "a.tif,2024-01-01," is a single day, while
    // "a.tif,,2024-01-10" keeps its empty start and fails as a date below.
    if (f.size() < 2 || f.size() > 3 || f[0].empty()) throw wrong("a row is file,start or file,start,end");
    const auto start = ParseIsoDate(f[1]);
    const auto end = f.size() == 3 ? ParseIsoDate(f[2]) : start;
    if (!start || !end) throw wrong("dates are written YYYY-MM-DD");
    if (*end < *start) throw wrong("the period ends before it starts");
    // emplace leaves an existing entry alone and reports it, which is how a repeated name is
    // caught. Names are compared exactly as written.
    if (!dates.listed_.emplace(f[0], Period{*start, *end, PeriodKind::kListed}).second)
      throw wrong(f[0] + " is listed twice");
  }
  return dates;
}

ImageDates ImageDates::FromOption(const std::string& value) {
  ImageDates dates;
  // A brace marks a pattern even when the text ends in .csv.
  if (EndsWithCsv(value) && value.find('{') == std::string::npos) {
    std::string text;
    try {
      text = ReadCsvText(value);
    } catch (const Error&) {
      throw DatesOptionError("cannot read the dates file " + value);
    }
    return FromCsv(text, value);
  }

  // A new field must be added here and to kWidths in Match, whose at() throws for a field it
  // lacks.
  static const std::map<std::string, std::pair<Field, int>> kFields = {
      {"yyyy", {Field::kYear4, 4}},      {"yy", {Field::kYear2, 2}},      {"mm", {Field::kMonth, 2}},
      {"dd", {Field::kDay, 2}},          {"ddd", {Field::kDayOfYear, 3}}, {"dekad", {Field::kDekad, 1}},
      {"dekad36", {Field::kDekad36, 2}}, {"pentad", {Field::kPentad, 1}}, {"pentad72", {Field::kPentad72, 2}},
  };
  dates.pattern_ = value;
  std::set<Field> seen;
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '*') {
      // Neighbouring stars become one token: they match the same names, and Match has fewer splits
      // to try.
      if (dates.tokens_.empty() || dates.tokens_.back().type != Token::Type::kAnyText)
        dates.tokens_.push_back({Token::Type::kAnyText, "", {}});
      ++i;
    } else if (value[i] == '{') {
      const std::size_t close = value.find('}', i);
      if (close == std::string::npos)
        throw DatesOptionError("the dates pattern " + value + " has an unclosed {");
      const std::string name = value.substr(i + 1, close - i - 1);
      const auto found = kFields.find(name);
      if (found == kFields.end())
        throw DatesOptionError("the dates pattern " + value + " has an unknown field {" + name + "}");
      // A repeated field is refused because Values holds one number per field, so the second would
      // overwrite the first.
      if (!seen.insert(found->second.first).second)
        throw DatesOptionError("the dates pattern " + value + " has the field {" + name + "} twice");
      dates.tokens_.push_back({Token::Type::kField, name, found->second.first});
      i = close + 1;
    } else {
      if (dates.tokens_.empty() || dates.tokens_.back().type != Token::Type::kLiteral)
        dates.tokens_.push_back({Token::Type::kLiteral, "", {}});
      dates.tokens_.back().text += value[i++];
    }
  }
  const auto has = [&seen](Field f) { return seen.count(f) == 1; };
  const auto wrong = [&value](const std::string& why) {
    return DatesOptionError("the dates pattern " + value + " " + why);
  };
  // Equal means both or neither, and each is wrong.
  if (has(Field::kYear4) == has(Field::kYear2)) throw wrong("needs one year field, {yyyy} or {yy}");
  const int within_month = has(Field::kDay) + has(Field::kDekad) + has(Field::kPentad);
  const int within_year = has(Field::kDayOfYear) + has(Field::kDekad36) + has(Field::kPentad72);
  // The flags add up as 0 or 1. {mm} may go with a part of the month but not with {ddd}, {dekad36}
  // or {pentad72}, which already fix the month. PeriodFromValues relies on these checks when it
  // reads the month without testing that it is there.
  if (within_month + within_year > 1 || (within_year == 1 && has(Field::kMonth)))
    throw wrong(
        "gives two periods: use one of {mm}{dd}, {ddd}, {mm}{dekad}, {dekad36}, {mm}{pentad}, "
        "{pentad72}, {mm}");
  if (within_month == 1 && !has(Field::kMonth)) throw wrong("needs {mm} with {dd}, {dekad} or {pentad}");
  if (within_month + within_year == 0 && !has(Field::kMonth))
    throw wrong("gives no period: add {mm}, {mm}{dd}, {ddd}, {dekad36} or another period field");
  return dates;
}

// Matches the tokens from `token` on against the name from `at` on, by recursion, and succeeds
// only if both end together. A failed try may leave numbers in `values`; a later success
// overwrites them, as it passes through every field again. After a false result they mean nothing.
bool ImageDates::Match(const std::string& name, std::size_t token, std::size_t at, Values& values) const {
  if (token == tokens_.size()) return at == name.size();
  const Token& t = tokens_[token];
  switch (t.type) {
    case Token::Type::kLiteral:
      // `at` never passes the name's end, where compare would throw: a literal must be there in
      // full and a field checks its width first.
      return name.compare(at, t.text.size(), t.text) == 0 &&
             Match(name, token + 1, at + t.text.size(), values);
    case Token::Type::kAnyText:
      // The shortest text first: the first match, reading from the left, decides.
      for (std::size_t end = at; end <= name.size(); ++end) {
        // With "*{yyyy}*", the name "a12345" gives the year 1234: the star takes "a" and the
        // longer "a1" is never tried.
        if (Match(name, token + 1, end, values)) return true;
      }
      return false;
    case Token::Type::kField: {
      static const std::map<Field, int> kWidths = {
          {Field::kYear4, 4},   {Field::kYear2, 2},     {Field::kMonth, 2},
          {Field::kDay, 2},     {Field::kDayOfYear, 3}, {Field::kDekad, 1},
          {Field::kDekad36, 2}, {Field::kPentad, 1},    {Field::kPentad72, 2},
      };
      const std::size_t width = static_cast<std::size_t>(kWidths.at(t.field));
      if (at + width > name.size()) return false;
      int number = 0;
      for (std::size_t i = at; i < at + width; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
        number = number * 10 + (name[i] - '0');
      }
      values[t.field] = number;
      return Match(name, token + 1, at + width, values);
    }
  }
  return false;
}

// Checks the ranges that Match leaves open, since it only looks for digits, and builds the period.
// The most specific fields come first; the plain month is what remains at the end.
Period ImageDates::PeriodFromValues(const Values& v) const {
  const auto has = [&v](Field f) { return v.count(f) == 1; };
  const auto out_of_range = [](const std::string& what, int value, const std::string& range) {
    return Error(what + " " + std::to_string(value) + " is out of range, " + range);
  };
  int year = has(Field::kYear4) ? v.at(Field::kYear4) : 0;
  if (has(Field::kYear2)) {
    const int yy = v.at(Field::kYear2);
    year = yy < 50 ? 2000 + yy : 1900 + yy;  // 00 to 49: 2000 to 2049; 50 to 99: 1950 to 1999
  }
  // Stops {yyyy} read as 0000; two-digit years have become 1950 to 2049 by now.
  if (year < 1) throw out_of_range("year", year, "0001 to 9999");
  const auto month_checked = [&](int month) {
    if (month < 1 || month > 12) throw out_of_range("month", month, "01 to 12");
    return month;
  };
  const auto month_period = [&](int month, int first, int last, PeriodKind kind) {
    return Period{{year, month, first}, {year, month, last}, kind};
  };

  if (has(Field::kDayOfYear)) {
    const int day = v.at(Field::kDayOfYear), days = IsLeapYear(year) ? 366 : 365;
    if (day < 1 || day > days)
      throw out_of_range("day of the year", day,
                         "001 to " + std::to_string(days) + " in " + std::to_string(year));
    // Going through the day count lets the leap day fall into place: day 173 is 21 June in 2024
    // and 22 June in 2023.
    const CivilDate date = DateOfDay(DaysSinceEpoch({year, 1, 1}) + day - 1);
    return {date, date, PeriodKind::kDay};
  }
  if (has(Field::kDekad36) || has(Field::kDekad)) {
    int month, dekad;
    if (has(Field::kDekad36)) {
      const int d = v.at(Field::kDekad36);
      if (d < 1 || d > 36) throw out_of_range("dekad", d, "01 to 36");
      month = (d - 1) / 3 + 1;
      dekad = (d - 1) % 3 + 1;
    } else {
      month = month_checked(v.at(Field::kMonth));
      dekad = v.at(Field::kDekad);
      if (dekad < 1 || dekad > 3) throw out_of_range("dekad", dekad, "1 to 3");
    }
    const int first = 1 + 10 * (dekad - 1);
    return month_period(month, first, dekad == 3 ? DaysInMonth(year, month) : first + 9, PeriodKind::kDekad);
  }
  if (has(Field::kPentad72) || has(Field::kPentad)) {
    int month, pentad;
    if (has(Field::kPentad72)) {
      const int p = v.at(Field::kPentad72);
      if (p < 1 || p > 72) throw out_of_range("pentad", p, "01 to 72");
      // Pentad 72 is month 71 / 6 + 1 = 12 and part 71 % 6 + 1 = 6, so 26 to 31 December.
      month = (p - 1) / 6 + 1;
      pentad = (p - 1) % 6 + 1;
    } else {
      month = month_checked(v.at(Field::kMonth));
      pentad = v.at(Field::kPentad);
      if (pentad < 1 || pentad > 6) throw out_of_range("pentad", pentad, "1 to 6");
    }
    const int first = 1 + 5 * (pentad - 1);
    return month_period(month, first, pentad == 6 ? DaysInMonth(year, month) : first + 4,
                        PeriodKind::kPentad);
  }
  const int month = month_checked(v.at(Field::kMonth));
  if (has(Field::kDay)) {
    const int day = v.at(Field::kDay), days = DaysInMonth(year, month);
    if (day < 1 || day > days)
      throw out_of_range("day", day,
                         "01 to " + TwoDigits(days) + " in " + std::to_string(year) + "-" + TwoDigits(month));
    return month_period(month, day, day, PeriodKind::kDay);
  }
  return month_period(month, 1, DaysInMonth(year, month), PeriodKind::kMonth);
}

// In a list, the path as given wins over the bare file name, so one image can be listed apart from
// others of the same name in other directories. A pattern sees the file name alone. The errors do
// not say which image they concern.
Period ImageDates::PeriodOf(const std::string& path) const {
  if (!csv_path_.empty()) {
    auto found = listed_.find(path);
    if (found == listed_.end()) found = listed_.find(FileNameOf(path));
    if (found == listed_.end()) throw Error("not listed in " + csv_path_);
    return found->second;
  }
  Values values;
  if (!Match(FileNameOf(path), 0, 0, values))
    throw Error("the file name does not match the dates pattern " + pattern_);
  return PeriodFromValues(values);
}

}  // namespace quorvel
