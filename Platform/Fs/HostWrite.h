// Host files the game and the tools write: opened without ever blocking, and only when the name
// holds a regular file or nothing (a FIFO, device or directory at the name is refused at once).
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for writing (created with mode 0644, emptied), with `extraFlags` added to the
// open flags (O_NOFOLLOW, O_APPEND instead of emptying...). The open never waits (a FIFO
// without a reader fails at once; one with a reader is refused as not a regular file), and
// the descriptor returned blocks normally. -1 with the reason in `why` (may be null) on failure.
// Any thread.
int HostOpenForWrite(const char* path, int extraFlags, std::string* why);

// The same as a stdio stream ("wb" when `append` is false, "ab" when true); null with the
// reason in `why` on failure. Any thread.
std::FILE* HostFopenForWrite(const char* path, std::string* why, bool append = false);

}  // namespace platform
