// The layout of a time-series cube and of what is made from it (a climatology, an anomaly cube), which their
// writers and readers share: the names of dimensions, variables and attributes, how the time axis counts
// days, how x and y relate to the map coordinates of the coordinate system, and which name of an image is
// kept.
//
// A cube has the dimensions time (unlimited, so that dates can be added), y and x (and nv, the two bounds of
// a period); the coordinate variables x and y (the pixel centres) and time (days since 1970-01-01 at each
// period's start) with time_bnds (each period's first day and the day after its last); the data variable, of
// time, y and x, whose `grid_mapping` names the variable `crs` (its `crs_wkt` the coordinate system as WKT2,
// and CF's grid-mapping attributes where CF defines the projection); and `image`, the file each date came
// from. The data variable is named `value` unless stack was given --name; it holds stored bytes (ubyte, with
// the calibration as `scale_factor` and `add_offset`, the valid bytes as `valid_range` and the missing byte
// as `_FillValue` when it lies outside them) or physical values (float, `_FillValue` NaN), with `long_name`
// and, when known, `units` and `standard_name`. The global attributes `windisp_*` record the grid and the
// kind of the images (RecordedHeader), so that images added later and climatologies compared later can be
// checked against them.
//
// Which variable is the data: `value` where a file has one, otherwise the one variable of the dimensions
// (time, y, x) that has a `grid_mapping` attribute. A file with several (a climatology: one per statistic)
// is read by naming the one wanted.
//
// A climatology (CF-1.8, section 7.4) has the same x, y and crs, and along time one entry per period of the
// year that the cube's dates have: `time` (the period's first day in the first base year that has it) with
// the attribute `climatology` naming `climatology_bnds` (the period's first day in that year and the day
// after its last in the last base year that has it), `period_of_year` (its number, 1 to 36 for dekads), and
// per statistic a variable NAME_mean, NAME_median, NAME_min, NAME_max, NAME_std (float, NaN where no value)
// and NAME_count (ushort), NAME the cube's data variable's name, each with `cell_methods` "time: mean within
// years time: STATISTIC over years". An anomaly cube is a cube of floats named NAME_difference,
// NAME_percent, NAME_standardized or NAME_vci.
#pragma once

#include <optional>
#include <string>

#include "image/image_header.h"
#include "series/archive_dates.h"
#include "series/cube_store.h"
#include "series/store_writer.h"

namespace quorvel::cube_layout {

// Dimensions, and the variables along them.
inline constexpr char kTime[] = "time";
inline constexpr char kY[] = "y";
inline constexpr char kX[] = "x";
inline constexpr char kBoundsDimension[] = "nv";
// Variables.
inline constexpr char kTimeBounds[] = "time_bnds";
inline constexpr char kValue[] = "value";  // the data variable's name unless one is given
inline constexpr char kCrs[] = "crs";
inline constexpr char kImage[] = "image";
inline constexpr char kClimatologyBounds[] = "climatology_bnds";
inline constexpr char kPeriodOfYear[] = "period_of_year";
// Attributes of a data variable.
inline constexpr char kGridMapping[] = "grid_mapping";
inline constexpr char kScaleFactor[] = "scale_factor";
inline constexpr char kAddOffset[] = "add_offset";
inline constexpr char kValidRange[] = "valid_range";
inline constexpr char kFillValue[] = "_FillValue";
inline constexpr char kUnits[] = "units";
inline constexpr char kLongName[] = "long_name";
inline constexpr char kStandardName[] = "standard_name";
inline constexpr char kCellMethods[] = "cell_methods";
inline constexpr char kAncillaryVariables[] = "ancillary_variables";
// Attributes of `time`: which variable holds its bounds.
inline constexpr char kBounds[] = "bounds";
inline constexpr char kClimatology[] = "climatology";
// Attributes of `crs`, and the grid mapping whose x and y are scaled.
inline constexpr char kCrsWkt[] = "crs_wkt";
inline constexpr char kGridMappingName[] = "grid_mapping_name";
inline constexpr char kGeostationary[] = "geostationary";
inline constexpr char kPerspectivePointHeight[] = "perspective_point_height";
// Global attributes: the history of the file, and what a climatology was made of (the cube's data
// variable's name, the kind of its periods and the first and last base year).
inline constexpr char kHistory[] = "history";
inline constexpr char kSource[] = "source";
inline constexpr char kClimatologyOf[] = "climatology_of";
inline constexpr char kClimatologyPeriod[] = "climatology_period";
inline constexpr char kClimatologyBaseYears[] = "climatology_base_years";

// The unit of `time` and of its bounds.
inline constexpr char kTimeUnits[] = "days since 1970-01-01";

// The compression levels of every variable written compressed: deflate's 1 compresses these rasters nearly as
// well as the default 6 in a fraction of its time.
inline constexpr int kDeflateLevel = 1;
inline constexpr int kZstdLevel = 3;

// The cube's x and y are the map coordinates of its coordinate system times this factor: CF measures the
// geostationary view in radians of scan angle, the map's metres over the satellite's height; every other
// grid keeps the coordinate system's own unit (factor 1).
double CoordinateScale(bool geostationary, double satellite_height_m);

// A period on the time axis: `time` is its first day, its bounds that day and the day after its last. And
// back: the period of a date's `time` and upper bound (of kind kListed: a cube keeps no kind).
double TimeOf(const Period& period);
double DayAfter(const Period& period);
Period PeriodOfTime(double time, double day_after);

// What `image` keeps of an image's path: its file name, by the system's separators.
std::string ImageName(const std::string& path);

// What a data variable is called and what it holds, as its attributes say.
struct VariableNames {
  std::string name = kValue;
  std::string units;  // empty: no `units`
  std::string long_name;
  std::string standard_name;  // empty: no `standard_name`
};

// Whether `name` can name a data variable: CF's form (a letter, then letters, digits and underscores) and
// none of the cube's other variables and dimensions.
bool IsDataVariableName(const std::string& name);
// Whether `name` has the form of a CF standard name (lower-case letters, digits and underscores, starting
// with a letter). The table of standard names itself is not consulted.
bool IsStandardNameForm(const std::string& name);

// The climatology's statistics, in the order of its variables.
enum class Statistic { kMean, kMedian, kMinimum, kMaximum, kStandardDeviation, kCount };
inline constexpr Statistic kStatistics[] = {Statistic::kMean,
                                            Statistic::kMedian,
                                            Statistic::kMinimum,
                                            Statistic::kMaximum,
                                            Statistic::kStandardDeviation,
                                            Statistic::kCount};
// "ndvi_mean", "ndvi_median", "ndvi_min", "ndvi_max", "ndvi_std", "ndvi_count".
std::string StatisticVariable(const std::string& name, Statistic statistic);
// CF's method over the years: "mean", "median", "minimum", "maximum", "standard_deviation"; the count's
// "sum" (of the valid values' number).
std::string StatisticMethod(Statistic statistic);

// The anomalies, and the name, unit and formula of each.
enum class AnomalyKind { kDifference, kPercent, kStandardized, kVci };
// "ndvi_difference", "ndvi_percent", "ndvi_standardized", "ndvi_vci".
std::string AnomalyVariable(const std::string& name, AnomalyKind kind);
// "difference", "percent", "standardized", "vci".
std::string AnomalyKindName(AnomalyKind kind);

// The global attributes that record the images' grid and kind (windisp_image_kind,
// windisp_projection_code, windisp_R1_to_R8, windisp_valid_bytes, windisp_missing_value,
// windisp_calibration), each real exactly as the header held it.
void PutRecord(StoreWriter& store, const ImageHeader& header);
// The header they record (its size `rows` x `cols`, no title), or nothing when a file has none of them.
// Raises Error naming `path` when they are there but incomplete or out of their ranges.
std::optional<ImageHeader> RecordedHeader(const CubeSource& file, const std::string& path, int rows,
                                          int cols);

}  // namespace quorvel::cube_layout
