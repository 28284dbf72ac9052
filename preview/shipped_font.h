// The font of the pictures' text, DejaVu Sans, compiled into the programs: its TrueType file's bytes become a
// source file at build time (cmake/EmbedFont.cmake), so that a picture is set with the same glyphs on every
// system and machine, whatever fonts it has installed, and no program depends on a font file found at run
// time.
#pragma once

#include <span>

namespace quorvel {

// The TrueType file's bytes.
std::span<const unsigned char> ShippedFont();

}  // namespace quorvel
