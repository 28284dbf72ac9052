#include "series/cube_reader.h"

#include <cmath>
#include <limits>

#include "platform/errors.h"
#include "series/cube_layout.h"

namespace quorvel {

namespace layout = cube_layout;

namespace {

// The values of a variable of one dimension, which must have `length` of them.
std::vector<double> AxisValues(const CubeSource& file, const std::string& path, const std::string& name,
                               std::size_t length) {
  const int variable = file.Variable(name);
  if (file.ShapeOf(variable) != std::vector<std::size_t>{length})
    throw Error(path + ": its " + name + " variable does not hold one value for each of the " +
                std::to_string(length) + " along its dimension");
  std::vector<double> values(length);
  if (length > 0) file.Read(variable, {0}, {length}, values.data());
  return values;
}

// The numbers of a variable's attribute, `otherwise` when it has none; `count` numbers, or raises Error.
std::vector<double> Numbers(const CubeSource& file, const std::string& path, int variable,
                            const std::string& name, std::vector<double> otherwise) {
  const std::size_t count = otherwise.size();
  std::vector<double> numbers = file.Doubles(variable, name).value_or(std::move(otherwise));
  if (numbers.size() != count)
    throw Error(path + ": its attribute " + name + " holds " + std::to_string(numbers.size()) +
                " numbers instead of " + std::to_string(count));
  return numbers;
}

const std::vector<std::string> kCubeDimensions = {layout::kTime, layout::kY, layout::kX};

// Whole days a period can be read from: finite, and within the years 1 to 9999 that the calendar writes.
bool IsDay(double day) {
  return !std::isnan(day) && day >= -719162.0 && day <= 2932896.0;
}

}  // namespace

int DataVariable(const CubeSource& file, const std::string& path, const std::string& variable) {
  // A variable named, or the default name where the file has it.
  if (!variable.empty() || file.FindVariable(layout::kValue)) {
    const std::string name = variable.empty() ? std::string(layout::kValue) : variable;
    const int id = file.Variable(name);
    if (file.ShapeOf(id).size() != 3)
      throw Error(path + ": its " + name + " variable is not of time, y and x");
    return id;
  }
  std::vector<std::string> found;
  int id = -1;
  const std::vector<std::string> names = file.VariableNames();
  for (std::size_t v = 0; v < names.size(); ++v) {
    const int candidate = static_cast<int>(v);
    if (file.DimensionNamesOf(candidate) != kCubeDimensions) continue;
    if (!file.Text(candidate, layout::kGridMapping)) continue;
    found.push_back(names[v]);
    id = candidate;
  }
  if (found.empty()) file.Variable(layout::kValue);  // raises "has no variable value"
  if (found.size() > 1) {
    std::string list;
    for (const std::string& name : found) list += (list.empty() ? "" : ", ") + name;
    throw Error(path + " has several data variables (" + list + "): name the one to read");
  }
  return id;
}

CubeReader::CubeReader(const std::string& path, const std::string& variable)
    : path_(path), file_(OpenCubeSource(path)) {
  value_var_ = DataVariable(*file_, path, variable);
  names_.name = file_->VariableNames()[static_cast<std::size_t>(value_var_)];
  const std::vector<std::size_t> shape = file_->ShapeOf(value_var_);
  const std::size_t times = shape[0];
  grid_.rows = shape[1];
  grid_.cols = shape[2];
  // Checked before anything of its size is read or held in memory.
  if (grid_.rows > kCubeMaxSide || grid_.cols > kCubeMaxSide)
    throw Error(path + ": a grid of " + std::to_string(grid_.rows) + " x " + std::to_string(grid_.cols) +
                " pixels, more than an image can have (" + std::to_string(kCubeMaxSide) + " a side)");
  if (times > kCubeMaxDates)
    throw Error(path + ": " + std::to_string(times) + " dates, more than a cube of Quorvel's may have (" +
                std::to_string(kCubeMaxDates) + ")");
  const ValueType type = file_->TypeOf(value_var_);
  if (type == ValueType::kString) throw Error(path + ": its data variable holds text");
  values_ = type == ValueType::kUbyte ? PixelValues::kStored : PixelValues::kPhysical;
  names_.units = file_->Text(value_var_, layout::kUnits).value_or("");
  names_.long_name = file_->Text(value_var_, layout::kLongName).value_or("");
  names_.standard_name = file_->Text(value_var_, layout::kStandardName).value_or("");

  const std::string grid_mapping = file_->Text(value_var_, layout::kGridMapping).value_or(layout::kCrs);
  const int crs_var = file_->Variable(grid_mapping);
  const std::optional<std::string> wkt = file_->Text(crs_var, layout::kCrsWkt);
  if (!wkt) throw Error(path + ": its " + grid_mapping + " variable has no " + layout::kCrsWkt);
  grid_.crs_wkt = *wkt;
  const bool geostationary =
      file_->Text(crs_var, layout::kGridMappingName).value_or("") == layout::kGeostationary;
  if (geostationary) {
    grid_.coordinate_scale = layout::CoordinateScale(
        true, Numbers(*file_, path, crs_var, layout::kPerspectivePointHeight, {1.0})[0]);
  }

  grid_.xs = AxisValues(*file_, path, layout::kX, grid_.cols);
  grid_.ys = AxisValues(*file_, path, layout::kY, grid_.rows);
  if (grid_.rows >= 2 && grid_.cols >= 2) {
    const double dx = grid_.xs[1] - grid_.xs[0], dy = grid_.ys[0] - grid_.ys[1];
    grid_.transform =
        AffineTransform{grid_.xs[0] - dx / 2, dx, grid_.ys[0] + dy / 2, dy, grid_.xs[0], grid_.ys[0]};
  }

  // The bounds of each date: those `time` names (a climatology's `climatology`), time_bnds otherwise.
  const std::vector<double> starts = AxisValues(*file_, path, layout::kTime, times);
  const int time_var = file_->Variable(layout::kTime);
  const std::string bounds_name =
      file_->Text(time_var, layout::kBounds)
          .value_or(file_->Text(time_var, layout::kClimatology).value_or(layout::kTimeBounds));
  const int bounds_var = file_->Variable(bounds_name);
  if (file_->ShapeOf(bounds_var) != std::vector<std::size_t>{times, 2})
    throw Error(path + ": its " + bounds_name + " variable does not hold two bounds for each date");
  std::vector<double> bounds(times * 2);
  if (times > 0) file_->Read(bounds_var, {0, 0}, {times, 2}, bounds.data());
  for (std::size_t i = 0; i < times; ++i) {
    if (!IsDay(starts[i]) || !IsDay(bounds[2 * i + 1]))
      throw Error(path + ": date " + std::to_string(i + 1) + " has no period of whole days");
    periods_.push_back(layout::PeriodOfTime(starts[i], bounds[2 * i + 1]));
  }

  images_.assign(times, "");
  if (const auto image_var = file_->FindVariable(layout::kImage)) {
    // Its length first: a file may give it a dimension of its own, of any length.
    if (file_->ShapeOf(*image_var) != std::vector<std::size_t>{times})
      throw Error(path + ": its " + layout::kImage + " variable does not name one image for each date");
    images_ = file_->ReadStrings(*image_var);
  }
  record_ = layout::RecordedHeader(*file_, path, static_cast<int>(grid_.rows), static_cast<int>(grid_.cols));
}

std::array<float, 256> CubeReader::ByteValues() const {
  const std::vector<double> range = Numbers(*file_, path_, value_var_, layout::kValidRange, {0, 255});
  const ByteCalibration calibration{Numbers(*file_, path_, value_var_, layout::kScaleFactor, {1})[0],
                                    Numbers(*file_, path_, value_var_, layout::kAddOffset, {0})[0], range[0],
                                    range[1]};
  constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
  std::array<float, 256> table = PhysicalValueTable(calibration, kMissing);
  if (const auto fill = file_->Doubles(value_var_, layout::kFillValue); fill && !fill->empty()) {
    for (int byte = 0; byte < 256; ++byte) {
      if (byte == (*fill)[0]) table[static_cast<std::size_t>(byte)] = kMissing;
    }
  }
  return table;
}

void CubeReader::CheckBlock(const CubeBlock& block, std::size_t out_size, PixelValues wanted) const {
  if (wanted != values_) {
    throw Error(path_ + ": a cube of " +
                (values_ == PixelValues::kStored ? "stored bytes" : "physical values") + " read as " +
                (wanted == PixelValues::kStored ? "stored bytes" : "physical values"));
  }
  const auto beyond = [](std::size_t first, std::size_t count, std::size_t length) {
    return first > length || count > length - first;
  };
  if (beyond(block.first_date, block.dates, dates()) || beyond(block.first_row, block.rows, grid_.rows) ||
      beyond(block.first_col, block.cols, grid_.cols))
    throw Error(path_ + ": a block beyond the cube's " + std::to_string(dates()) + " dates of " +
                std::to_string(grid_.rows) + " x " + std::to_string(grid_.cols) + " pixels");
  if (out_size != block.size()) throw Error(path_ + ": a block read into a buffer of another size");
}

void CubeReader::Read(const CubeBlock& block, std::span<std::uint8_t> out) const {
  CheckBlock(block, out.size(), PixelValues::kStored);
  if (block.size() == 0) return;
  file_->Read(value_var_, {block.first_date, block.first_row, block.first_col},
              {block.dates, block.rows, block.cols}, out.data());
}

void CubeReader::Read(const CubeBlock& block, std::span<float> out) const {
  CheckBlock(block, out.size(), PixelValues::kPhysical);
  if (block.size() == 0) return;
  file_->Read(value_var_, {block.first_date, block.first_row, block.first_col},
              {block.dates, block.rows, block.cols}, out.data());
}

void CubeReader::ReadValues(const CubeBlock& block, const std::array<float, 256>& table,
                            std::span<float> out) const {
  if (values_ == PixelValues::kPhysical) {
    Read(block, out);
    return;
  }
  std::vector<std::uint8_t> bytes(out.size());
  Read(block, std::span(bytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = table[bytes[i]];
}

}  // namespace quorvel
