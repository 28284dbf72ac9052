# Writes the bytes of INPUT as a C++ source file OUTPUT that defines the array quorvel::NAME and its length
# quorvel::SIZE_NAME:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=kBytes -DSIZE_NAME=kBytesSize -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.new" "// Made by the build from ${INPUT}.\n#include <cstddef>\n\nnamespace quorvel {\n\n"
     "extern const unsigned char ${NAME}[] = {\n  ${bytes}\n};\nextern const std::size_t ${SIZE_NAME} = ${size};\n\n"
     "}  // namespace quorvel\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
