// Shared start of the command-line tools that read one file of the ROM directory.
#pragma once

namespace tools {

// Reads "--rom DIR [--log CHANNELS] X:/path" from a tool's command line, applies the options and
// mounts the --rom directory as "ROM:". Returns -1 and sets *path when the tool may go on;
// otherwise prints why (or the help, with the description, for --help) and returns the exit
// status to end with: 0 after --help, 2 for a bad command line, 1 when the mount fails.
int StartRomTool(const char* name, const char* description, int argc, char** argv, const char** path);

}  // namespace tools
