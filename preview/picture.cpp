/*
 * Turns a function from pixel to ramp position into a finished PNG. DrawPicture fills the canvas
 * row by row from a table of 256 colours, then DrawLegend lays out the strip from the top down and
 * gives the colour bar the height that its wrapped text leaves. Pixels and bar rows share one
 * palette and RampIndex, and RampPosition places the ticks, so a colour reads as the same value in
 * both as long as the caller worked out its positions from legend.range. Storing the bytes is a
 * separate step, WritePictureFile.
 */
#include "preview/picture.h"

#include <algorithm>
#include <cmath>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "preview/canvas.h"
#include "preview/legend.h"

namespace quorvel {

namespace {

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kInk{32, 32, 32};
constexpr Rgb kFrame{120, 120, 120};

constexpr double kMargin = 12;
constexpr double kTitleSize = 13, kTitleLeading = 16;
constexpr int kTitleLines = 3;
constexpr double kLabelSize = 11;
constexpr double kBarWidth = 18, kTickLength = 5;
constexpr double kLineSize = 12, kLineLeading = 14;
constexpr int kLineLines = 2;
constexpr double kSwatchHeight = 12, kSwatchGap = 10;

// The first character boundary at or before `at` in UTF-8 text.
std::size_t CharacterBoundary(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  // A position at the end of the text has no byte to test and comes back unchanged.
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
    // With `line` empty the candidate is the word alone, so no empty line is pushed and the loop
    // below cuts the word if it is too wide.
    if (!fits(candidate) && !line.empty()) {
      lines.push_back(line);
      candidate = word;
    }
    while (!fits(candidate) && candidate.size() > 1) {  // a word longer than the line
      // Searches back a byte at a time for the longest prefix that fits. The floor of 1 makes each
      // round take at least one byte, so the loop ends even when the width is too small for a
      // single character.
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
  // `more` is set only once max_lines lines are placed, so with a limit of at least 1 there is a
  // last line. Whole characters come off its end until the ellipsis fits as well.
  if (more) {
    std::string& last = lines.back();
    const std::string ellipsis = "\xE2\x80\xA6";
    while (!last.empty() && !fits(last + ellipsis)) last.erase(CharacterBoundary(last, last.size() - 1));
    last += ellipsis;
  }
  return lines;
}

void DrawLegend(Canvas& canvas, double left, const LegendContent& legend, const std::string& decimal_symbol) {
  canvas.FillRectangle(left, 0, kLegendWidth, canvas.height(), kPaper);
  const double x = left + kMargin;
  double baseline = kMargin + kTitleSize;
  for (const std::string& line :
       WrapText(canvas, legend.title, kTitleSize, kLegendWidth - 2 * kMargin, kTitleLines)) {
    canvas.Text(x, baseline, line, kTitleSize, kInk);
    baseline += kTitleLeading;
  }
  baseline += 2;
  bool first = true;
  for (const std::string& text : legend.lines) {
    for (const std::string& line :
         WrapText(canvas, text, kLineSize, kLegendWidth - 2 * kMargin, kLineLines)) {
      // Moving down before a line, not after it, leaves `baseline` on the last line drawn, from
      // which the bar's top is measured.
      if (!first) baseline += kLineLeading;
      first = false;
      canvas.Text(x, baseline, line, kLineSize, kInk);
    }
  }

  // The bar: the high end at the top, one ramp colour a pixel row; under it the colour of no value.
  const double top = baseline + 14;
  // A title of one line with one line below it ends at baseline 43; on a canvas 240 high the bar
  // then runs from 57 to 206 with the swatch, or to 228 without.
  const double bottom = canvas.height() - kMargin - (legend.shows_missing ? kSwatchHeight + kSwatchGap : 0);
  const double bar_height = bottom - top;
  for (int row = 0; row < static_cast<int>(bar_height); ++row) {
    // Each row takes the colour at its centre: of 100 rows the first lies at 0.995 and the last at
    // 0.005.
    canvas.FillRectangle(x, top + row, kBarWidth, 1,
                         PaletteColour(legend.palette, RampIndex(1 - (row + 0.5) / bar_height)));
  }
  canvas.Line(x - 0.5, top - 0.5, x + kBarWidth + 0.5, top - 0.5, 1, kFrame);
  canvas.Line(x - 0.5, bottom + 0.5, x + kBarWidth + 0.5, bottom + 0.5, 1, kFrame);

  const LegendTicks ticks = ChooseLegendTicks(static_cast<double>(legend.range.low),
                                              static_cast<double>(legend.range.high), legend.decimals);
  for (const double value : ticks.values) {
    // y grows downwards, so a higher value is subtracted from the bottom. A range of one value has
    // its tick at half height.
    const double y = bottom - RampPosition(value, legend.range) * bar_height;
    canvas.Line(x + kBarWidth, y, x + kBarWidth + kTickLength, y, 1, kInk);
    canvas.Text(x + kBarWidth + kTickLength + 4, y + kLabelSize / 3,
                LegendLabel(value, ticks.decimals, decimal_symbol), kLabelSize, kInk);
  }
  if (legend.shows_missing) {
    const double swatch_top = canvas.height() - kMargin - kSwatchHeight;
    canvas.FillRectangle(x, swatch_top, kBarWidth, kSwatchHeight, kMissingColour);
    canvas.Text(x + kBarWidth + kTickLength + 4, swatch_top + kSwatchHeight / 2 + kLabelSize / 3, "no value",
                kLabelSize, kInk);
  }
}

}  // namespace

double RampPosition(long double value, const ValueRange& range) {
  // The negated comparison also catches a NaN end, and keeps a zero span out of the division.
  if (!(range.high > range.low)) return 0.5;
  return static_cast<double>((value - range.low) / (range.high - range.low));
}

std::vector<std::uint8_t> DrawPicture(const PictureSize& picture, const RampPositions& positions,
                                      const LegendContent& legend, const std::string& decimal_symbol) {
  Canvas canvas(picture.width + kLegendWidth, std::max(picture.height, kLeastPreviewHeight));
  std::uint32_t ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = Canvas::Opaque(PaletteColour(legend.palette, i));
  const std::uint32_t none = legend.shows_missing ? Canvas::Opaque(kMissingColour) : Canvas::kTransparent;
  std::vector<std::uint32_t> row(static_cast<std::size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double position = positions(x, y);
      // NaN has no ramp entry, so it is tested before RampIndex sees the position.
      row[static_cast<std::size_t>(x)] = std::isnan(position) ? none : ramp[RampIndex(position)];
    }
    canvas.SetRow(y, row);
  }
  DrawLegend(canvas, picture.width, legend, decimal_symbol);
  return canvas.Png();
}

void WritePictureFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  File file;
  try {
    file = File::Create(path);
  } catch (const InOutError& error) {
    // Nothing is removed when creation fails; the removal below covers only a file this call has
    // created.
    throw CreateFileError(path, error);  // with the system's reason, as every other output names its own
  }
  try {
    file.Write(bytes.data(), bytes.size());
    // Closing belongs inside the block, so that an error it raises also removes the file.
    file.Close();
  } catch (...) {
    // The file is let go before its removal, since some systems refuse to delete an open one.
    file = File();
    RemoveFile(path);
    throw;
  }
}

}  // namespace quorvel
