// Lambert azimuthal equal-area on a sphere (code 6): the one helper of the routine that tests reach.
#pragma once

#include <string_view>

namespace quorvel {

// Writes `text` and a line end to the open file descriptor `fd`, all of it. A descriptor that is not open (a
// process without standard output) raises InOutError 105, "I/O error 105"; any other failed write raises the
// InOutError of its cause. lamaz_inverse reports a point outside its disc through it, on standard output.
void write_text_line(int fd, std::string_view text);

}  // namespace quorvel
