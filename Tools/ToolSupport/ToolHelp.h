// Help and refusal of the tools that read options of their own (not platform::Options).
#pragma once

#include <cstdio>
#include <cstring>

namespace tools {

// When the command line holds --help or -h: prints the usage text (which starts "usage: ") on
// stdout and returns true (the tool ends with status 0). Otherwise returns false.
inline bool AnswerHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

// A bad command line: prints the usage text on stderr and returns the exit status 2.
inline int RefuseUsage(const char* usage) {
    std::fputs(usage, stderr);
    return 2;
}

}  // namespace tools
