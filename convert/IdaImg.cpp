#include "convert/IdaImg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/extended_math.h"
#include "platform/fp.h"
#include "platform/message_box.h"
#include "projection/projectn.h"

namespace quorvel {

namespace {

// GetPixel reads through a window of this many bytes of the file.
constexpr std::size_t kWindowSize = std::size_t{1} << 20;

// The pixel width uses pi at full extended precision, unlike the projections.
constexpr Extended kFullPi = 3.14159265358979323851L;
// 4000 km over 36 degrees: 111.11 km per degree of longitude at the equator.
constexpr Extended kKmPer36Degrees = 4000.0L;

// Replaces every byte outside [lowest, highest] by `missing`. Written so that the compiler turns each run of
// 64 bytes into vector instructions of the processor's baseline (SSE2 on any x86-64): one comparison and one
// blend per 16 bytes, with no branch.
void ReplaceOutOfRange(std::uint8_t* bytes, std::size_t count, std::uint8_t lowest, std::uint8_t highest,
                       std::uint8_t missing) {
  if (lowest > highest) {  // no valid byte
    std::fill_n(bytes, count, missing);
    return;
  }
  // v lies in [lowest, highest] exactly when v - lowest, taken modulo 256, is at most highest - lowest.
  const auto range = static_cast<std::uint8_t>(highest - lowest);
  const auto keep = [lowest, range](std::uint8_t v) {
    return static_cast<std::uint8_t>(v - lowest) <= range;
  };
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    std::uint8_t* const run = bytes + i;
    for (std::size_t k = 0; k < 64; ++k) run[k] = keep(run[k]) ? run[k] : missing;
  }
  for (; i < count; ++i) bytes[i] = keep(bytes[i]) ? bytes[i] : missing;
}

// Rounds a position to the nearest integer, halves to the even neighbour, as the system's Round does.
std::int64_t RoundPosition(double value) {
  const double rounded = std::nearbyint(value);
  if (!(std::fabs(rounded) < 0x1p63)) throw InvalidOperationError();
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

TIdaImg::TIdaImg(TComponent* owner) : TComponent(owner) {}

TIdaImg::~TIdaImg() = default;

void TIdaImg::SetFileName(const std::string& name) {
  Load(name, CornerSteps::kRaise);
}

void TIdaImg::Load(const std::string& name, CornerSteps corner_steps) {
  corner_failure_ = nullptr;
  bounds_current_ = false;
  if (is_open_) {
    Close();
    is_open_ = false;
  }
  file_name_ = name;

  const HeaderLoad load = LoadImageHeader(name);
  header_ = load.header;
  header_bytes_ = load.bytes;
  state_ = load.valid ? 1 : 2;
  if (state_ != 1) return;

  fields_ = header_;
  // Copied through extended precision: an exponent byte of 0 comes back as six zero bytes.
  for (SixByteReal* real : {&fields_.R1, &fields_.R2, &fields_.R3, &fields_.R4, &fields_.R5, &fields_.R6,
                            &fields_.R7, &fields_.R8, &fields_.Slope, &fields_.Intercept}) {
    *real = FromExtended(ToExtended(*real));
  }
  switch (corner_steps) {
    case CornerSteps::kRaise: ComputeBounds(); break;
    case CornerSteps::kKeep: try { ComputeBounds();
      } catch (const Error&) {
        corner_failure_ = std::current_exception();
        return;
      }
      break;
    case CornerSteps::kSkip: return;
  }
  bounds_current_ = true;
}

void TIdaImg::ComputeBounds() {
  const int rows = fields_.Rows;
  const int cols = fields_.Cols;

  // The middle row, truncated towards zero: 0 for 0, 1 or 2 rows.
  const int mid = (rows - 1) / 2;
  double lon_w, lat_w, lon_e, lat_e;
  PixelToMap(0, mid, lon_w, lat_w);
  PixelToMap(cols - 1, mid, lon_e, lat_e);

  fp::Clear();
  const Extended width =
      math::Cos((static_cast<Extended>(lat_e) / 180.0L) * kFullPi) *
      (((static_cast<Extended>(lon_e) - lon_w) * kKmPer36Degrees) / (static_cast<Extended>(cols) * 36.0L));
  pixel_width_km_ = fp::ToSingle(width);

  struct Position {
    int column, row;
  };
  const Position corners[4] = {{0, 0}, {0, rows - 1}, {cols - 1, 0}, {cols - 1, rows - 1}};
  Corner found[4];
  for (int i = 0; i < 4; ++i) {
    PixelToMap(corners[i].column, corners[i].row, found[i].longitude, found[i].latitude);
    // The Goode map marks a point in one of its interruptions with OUTSIDE_MAP; such a corner has no place in
    // the bounds, and a header written from it would be meaningless.
    if (fields_.ProjectionCode == 9 && found[i].longitude == OUTSIDE_MAP &&
        found[i].latitude == OUTSIDE_MAP) {
      throw Error("Corner pixel at row " + std::to_string(corners[i].row) + ", column " +
                  std::to_string(corners[i].column) + " is outside the map");
    }
  }

  double west = found[0].longitude, east = west;
  double south = found[0].latitude, north = south;
  for (int i = 1; i < 4; ++i) {
    if (found[i].longitude < west) west = found[i].longitude;
    if (found[i].longitude > east) east = found[i].longitude;
    if (found[i].latitude < south) south = found[i].latitude;
    if (found[i].latitude > north) north = found[i].latitude;
  }
  west_ = west;
  east_ = east;
  south_ = south;
  north_ = north;
}

void TIdaImg::Open() {
  if (state_ != 1) {
    ReportNoImage();
    return;
  }
  if (is_open_) return;
  // Nothing is ever written to the image, so it opens for reading only: an image on a read-only share, disc
  // or mount converts as any other.
  file_ = File::OpenRead(file_name_);
  window_size_ = 0;
  is_open_ = true;
}

void TIdaImg::Close() {
  if (state_ == 1 && is_open_) {
    file_.Close();
    is_open_ = false;
    window_size_ = 0;
    window_ = {};
  }
}

bool TIdaImg::FillWindowAt(std::int64_t offset) {
  if (offset >= window_offset_ && offset < window_offset_ + static_cast<std::int64_t>(window_size_))
    return true;
  if (window_.size() != kWindowSize) window_.resize(kWindowSize);
  window_size_ = 0;
  window_offset_ = offset;
  window_size_ = file_.ReadAt(static_cast<std::uint64_t>(offset), window_.data(), kWindowSize);
  return window_size_ > 0;
}

std::uint8_t TIdaImg::GetPixel(double row, double column) {
  if (!is_open_) {
    ReportClosed();
    return fields_.MissingValue;
  }
  // The position is formed in 32-bit arithmetic, wrapping on overflow, and only the linear offset is
  // checked: column Cols of row 0 is column 0 of row 1, and a wrapped position reads the same byte on every
  // platform.
  const auto r = static_cast<std::uint32_t>(RoundPosition(row));
  const auto c = static_cast<std::uint32_t>(RoundPosition(column));
  const auto cols = static_cast<std::uint32_t>(static_cast<std::int32_t>(fields_.Cols));
  const auto p = static_cast<std::int32_t>(r * cols + 512u + c);
  const std::int64_t end = 512 + std::int64_t{fields_.Rows} * fields_.Cols;
  if (p < 512 || p >= end) return fields_.MissingValue;

  if (!FillWindowAt(p)) throw InOutError(kReadBeyondEnd);
  const std::uint8_t b = window_[static_cast<std::size_t>(p - window_offset_)];
  return (b > fields_.HighestValid || b < fields_.LowestValid) ? fields_.MissingValue : b;
}

std::size_t TIdaImg::ReadPixels(std::int64_t first, std::span<std::uint8_t> out) const {
  if (!is_open_) {
    ReportClosed();
    std::fill(out.begin(), out.end(), fields_.MissingValue);
    return out.size();
  }
  const std::int64_t total = std::max<std::int64_t>(0, std::int64_t{fields_.Rows} * fields_.Cols);
  const auto size = static_cast<std::int64_t>(out.size());
  std::int64_t done = 0;
  while (done < size) {
    const std::int64_t index = first + done;
    std::uint8_t* dest = out.data() + done;
    if (index < 0 || index >= total) {  // outside the pixel block: nothing is read
      const std::int64_t run = index < 0 ? std::min(-index, size - done) : size - done;
      std::fill_n(dest, run, fields_.MissingValue);
      done += run;
      continue;
    }
    const auto in_block = static_cast<std::size_t>(std::min(size - done, total - index));
    const std::size_t got = file_.ReadAt(static_cast<std::uint64_t>(512 + index), dest, in_block);
    ReplaceOutOfRange(dest, got, fields_.LowestValid, fields_.HighestValid, fields_.MissingValue);
    if (got == 0 && done == 0) throw InOutError(kReadBeyondEnd);
    done += static_cast<std::int64_t>(got);
    if (got < in_block) break;  // the file ends here
  }
  return static_cast<std::size_t>(done);
}

std::int64_t TIdaImg::PixelsInFile() const {
  if (!is_open_) return 0;
  const std::int64_t total = std::max<std::int64_t>(0, std::int64_t{fields_.Rows} * fields_.Cols);
  const std::uint64_t size = file_.Size();
  return size <= 512 ? 0 : std::min(total, static_cast<std::int64_t>(size - 512));
}

double TIdaImg::Slope() const noexcept {
  return static_cast<double>(ToExtended(fields_.Slope));
}

double TIdaImg::Intercept() const noexcept {
  return static_cast<double>(ToExtended(fields_.Intercept));
}

void TIdaImg::PixelToMap(double column, double row, double& longitude, double& latitude) const {
  if (row < 0 || column < 0) {
    longitude = -1.0;
    latitude = -1.0;
    return;
  }
  SixByteReal lat, lon;
  pixel_to_latlon(lat, lon, header_, FromExtended(row), FromExtended(column));
  longitude = static_cast<double>(ToExtended(lon));
  latitude = static_cast<double>(ToExtended(lat));
}

void TIdaImg::ReportNoImage() const {
  if (!file_name_.empty()) ShowErrorBox("No valid image attached");
}

void TIdaImg::ReportClosed() const {
  ShowErrorBox("Cannot perform this action on a closed image");
}

const SixByteReal& TIdaImg::R(int index) const {
  const SixByteReal* reals[] = {&fields_.R1, &fields_.R2, &fields_.R3, &fields_.R4,
                                &fields_.R5, &fields_.R6, &fields_.R7, &fields_.R8};
  if (index < 1 || index > 8) throw std::out_of_range("R index");
  return *reals[index - 1];
}

}  // namespace quorvel
