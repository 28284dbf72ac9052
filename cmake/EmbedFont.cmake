# Writes a font file's bytes as a C++ source file defining quorvel::ShippedFont() (preview/shipped_font.h), so
# that the programs carry the font of their pictures inside them.
#   cmake -DINPUT=FONT.ttf -DOUTPUT=FILE.cpp -P cmake/EmbedFont.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's expressions have no counted repetition).
set(sixteen "0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,")
string(REGEX REPLACE "(${sixteen})" "\\1\n" bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}.part "// Generated at build time from ${name} by cmake/EmbedFont.cmake.
#include \"preview/shipped_font.h\"

namespace quorvel {

namespace {
const unsigned char kFont[] = {
${bytes}};
}  // namespace

std::span<const unsigned char> ShippedFont() {
  return kFont;
}

}  // namespace quorvel
")
file(RENAME ${OUTPUT}.part ${OUTPUT})
