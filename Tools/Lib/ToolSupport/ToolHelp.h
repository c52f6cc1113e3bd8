// Help and refusal of the tools that read options of their own (not platform::Options).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platform/Script/ScriptText.h"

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

// An option's number: a whole decimal number from `least` to `most` into *out. Otherwise
// prints "<name>: bad <what> '<text>' (a decimal number[ from <least>][ to <most>])" on stderr
// and returns false (the tool ends with status 2).
inline bool ReadNumberOption(const char* name, const char* what, const char* text, uint32_t least, uint32_t* out,
                             uint32_t most = 0xFFFFFFFFu) {
    uint64_t n = 0;
    if (!platform::ParseDecimal(text, most, &n) || n < least) {
        if (most == 0xFFFFFFFFu && least == 0) {
            std::fprintf(stderr, "%s: bad %s '%s' (a decimal number)\n", name, what, text);
        } else if (most == 0xFFFFFFFFu) {
            std::fprintf(stderr, "%s: bad %s '%s' (a decimal number from %u)\n", name, what, text, least);
        } else {
            std::fprintf(stderr, "%s: bad %s '%s' (a decimal number from %u to %u)\n", name, what, text, least, most);
        }
        return false;
    }
    *out = uint32_t(n);
    return true;
}

}  // namespace tools
