/*
 * Turns a command line into a mounted ROM and a file path, or into the exit status of a tool that
 * has to end early.
 */
#include "Tools/ToolSupport/RomTool.h"

#include <cstdio>
#include <string>

#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"

namespace tools {

int StartRomTool(const char* name, int argc, char** argv, int (*usage)(), const char** path) {
    if (argc < 2) return usage();
    // The last argument is the file; the others are the usual platform options.
    *path = argv[argc - 1];
    platform::Options options;
    std::string error;
    // With "--help" alone the last argument is no path: the test stops before parsing, error stays
    // empty and only the usage appears.
    if ((*path)[0] == '-' || !platform::ParseOptions(argc - 1, argv, &options, &error)) {
        if (!error.empty()) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return usage();
    }
    if (options.help) return usage();
    if (!platform::ApplyOptions(options, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 2;
    }
    if (!platform::RomMount(options.romDir.c_str())) {
        std::fprintf(stderr, "%s: cannot mount '%s' as ROM:\n", name, options.romDir.c_str());
        return 1;
    }
    return -1;
}

}  // namespace tools
