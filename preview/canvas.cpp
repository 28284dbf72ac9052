#include "preview/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "preview/png_writer.h"

namespace quorvel {

struct Canvas::Drawing {
  struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
  };
  struct ContextRelease {
    void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
  };
  std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;
  std::unique_ptr<cairo_t, ContextRelease> context;
};

namespace {

void SetColour(cairo_t* c, Rgb colour) {
  cairo_set_source_rgb(c, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

void SetFont(cairo_t* c, double size) {
  cairo_select_font_face(c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(c, size);
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), drawing_(std::make_unique<Drawing>()) {
  const auto fail = [&] {
    return Error("Cannot draw a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels");
  };
  if (width < 1 || height < 1 || width > 32767 || height > 32767) throw fail();
  drawing_->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(drawing_->surface.get()) != CAIRO_STATUS_SUCCESS) throw fail();
  drawing_->context.reset(cairo_create(drawing_->surface.get()));
  if (cairo_status(drawing_->context.get()) != CAIRO_STATUS_SUCCESS) throw fail();
  // A new image surface is cleared to transparent; shapes and text are drawn opaque over it.
}

Canvas::~Canvas() = default;

void Canvas::SetRow(int y, std::span<const std::uint32_t> words) {
  if (y < 0 || y >= height_) return;
  cairo_surface_t* s = drawing_->surface.get();
  cairo_surface_flush(s);
  unsigned char* row =
      cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
  // The surface holds premultiplied ARGB words in native byte order: an opaque colour or transparent zero
  // is the same word either way.
  std::memcpy(row, words.data(), 4 * std::min(words.size(), static_cast<std::size_t>(width_)));
  cairo_surface_mark_dirty_rectangle(s, 0, y, width_, 1);
}

void Canvas::FillRectangle(double x, double y, double width, double height, Rgb colour) {
  cairo_t* c = drawing_->context.get();
  SetColour(c, colour);
  cairo_rectangle(c, x, y, width, height);
  cairo_fill(c);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double line_width, Rgb colour) {
  cairo_t* c = drawing_->context.get();
  SetColour(c, colour);
  cairo_set_line_width(c, line_width);
  cairo_move_to(c, x0, y0);
  cairo_line_to(c, x1, y1);
  cairo_stroke(c);
}

double Canvas::TextWidth(const std::string& text, double size) const {
  cairo_t* c = drawing_->context.get();
  SetFont(c, size);
  cairo_text_extents_t extents;
  cairo_text_extents(c, text.c_str(), &extents);
  return extents.x_advance;
}

void Canvas::Text(double x, double baseline, const std::string& text, double size, Rgb colour) {
  cairo_t* c = drawing_->context.get();
  SetFont(c, size);
  SetColour(c, colour);
  cairo_move_to(c, x, baseline);
  cairo_show_text(c, text.c_str());
}

std::vector<std::uint8_t> Canvas::Png() const {
  cairo_surface_t* s = drawing_->surface.get();
  cairo_surface_flush(s);
  return EncodePng(cairo_image_surface_get_data(s), width_, height_,
                   static_cast<std::size_t>(cairo_image_surface_get_stride(s)));
}

}  // namespace quorvel
