#include "preview/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "preview/png_writer.h"

namespace quorvel {

// The surface and the context drawing on it, released in that order's reverse.
struct Canvas::Drawing {
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  Drawing() = default;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing() {
    if (context) cairo_destroy(context);
    if (surface) cairo_surface_destroy(surface);
  }

  void SetColour(Rgb colour) const {
    cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
  }
  void SetFont(double size) const {
    cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context, size);
  }
};

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), drawing_(std::make_unique<Drawing>()) {
  const auto fail = [&] {
    return Error("Cannot draw a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels");
  };
  if (width < 1 || height < 1 || width > 32767 || height > 32767) throw fail();
  Drawing& d = *drawing_;
  d.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS) throw fail();
  d.context = cairo_create(d.surface);
  if (cairo_status(d.context) != CAIRO_STATUS_SUCCESS) throw fail();
  // A new image surface is cleared to transparent; shapes and text are drawn opaque over it.
}

Canvas::~Canvas() = default;

void Canvas::SetRow(int y, std::span<const std::uint32_t> words) {
  if (y < 0 || y >= height_) return;
  const Drawing& d = *drawing_;
  cairo_surface_t* s = d.surface;
  cairo_surface_flush(s);
  unsigned char* row =
      cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
  // The surface holds premultiplied ARGB words in native byte order: an opaque colour or transparent zero
  // is the same word either way.
  std::memcpy(row, words.data(), 4 * std::min(words.size(), static_cast<std::size_t>(width_)));
  cairo_surface_mark_dirty_rectangle(s, 0, y, width_, 1);
}

void Canvas::FillRectangle(double x, double y, double width, double height, Rgb colour) {
  const Drawing& d = *drawing_;
  d.SetColour(colour);
  cairo_rectangle(d.context, x, y, width, height);
  cairo_fill(d.context);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double line_width, Rgb colour) {
  const Drawing& d = *drawing_;
  d.SetColour(colour);
  cairo_set_line_width(d.context, line_width);
  cairo_move_to(d.context, x0, y0);
  cairo_line_to(d.context, x1, y1);
  cairo_stroke(d.context);
}

double Canvas::TextWidth(const std::string& text, double size) const {
  const Drawing& d = *drawing_;
  d.SetFont(size);
  cairo_text_extents_t extents;
  cairo_text_extents(d.context, text.c_str(), &extents);
  return extents.x_advance;
}

void Canvas::Text(double x, double baseline, const std::string& text, double size, Rgb colour) {
  const Drawing& d = *drawing_;
  d.SetFont(size);
  d.SetColour(colour);
  cairo_move_to(d.context, x, baseline);
  cairo_show_text(d.context, text.c_str());
}

std::vector<std::uint8_t> Canvas::Png() const {
  const Drawing& d = *drawing_;
  cairo_surface_flush(d.surface);
  return EncodePng(cairo_image_surface_get_data(d.surface), width_, height_,
                   static_cast<std::size_t>(cairo_image_surface_get_stride(d.surface)));
}

}  // namespace quorvel
