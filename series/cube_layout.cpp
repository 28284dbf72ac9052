#include "series/cube_layout.h"

#include <cmath>

#include "platform/errors.h"
#include "platform/paths.h"

namespace quorvel::cube_layout {

namespace {

constexpr char kRecordImageKind[] = "windisp_image_kind";
constexpr char kRecordProjectionCode[] = "windisp_projection_code";
constexpr char kRecordReals[] = "windisp_R1_to_R8";
constexpr char kRecordValidBytes[] = "windisp_valid_bytes";
constexpr char kRecordMissingValue[] = "windisp_missing_value";
constexpr char kRecordCalibration[] = "windisp_calibration";

double Real(const SixByteReal& r) {
  return static_cast<double>(ToExtended(r));
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double CoordinateScale(bool geostationary, double satellite_height_m) {
  return geostationary ? 1.0 / satellite_height_m : 1.0;
}

double TimeOf(const Period& period) {
  return static_cast<double>(DaysSinceEpoch(period.start));
}

double DayAfter(const Period& period) {
  return static_cast<double>(DaysSinceEpoch(period.end) + 1);
}

Period PeriodOfTime(double time, double day_after) {
  return {DateOfDay(std::llround(time)), DateOfDay(std::llround(day_after) - 1), PeriodKind::kListed};
}

std::string ImageName(const std::string& path) {
  return FileNameOf(path);
}

bool IsDataVariableName(const std::string& name) {
  if (name.empty() || !IsLetter(name[0])) return false;
  for (const char c : name) {
    if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
  }
  for (const char* taken :
       {kTime, kY, kX, kBoundsDimension, kTimeBounds, kCrs, kImage, kClimatologyBounds, kPeriodOfYear}) {
    if (name == taken) return false;
  }
  return true;
}

bool IsStandardNameForm(const std::string& name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  for (const char c : name) {
    if (!(c >= 'a' && c <= 'z') && !IsDigit(c) && c != '_') return false;
  }
  return true;
}

std::string StatisticVariable(const std::string& name, Statistic statistic) {
  switch (statistic) {
    case Statistic::kMean: return name + "_mean";
    case Statistic::kMedian: return name + "_median";
    case Statistic::kMinimum: return name + "_min";
    case Statistic::kMaximum: return name + "_max";
    case Statistic::kStandardDeviation: return name + "_std";
    case Statistic::kCount: break;
  }
  return name + "_count";
}

std::string StatisticMethod(Statistic statistic) {
  switch (statistic) {
    case Statistic::kMean: return "mean";
    case Statistic::kMedian: return "median";
    case Statistic::kMinimum: return "minimum";
    case Statistic::kMaximum: return "maximum";
    case Statistic::kStandardDeviation: return "standard_deviation";
    case Statistic::kCount: break;
  }
  return "sum";
}

std::string AnomalyKindName(AnomalyKind kind) {
  switch (kind) {
    case AnomalyKind::kDifference: return "difference";
    case AnomalyKind::kPercent: return "percent";
    case AnomalyKind::kStandardized: return "standardized";
    case AnomalyKind::kVci: break;
  }
  return "vci";
}

std::string AnomalyVariable(const std::string& name, AnomalyKind kind) {
  return name + "_" + AnomalyKindName(kind);
}

void PutRecord(StoreWriter& store, const ImageHeader& h) {
  const int global = StoreWriter::kGlobal;
  store.PutInts(global, kRecordImageKind, {h.ImageKind});
  store.PutInts(global, kRecordProjectionCode, {h.ProjectionCode});
  store.PutDoubles(
      global, kRecordReals,
      {Real(h.R1), Real(h.R2), Real(h.R3), Real(h.R4), Real(h.R5), Real(h.R6), Real(h.R7), Real(h.R8)});
  store.PutInts(global, kRecordValidBytes, {h.LowestValid, h.HighestValid});
  store.PutInts(global, kRecordMissingValue, {h.MissingValue});
  store.PutDoubles(global, kRecordCalibration, {Real(h.Slope), Real(h.Intercept)});
}

std::optional<ImageHeader> RecordedHeader(const CubeSource& file, const std::string& path, int rows,
                                          int cols) {
  const int global = CubeSource::kGlobal;
  const auto kind = file.Doubles(global, kRecordImageKind);
  if (!kind) return std::nullopt;
  const auto wrong = [&path](const std::string& name) {
    return Error(path + ": its global attribute " + name + " does not record the images' grid and kind");
  };
  // Whole numbers from `lowest` to `highest`, `count` of them.
  const auto integers = [&](const char* name, std::size_t count, double lowest, double highest) {
    const auto values = file.Doubles(global, name);
    if (!values || values->size() != count) throw wrong(name);
    for (const double v : *values) {
      if (!(v >= lowest && v <= highest) || v != std::floor(v)) throw wrong(name);
    }
    return *values;
  };
  // Reals a header can hold (a six-byte real reaches 2^127).
  const auto reals = [&](const char* name, std::size_t count) {
    const auto values = file.Doubles(global, name);
    if (!values || values->size() != count) throw wrong(name);
    std::vector<SixByteReal> out;
    for (const double v : *values) {
      if (!(std::fabs(v) < 0x1p127)) throw wrong(name);
      out.push_back(FromExtended(v));
    }
    return out;
  };
  ImageHeader h;
  h.ImageKind = static_cast<std::uint8_t>(integers(kRecordImageKind, 1, 0, 255)[0]);
  h.ProjectionCode = static_cast<std::uint8_t>(integers(kRecordProjectionCode, 1, 0, 255)[0]);
  h.Rows = static_cast<std::int16_t>(rows);
  h.Cols = static_cast<std::int16_t>(cols);
  const std::vector<SixByteReal> r = reals(kRecordReals, 8);
  h.R1 = r[0], h.R2 = r[1], h.R3 = r[2], h.R4 = r[3], h.R5 = r[4], h.R6 = r[5], h.R7 = r[6], h.R8 = r[7];
  const std::vector<double> valid = integers(kRecordValidBytes, 2, 0, 255);
  h.LowestValid = static_cast<std::uint8_t>(valid[0]);
  h.HighestValid = static_cast<std::uint8_t>(valid[1]);
  h.MissingValue = static_cast<std::uint8_t>(integers(kRecordMissingValue, 1, 0, 255)[0]);
  const std::vector<SixByteReal> calibration = reals(kRecordCalibration, 2);
  h.Slope = calibration[0];
  h.Intercept = calibration[1];
  return h;
}

}  // namespace quorvel::cube_layout
