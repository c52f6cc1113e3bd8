// Command-line options of the game and the tools: where the platform's files live, what it
// logs, and how a headless run is driven.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct Options {
    std::string romDir;       // --rom DIR: the host directory behind "ROM:"
    std::string saveDir;      // --save DIR: the host directory behind "data:"
    std::string eventsFile;   // --events FILE: timed platform events
    std::string inputFile;    // --input FILE: per-frame input
    std::string logChannels;  // --log a,b,c
    uint32_t frames = 0;      // --frames N: order a close after N frames (0: never)
    uint8_t language = 1;     // --language NAME
    size_t appMemory = 128u * 1024u * 1024u;  // --app-memory BYTES (K/M/G suffixes)
    std::string pngDir;       // --png DIR: write the shown displays as PNG
    uint32_t pngEvery = 1;    // --png-every N: every Nth frame
    bool help = false;
};

// Parses argv (argv[0] is skipped). Unknown options and bad values fail with a message.
bool ParseOptions(int argc, char** argv, Options* out, std::string* error);

// The usage text of the options above.
const char* OptionsUsage();

// Applies the options to the platform layer (log channels, language, memory size, event
// script, input script, close after N frames, signal handlers) and remembers them. Main thread.
bool ApplyOptions(const Options& options, std::string* error);

// The options last applied (defaults before that).
const Options& GetOptions();

}  // namespace platform
