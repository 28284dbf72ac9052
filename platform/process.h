// What a program sets up about its own process before it works, and what it can know of processes.
#pragma once

#include <string>

namespace quorvel {

// A file-size limit (`ulimit -f`, some quotas) signals SIGXFSZ at the first write beyond it, and that signal
// ends a program without a word. Ignored, the write fails with EFBIG instead, which is reported as "Disk
// full" and cleaned up as a full disk is.
void IgnoreFileSizeLimitSignal();

// This process's id.
long ProcessId();

// The name of this machine, as the system gives it ("localhost" when it gives none).
std::string HostName();

// Whether a process of that id runs on this machine (one of another user's counts as running).
bool ProcessIsRunning(long process_id);

}  // namespace quorvel
