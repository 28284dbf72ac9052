// Lambert azimuthal equal-area on a sphere (code 6). It reports a point outside its disc on standard output
// through write_text_line (platform/console.h).
#pragma once

#include "platform/console.h"
