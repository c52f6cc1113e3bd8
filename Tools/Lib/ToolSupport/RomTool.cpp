/*
 * Turns a tool's command line into a mounted ROM directory and a file path: it looks for a help
 * request, checks that a file was given, then parses and applies the options and mounts the
 * directory.
 */
#include "Tools/Lib/ToolSupport/RomTool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"

namespace tools {

int StartRomTool(const char* name, const char* description, int argc, char** argv, const char** path) {
    constexpr unsigned kAccepted = platform::kOpt_Rom | platform::kOpt_Log;
    const std::string synopsis = std::string(name) + " --rom DIR [--log CHANNELS] X:/path";
    platform::Options options;
    // Help is searched for first and at any position, so it is answered even without a file or
    // beside a bad option. The parser then gets a command line of just the program and the help
    // switch.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            char* help[] = {argv[0], argv[i]};
            return platform::ParseProgramOptions(name, synopsis.c_str(), description, 2, help, kAccepted, &options);
        }
    }
    // The last argument is the file; the others are the options.
    if (argc < 2 || argv[argc - 1][0] == '-') {
        // A mistyped option is the likelier fault: name it before the missing file.
        std::string error;
        // For "tool --lgo" the parser's error is printed; only when the options parse is the
        // missing file reported.
        if (argc >= 2 && !platform::ParseOptions(argc, argv, &options, &error, kAccepted)) {
            std::fprintf(stderr, "%s: %s\nusage: %s (--help lists the options)\n", name, error.c_str(), synopsis.c_str());
            return 2;
        }
        std::fprintf(stderr, "%s: no file given\nusage: %s (--help lists the options)\n", name, synopsis.c_str());
        return 2;
    }
    *path = argv[argc - 1];
    // argc - 1 leaves the file out: of "tool --rom DIR X:/path" the parser sees the first three
    // entries. A negative status means go on.
    const int status = platform::ParseProgramOptions(name, synopsis.c_str(), description, argc - 1, argv, kAccepted,
                                                     &options);
    if (status >= 0) return status;
    std::string error;
    if (!platform::ApplyOptions(options, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 2;
    }
    if (options.romDir.empty() || !platform::RomMount(options.romDir.c_str())) {
        std::fprintf(stderr, "%s: cannot mount '%s' as ROM: (not a directory)\n", name, options.romDir.c_str());
        return 1;
    }
    return -1;
}

}  // namespace tools
