#include "preview/canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "platform/errors.h"
#include "preview/png_writer.h"
#include "preview/shipped_font.h"

namespace quorvel {

namespace {

// FreeType's memory, the C library's heap.
void* Allocate(FT_Memory, long size) {
  return std::malloc(static_cast<std::size_t>(size));
}
void Free(FT_Memory, void* block) {
  std::free(block);
}
void* Reallocate(FT_Memory, long, long new_size, void* block) {
  return std::realloc(block, static_cast<std::size_t>(new_size));
}

// The shipped font as FreeType reads it: a library of its own and the face read from the font's bytes in
// memory, released in reverse order. The library is made with FreeType's modules but without its default
// properties, which FT_Init_FreeType would take from the environment (FREETYPE_PROPERTIES can change the
// hinting): the glyphs depend on nothing but the font and FreeType.
struct FreeTypeFont {
  FT_MemoryRec_ memory{nullptr, Allocate, Free, Reallocate};
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FreeTypeFont() = default;
  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;
  ~FreeTypeFont() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_Library(library);
  }
};

// The key under which cairo's font face holds its FreeTypeFont.
constexpr cairo_user_data_key_t kFreeTypeFontKey{};

// cairo's font face of the shipped font, or nullptr when there is no memory for it. The face owns its
// FreeTypeFont and releases it when cairo lets the face go, which may be after the canvas is gone: cairo
// keeps recently used fonts for a while.
cairo_font_face_t* ShippedFontFace() {
  auto font = std::make_unique<FreeTypeFont>();
  if (FT_New_Library(&font->memory, &font->library) != 0) return nullptr;
  FT_Add_Default_Modules(font->library);
  const std::span<const unsigned char> bytes = ShippedFont();
  if (FT_New_Memory_Face(font->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &font->face) !=
      0) {
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(font->face, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFreeTypeFontKey, font.get(), [](void* owned) {
        delete static_cast<FreeTypeFont*>(owned);
      }) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  font.release();
  return face;
}

}  // namespace

// The surface, the context drawing on it and the font, released in that order's reverse.
struct Canvas::Drawing {
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  cairo_font_face_t* font = nullptr;
  Drawing() = default;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing() {
    if (font) cairo_font_face_destroy(font);
    if (context) cairo_destroy(context);
    if (surface) cairo_surface_destroy(surface);
  }

  void SetColour(Rgb colour) const {
    cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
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

  // The font after the surface: the static cairo of the Windows build sets up its locks when its first
  // surface is made (the DLL does it when it is loaded), and its FreeType side takes a lock without setting
  // them up: a font face made before any surface hangs there.
  d.font = ShippedFontFace();
  if (!d.font) throw fail();
  cairo_set_font_face(d.context, d.font);
  // Every option of the glyphs' rendering set here, so that none is taken from the system (fontconfig's
  // settings on Linux): grey antialiasing (no subpixel colours, so the subpixel order is moot and set to
  // the common one), light hinting, advances rounded to whole pixels.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_RGB);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  const bool options_made = cairo_font_options_status(options) == CAIRO_STATUS_SUCCESS;
  if (options_made) cairo_set_font_options(d.context, options);
  cairo_font_options_destroy(options);
  if (!options_made || cairo_status(d.context) != CAIRO_STATUS_SUCCESS) throw fail();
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
  cairo_set_font_size(d.context, size);
  cairo_text_extents_t extents;
  cairo_text_extents(d.context, text.c_str(), &extents);
  return extents.x_advance;
}

void Canvas::Text(double x, double baseline, const std::string& text, double size, Rgb colour) {
  const Drawing& d = *drawing_;
  cairo_set_font_size(d.context, size);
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
