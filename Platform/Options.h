// Command-line options of the game and the tools: where the platform's files live, what it
// logs, and how a headless run is driven.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Video/Window.h"

namespace platform {

struct Options {
    std::string romDir;       // --rom DIR: the host directory behind "ROM:"
    std::string saveDir;      // --save DIR: the host directory behind "data:"
    std::string eventsFile;   // --events FILE: timed platform events
    std::string inputFile;    // --input FILE: per-frame input
    std::string logChannels;  // --log a,b,c
    uint32_t frames = 0;      // --frames N: order a close after N frames (0: never); 3 more run
    uint8_t language = 1;     // --language NAME
    size_t appMemory = 128u * 1024u * 1024u;  // --app-memory BYTES (K/M/G suffixes), 48M to 2G
    std::string pngDir;       // --png DIR: write the shown displays as PNG
    uint32_t pngEvery = 1;    // --png-every N: every Nth frame
    bool window = false;      // --window: show the screens in a desktop window
    uint32_t scale = 0;       // --scale N: the window's whole scale factor (0: largest that fits)
    VideoEye eye = VideoEye::kLeft;  // --eye left|right|anaglyph|both: what the window shows of the upper screen
    uint32_t pngDisplays = 7;        // and what --png writes (display bits, 1 << index: both eyes unless one is named)
    float slider3d = 1.0f;    // --3d-slider V: the 3D slider's position, 0 to 1
    bool frameClock = false;  // --frame-clock: the clock moves one display period per vertical sync
    bool quickStart = false;  // --quick-start: the game boots straight into a new game in the arena
    uint8_t soundMode = 1;    // --sound-mode mono|stereo|surround: the console's sound output setting
    uint32_t gpuThreads = 0;  // --gpu-threads N: software GPU drawing threads, 1 to 64 (0: cores up to 8)
    std::string wavFile;      // --wav FILE: write the sound mix as a WAV file
    std::string date;         // --date YYYY-MM-DDTHH:MM:SS: the console's date and time at start
    std::string saveFault;    // --save-fault full|unusable|rename-fails: the save medium fails on purpose
    bool help = false;
};

// The options, as bits: a program accepts and lists only the ones it uses.
enum OptionBits : unsigned {
    kOpt_Rom = 1u << 0,
    kOpt_Save = 1u << 1,
    kOpt_Frames = 1u << 2,
    kOpt_Events = 1u << 3,
    kOpt_Input = 1u << 4,
    kOpt_Log = 1u << 5,
    kOpt_Language = 1u << 6,
    kOpt_AppMemory = 1u << 7,
    kOpt_Png = 1u << 8,
    kOpt_PngEvery = 1u << 9,
    kOpt_Window = 1u << 10,
    kOpt_Scale = 1u << 11,
    kOpt_Eye = 1u << 12,
    kOpt_3DSlider = 1u << 13,
    kOpt_FrameClock = 1u << 14,
    kOpt_SoundMode = 1u << 15,
    kOpt_GpuThreads = 1u << 16,
    kOpt_Wav = 1u << 17,
    kOpt_Date = 1u << 18,
    kOpt_SaveFault = 1u << 19,
    kOpt_All = 0xFFFFFu,
    // The game's own: not part of kOpt_All.
    kOpt_QuickStart = 1u << 20,
};

// Application memory accepted by --app-memory.
constexpr size_t kMinAppMemory = size_t(48) << 20;
constexpr size_t kMaxAppMemory = size_t(2) << 30;

// Parses argv (argv[0] is skipped), accepting the options in `accepted` and --help. Unknown
// options, options outside `accepted`, bad values and unknown log channels fail with a message.
bool ParseOptions(int argc, char** argv, Options* out, std::string* error, unsigned accepted = kOpt_All);

// The usage text of the options in `which` (with the log channels when --log is among them).
// The text stays valid until the next call. Main thread.
const char* OptionsUsage(unsigned which = kOpt_All);

// The usual start of a program's main: parses the options in `accepted`. For --help prints
// "usage: <synopsis>", the description and the options' text on stdout and returns 0; for a bad
// command line prints "<name>: <reason>" and the synopsis on stderr and returns 2; otherwise
// returns -1 and the caller goes on. Main thread.
int ParseProgramOptions(const char* name, const char* synopsis, const char* description, int argc, char** argv,
                        unsigned accepted, Options* out);

// Applies the options to the platform layer (the PNG directory, created when missing, log
// channels, language, memory size, event script, input script, close after N frames, the
// window and its eye, the 3D slider, the clock (frame clock for --png or --wav without a window),
// the WAV file (created here to fail early), signal handlers) and remembers them. False
// with the reason in *error when one cannot be applied; *exitStatus (when given) then holds
// the program's exit status: 2 for input that cannot be used (a script, the PNG directory), 1
// for a start-up that cannot happen here (no window can be opened). Main thread.
bool ApplyOptions(const Options& options, std::string* error, int* exitStatus = nullptr);

// The options last applied (defaults before that).
const Options& GetOptions();

}  // namespace platform
