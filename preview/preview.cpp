#include "preview/preview.h"

#include <algorithm>

#include "convert/IdaImg.h"
#include "convert/conversion_steps.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "preview/canvas.h"
#include "preview/legend.h"
#include "preview/viridis.h"

namespace quorvel {

namespace {

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kInk{32, 32, 32};
constexpr Rgb kFrame{120, 120, 120};

constexpr double kMargin = 12;
constexpr double kTitleSize = 13, kTitleLeading = 16;
constexpr int kTitleLines = 3;
constexpr double kKindSize = 12;
constexpr double kLabelSize = 11;
constexpr double kBarWidth = 18, kTickLength = 5;

// Where a physical value lies on the ramp: 0 at the low end of the valid range, 1 at the high end; the middle
// when the range is a single value.
double RampPosition(long double value, const ValueRange& range) {
  if (!(range.high > range.low)) return 0.5;
  return static_cast<double>((value - range.low) / (range.high - range.low));
}

// The ramp position as a linear function of a mean stored byte, position = at_zero + per_byte * byte: the
// physical value's place in the valid range, with the calibration folded in once rather than per pixel.
struct BytePosition {
  double per_byte, at_zero;
};
BytePosition PositionOfByte(long double slope, long double intercept, const ValueRange& range) {
  const long double span = range.high - range.low;
  if (!(span > 0)) return {0, 0.5};
  return {static_cast<double>(slope / span), static_cast<double>((intercept - range.low) / span)};
}

// The first character boundary at or before `at` in UTF-8 text.
std::size_t CharacterBoundary(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// `text` broken into lines no wider than `width` at spaces (a word too long for a line is cut), at most
// `max_lines`; when the text needs more, the last line ends in an ellipsis.
std::vector<std::string> WrapText(const Canvas& canvas, const std::string& text, double size, double width,
                                  int max_lines) {
  const auto fits = [&](const std::string& line) { return canvas.TextWidth(line, size) <= width; };
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  bool more = false;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    std::string candidate = line.empty() ? word : line + " " + word;
    if (!fits(candidate) && !line.empty()) {
      lines.push_back(line);
      candidate = word;
    }
    while (!fits(candidate) && candidate.size() > 1) {  // a word longer than the line
      std::size_t cut = candidate.size() - 1;
      while (cut > 1 && !fits(candidate.substr(0, CharacterBoundary(candidate, cut)))) --cut;
      cut = std::max<std::size_t>(1, CharacterBoundary(candidate, cut));
      lines.push_back(candidate.substr(0, cut));
      candidate.erase(0, cut);
    }
    line = candidate;
    if (static_cast<int>(lines.size()) >= max_lines) {
      more = true;
      break;
    }
  }
  if (!line.empty() && static_cast<int>(lines.size()) < max_lines) {
    lines.push_back(line);
  } else if (!line.empty()) {
    more = true;
  }
  if (more) {
    std::string& last = lines.back();
    const std::string ellipsis = "\xE2\x80\xA6";
    while (!last.empty() && !fits(last + ellipsis)) last.erase(CharacterBoundary(last, last.size() - 1));
    last += ellipsis;
  }
  return lines;
}

void DrawLegend(Canvas& canvas, const TIdaImg& image, double left, const ValueRange& range,
                const std::string& decimal_symbol) {
  canvas.FillRectangle(left, 0, kLegendWidth, canvas.height(), kPaper);
  const double x = left + kMargin;
  double baseline = kMargin + kTitleSize;
  std::string title = LegendTitle(image.Title());
  if (title.empty()) title = "(no title)";
  for (const std::string& line :
       WrapText(canvas, title, kTitleSize, kLegendWidth - 2 * kMargin, kTitleLines)) {
    canvas.Text(x, baseline, line, kTitleSize, kInk);
    baseline += kTitleLeading;
  }
  baseline += 2;
  canvas.Text(x, baseline, "image kind " + std::to_string(image.ImageKind()), kKindSize, kInk);

  // The bar: the high end at the top, one ramp colour a pixel row.
  const double top = baseline + 14, bottom = canvas.height() - kMargin;
  const double bar_height = bottom - top;
  for (int row = 0; row < static_cast<int>(bar_height); ++row) {
    canvas.FillRectangle(x, top + row, kBarWidth, 1, RampColour(1 - (row + 0.5) / bar_height));
  }
  canvas.Line(x - 0.5, top - 0.5, x + kBarWidth + 0.5, top - 0.5, 1, kFrame);
  canvas.Line(x - 0.5, bottom + 0.5, x + kBarWidth + 0.5, bottom + 0.5, 1, kFrame);

  const LegendTicks ticks = ChooseLegendTicks(static_cast<double>(range.low), static_cast<double>(range.high),
                                              std::min<int>(image.Decimals(), 6));
  for (const double value : ticks.values) {
    const double y = bottom - RampPosition(value, range) * bar_height;
    canvas.Line(x + kBarWidth, y, x + kBarWidth + kTickLength, y, 1, kInk);
    canvas.Text(x + kBarWidth + kTickLength + 4, y + kLabelSize / 3,
                LegendLabel(value, ticks.decimals, decimal_symbol), kLabelSize, kInk);
  }
}

// Writes the picture's bytes; a picture that could not be written whole is removed.
void WritePng(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  File file;
  try {
    file = File::Create(path);
  } catch (const InOutError& error) {
    throw CreateFileError(path, error);  // with the system's reason, as every other output names its own
  }
  try {
    file.Write(bytes.data(), bytes.size());
    file.Close();
  } catch (...) {
    file = File();
    RemoveFile(path);
    throw;
  }
}

}  // namespace

ValueRange PhysicalRange(const TIdaImg& image) {
  const long double slope = image.Slope(), intercept = image.Intercept();
  const long double a = slope * image.LowestValid() + intercept;
  const long double b = slope * image.HighestValid() + intercept;
  return {std::min(a, b), std::max(a, b)};
}

std::vector<std::uint8_t> DrawPreview(const TIdaImg& image, const QuickLook& look,
                                      const std::string& decimal_symbol) {
  const PictureSize picture = look.picture();
  Canvas canvas(picture.width + kLegendWidth, std::max(picture.height, kLeastPreviewHeight));
  const ValueRange range = PhysicalRange(image);
  const BytePosition position = PositionOfByte(image.Slope(), image.Intercept(), range);
  std::uint32_t ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = Canvas::Opaque(ViridisColour(i));
  std::vector<std::uint32_t> row(static_cast<std::size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const float mean = look.AtPicture(x, y);
      row[static_cast<std::size_t>(x)] = mean == QuickLook::kNoValue
                                             ? Canvas::kTransparent
                                             : ramp[RampIndex(position.at_zero + position.per_byte * mean)];
    }
    canvas.SetRow(y, row);
  }
  DrawLegend(canvas, image, picture.width, range, decimal_symbol);
  return canvas.Png();
}

bool WritePreview(const std::string& input_path, const std::string& png_path, TIdaImg& image, int size) {
  if (size < kSmallestPreviewSize || size > kLargestPreviewSize) {
    throw Error("Invalid picture size: " + std::to_string(size) + " pixels");
  }
  ImageCloser closing(image);
  // The picture places no pixel on the earth: it needs no corner, and an image whose corners are off its
  // map (a whole world, a hemisphere) is drawn as any other.
  image.Load(input_path, TIdaImg::CornerSteps::kSkip);
  image.Open();
  if (!image.IsOpen()) return false;
  RefuseNegativeSize(image);
  const int rows = image.Rows(), cols = image.Cols();
  if (rows == 0 || cols == 0) {
    throw Error("No pixels to draw: " + std::to_string(rows) + " rows, " + std::to_string(cols) + " columns");
  }
  if (const auto input = File::IdentityOf(input_path); input && File::IdentityOf(png_path) == input) {
    throw CreateFileError(png_path, "it is the input image");
  }

  const QuickLook look = ReadQuickLook(image, size);
  closing.Finish();
  WritePng(png_path, DrawPreview(image, look, DecimalSymbol()));
  return true;
}

bool PictureIsComplete(const std::string& path) {
  static constexpr unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  const auto size = RegularFileSize(path);
  if (!size || *size < 20) return false;
  unsigned char end[12];
  try {
    const File file = File::OpenRead(path);
    if (file.ReadAt(*size - sizeof end, end, sizeof end) != sizeof end) return false;
  } catch (const Error&) {
    return false;
  }
  return std::equal(end, end + 12, kEnd);
}

FormAddition PictureAddition(int size) {
  return FormAddition{"picture", ".png",
                      [size](const std::string& input_path, const std::string& path, TIdaImg& image) {
                        WritePreview(input_path, path, image, size);
                      },
                      [](const std::string&, const std::string& path) { return PictureIsComplete(path); }};
}

}  // namespace quorvel
