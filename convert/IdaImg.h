// TIdaImg gives access to one image at a time. Assigning FileName loads and validates the header, applies the
// kind's calibration and finds the geographic bounds from the corner pixels; Open, GetPixel and Close then
// read pixels, every value outside the kind's valid range coming back as the kind's missing value. Misuse
// (opening an invalid image, reading a closed one) is shown in an error box and the component carries on;
// file and floating-point errors propagate to the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "image/image_header.h"
#include "image/six_byte_real.h"
#include "platform/closer.h"
#include "platform/component.h"
#include "platform/file.h"

namespace quorvel {

class TIdaImg : public TComponent {
 public:
  explicit TIdaImg(TComponent* owner);
  ~TIdaImg() override;

  // --- FileName: the name last assigned, whether its load succeeded or not.
  const std::string& FileName() const noexcept { return file_name_; }
  // The load: closes an open image, stores the name, reads the header (State 1 when valid, 2 when not; on a
  // file error State keeps its value) and, for a valid header, copies its fields and computes PixelWidthKm
  // and the bounds. Errors of the bounds computation leave State 1 and the earlier bounds.
  void SetFileName(const std::string& name);

  // What a load does with the steps that convert the middle row's ends and the corners (PixelWidthKm and
  // the bounds): kRaise runs them and raises their failure, as SetFileName does; kKeep runs them and keeps a
  // failure in CornerFailure instead of raising it; kSkip leaves them out, so PixelWidthKm and the bounds
  // keep their earlier values. In every case the component ends in the state that SetFileName leaves.
  enum class CornerSteps { kRaise, kKeep, kSkip };
  void Load(const std::string& name, CornerSteps corner_steps);
  // The failure of the corner steps in the last load that kept it; null when they succeeded, were skipped
  // or raised.
  std::exception_ptr CornerFailure() const noexcept { return corner_failure_; }
  // Whether PixelWidthKm and the bounds are those of the image last loaded: its corner steps ran and
  // succeeded.
  bool BoundsAreCurrent() const noexcept { return bounds_current_; }

  // Opens the image for pixel reads (read-only). An image that is not valid shows "No valid image attached"
  // (unless FileName is empty) and stays closed; an open image stays as it is.
  void Open();
  // Closes an open image; does nothing otherwise.
  void Close();

  // The pixel at (row, column), both rounded half to even. Positions outside the pixel block, checked only as
  // the linear offset 512 + row * Cols + column, give MissingValue without reading. A closed image shows
  // "Cannot perform this action on a closed image" and gives MissingValue. A position inside the block but
  // beyond the end of a short file raises "Read beyond end of file".
  std::uint8_t GetPixel(double row, double column);

  // Reads the pixels from linear index `first` (row * Cols + column) on, in file order, into `out`: exactly
  // the values GetPixel gives for them. Returns how many were delivered, at least one; fewer than asked only
  // when the file ends within the block. Raises "Read beyond end of file" when the first pixel asked for lies
  // beyond the end of the file. A closed image shows its message once and fills `out` with MissingValue. The
  // read goes straight into `out`, past the read window, so several threads may read blocks of an open image
  // at once.
  std::size_t ReadPixels(std::int64_t first, std::span<std::uint8_t> out) const;
  // How many of the image's pixels the open file holds: Rows * Cols, or fewer when the file ends within the
  // pixel block; 0 for an image that is not open or has no pixels.
  std::int64_t PixelsInFile() const;

  // Calibration: physical value = Slope() * pixel + Intercept(); 0 before the first valid load.
  double Slope() const noexcept;
  double Intercept() const noexcept;

  // Longitude and latitude in degrees of a pixel position (column first); -1.0 for both when the row or the
  // column is negative.
  void PixelToMap(double column, double row, double& longitude, double& latitude) const;

  void ReportNoImage() const;
  void ReportClosed() const;

  // 0: no header read yet; 1: the last header read was valid; 2: it was invalid.
  std::uint8_t State() const noexcept { return state_; }
  bool IsOpen() const noexcept { return is_open_; }
  // The header of the last load, valid or not.
  const ImageHeader& Header() const noexcept { return header_; }
  // The last load's header as it was read: its fields, whether it was valid, how many bytes it had.
  HeaderLoad LastHeaderLoad() const { return HeaderLoad{header_, state_ == 1, header_bytes_}; }

  // Copies of the last valid image (zero before there is one); only a load of a valid header changes them.
  float PixelWidthKm() const noexcept { return pixel_width_km_; }  // east-west, at the middle row
  double South() const noexcept { return south_; }
  double North() const noexcept { return north_; }
  double West() const noexcept { return west_; }
  double East() const noexcept { return east_; }
  std::uint8_t ImageKind() const noexcept { return fields_.ImageKind; }
  std::uint8_t ProjectionCode() const noexcept { return fields_.ProjectionCode; }
  std::int16_t Rows() const noexcept { return fields_.Rows; }
  std::int16_t Cols() const noexcept { return fields_.Cols; }
  const std::array<char, kTitleSize>& Title() const noexcept { return fields_.Title; }
  // R(1) to R(8).
  const SixByteReal& R(int index) const;
  std::uint8_t LowestValid() const noexcept { return fields_.LowestValid; }
  std::uint8_t HighestValid() const noexcept { return fields_.HighestValid; }
  std::uint8_t MissingValue() const noexcept { return fields_.MissingValue; }
  std::uint8_t Decimals() const noexcept { return fields_.Decimals; }

 private:
  struct Corner {
    double longitude;
    double latitude;
  };

  void ComputeBounds();
  // Makes the read window hold the byte at `offset` if the file has it; false at the end of the file.
  bool FillWindowAt(std::int64_t offset);

  bool is_open_ = false;
  File file_;
  ImageHeader header_;
  std::size_t header_bytes_ = 0;
  std::string file_name_;
  std::uint8_t state_ = 0;
  float pixel_width_km_ = 0.0f;
  std::exception_ptr corner_failure_;
  bool bounds_current_ = false;
  double south_ = 0.0, north_ = 0.0, west_ = 0.0, east_ = 0.0;
  ImageHeader fields_;  // the copies of the last valid header

  // One window of the open file, so that reading pixels in order costs one read per window.
  std::vector<std::uint8_t> window_;
  std::int64_t window_offset_ = 0;
  std::size_t window_size_ = 0;
};

// Closes the component on every path out of a piece of work (see Closer).
using ImageCloser = Closer<TIdaImg>;

}  // namespace quorvel
