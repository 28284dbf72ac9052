// A picture drawn in memory and encoded as PNG: the one module that sees the drawing library, which draws the
// shapes and the text. Colours are opaque unless set per pixel; text is UTF-8 in the font shipped inside the
// program (preview/shipped_font.h, DejaVu Sans), drawn through FreeType; sizes and positions in pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "preview/viridis.h"

namespace quorvel {

class Canvas {
 public:
  // A transparent canvas. Width and height from 1 to 32767; anything else, or no memory for it, raises
  // Error("Cannot draw a picture of W x H pixels").
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }

  // Sets row y from column 0 on, each pixel a word from Opaque() or kTransparent.
  void SetRow(int y, std::span<const std::uint32_t> words);
  static constexpr std::uint32_t kTransparent = 0;
  static constexpr std::uint32_t Opaque(Rgb c) {
    return 0xFF000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  }
  void FillRectangle(double x, double y, double width, double height, Rgb colour);
  void Line(double x0, double y0, double x1, double y1, double line_width, Rgb colour);
  // The advance of `text` at `size` pixels.
  double TextWidth(const std::string& text, double size) const;
  // Draws `text` with its baseline starting at (x, baseline).
  void Text(double x, double baseline, const std::string& text, double size, Rgb colour);

  // The picture as a PNG file's bytes (EncodePng).
  std::vector<std::uint8_t> Png() const;

 private:
  struct Drawing;
  int width_, height_;
  std::unique_ptr<Drawing> drawing_;
};

}  // namespace quorvel
