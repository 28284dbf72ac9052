// What a program sets up about its own process before it works.
#pragma once

namespace quorvel {

// A file-size limit (`ulimit -f`, some quotas) signals SIGXFSZ at the first write beyond it, and that signal
// ends a program without a word. Ignored, the write fails with EFBIG instead, which is reported as "Disk
// full" and cleaned up as a full disk is.
void IgnoreFileSizeLimitSignal();

}  // namespace quorvel
