// Shared start of the command-line tools that read one file of the ROM directory.
#pragma once

namespace tools {

// Reads "[platform options] X:/path" from a tool's command line, applies the options and mounts
// the --rom directory as "ROM:". Returns -1 and sets *path when the tool may go on; otherwise
// prints why (the usage through usage()) and returns the exit status to end with.
int StartRomTool(const char* name, int argc, char** argv, int (*usage)(), const char** path);

}  // namespace tools
