/*
 * Turns a program's command line into settings and puts them into effect. ParseProgramOptions
 * wraps ParseOptions with the error and help output, and the Options it fills go to ApplyOptions,
 * which hands each value to the subsystem concerned and keeps a copy for GetOptions. Parsing only
 * checks values and changes no subsystem setting but the program name in the log; files,
 * directories, window and clock are touched while applying. A bit mask chooses the options a
 * program accepts, and the same bits select its help text.
 */
#include "Platform/Options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Platform/Applet/Applet.h"
#include "Platform/Clock/DateTime.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Fs/SaveData.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Gpu/SoftGpuThreads.h"
#include "Platform/Hid/Hid.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"
#include "Platform/Script/ScriptText.h"
#include "Platform/Video/Window.h"

namespace platform {
namespace {

// Written by ApplyOptions; until then GetOptions returns the defaults.
Options sOptions;

// A decimal byte count with an optional K, M or G suffix, within [kMinAppMemory, kMaxAppMemory].
bool ParseSize(const char* text, size_t* out) {
    std::string_view t(text);
    uint64_t shift = 0;
    if (!t.empty()) {
        const char last = t.back();
        if (last == 'K' || last == 'k') shift = 10;
        else if (last == 'M' || last == 'm') shift = 20;
        else if (last == 'G' || last == 'g') shift = 30;
        if (shift) t.remove_suffix(1);
    }
    uint64_t v = 0;
    // The limit is shifted down before parsing so that shifting the value up can neither overflow
    // nor pass the maximum. With the 2G maximum of the help text, an M suffix allows up to 2048,
    // and "128M" becomes 134217728. The minimum is tested on the full byte count afterwards.
    if (!ParseDecimal(t, uint64_t(kMaxAppMemory) >> shift, &v)) return false;
    v <<= shift;
    if (v < kMinAppMemory) return false;
    *out = size_t(v);
    return true;
}

// One help entry, printed when its bit is in the mask given to OptionsUsage.
struct OptionText {
    unsigned bit;
    const char* text;
};

// The help follows the order of these rows. A new option needs a row here, one in kNames, and its
// handling in ParseOptions: a case in the switch, or an early branch if it takes no value.
const OptionText kOptionTexts[] = {
    {kOpt_Rom, "  --rom DIR          host directory mounted as ROM:\n"},
    {kOpt_Save, "  --save DIR         host directory mounted as data: (created when missing)\n"},
    {kOpt_Frames, "  --frames N         order a close after N frames; the quit countdown then runs 3 more\n"
                  "                     (--frames 10 runs 13 frames); 0 (the default): no limit\n"},
    {kOpt_Events, "  --events FILE      timed platform events (close, sleep, home, power, wakecancel)\n"},
    {kOpt_Input, "  --input FILE       per-frame input script\n"},
    {kOpt_Log, "  --log A,B          enable logging channels (all: every channel; see below)\n"},
    {kOpt_Language, "  --language NAME    console language (en, fr, de, it, es, ja, zh, ko, nl, ...)\n"},
    {kOpt_SoundMode, "  --sound-mode MODE  the console's sound output: mono, stereo (the default) or surround\n"},
    {kOpt_AppMemory, "  --app-memory SIZE  application memory, 48M to 2G (default 128M)\n"},
    {kOpt_Wav, "  --wav FILE         write the sound mix to FILE as a 48 kHz 16-bit WAV (on the frame clock\n"
               "                     unless --window is given)\n"},
    {kOpt_Png, "  --png DIR          write the shown displays as PNG files to DIR (created when missing)\n"},
    {kOpt_PngEvery, "  --png-every N      write them every Nth frame (default 1)\n"},
    {kOpt_Window, "  --window           show both screens in a desktop window (controls below)\n"},
    {kOpt_Scale, "  --scale N          the window's whole scale factor, 1 to 16 (default: the largest that fits)\n"},
    {kOpt_Eye, "  --eye EYE          what the window shows of the upper screen: left (the default), right,\n"
               "                     or anaglyph (left eye red, right eye cyan, for red-cyan glasses); and\n"
               "                     which eyes --png writes: left, right, or both (the default, also for\n"
               "                     anaglyph). An eye nothing shows is not drawn\n"},
    {kOpt_3DSlider, "  --3d-slider V      the 3D slider's position, 0 (both eyes the same) to 1 (the default)\n"},
    {kOpt_Date, "  --date D           the console's date and time at start, YYYY-MM-DDTHH:MM:SS (a repeatable\n"
                "                     run starts at 2011-06-15T10:20:30; otherwise the host's clock)\n"},
    {kOpt_SaveFault, "  --save-fault F     make the save medium under --save fail on purpose: full (no free space,\n"
                     "                     writes fail), unusable (mount and every access refused) or\n"
                     "                     rename-fails (a save is written but not put in place)\n"},
    {kOpt_FrameClock, "  --frame-clock      run on the frame clock (one display period per vertical sync, as\n"
                      "                     headless --png runs do): repeatable frames, also in a window\n"},
    {kOpt_QuickStart, "  --quick-start      boot straight into a new game in slot 0 of the --save directory at\n"
                      "                     the area the input script's \"# start\" line names: no logos, legal\n"
                      "                     pages or front end (an input script's \"# quick-start\" line does the same)\n"},
    {kOpt_GpuThreads, "  --gpu-threads N    threads drawing on the software GPU, 1 to 64 (default: the cores\n"
                      "                     available, up to 8); the pictures are the same for every N\n"},
};

// A slider position: decimal digits with an optional fraction, from 0 to 1.
bool ParseSliderValue(const char* text, float* out) {
    // Parsed by hand so that the point is the decimal sign in any locale and signs, exponents and
    // spaces are refused. "0.25" adds up as 0 + 2 * 0.1 + 5 * 0.01.
    const char* p = text;
    unsigned digits = 0;
    double v = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) v = v * 10.0 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, scale *= 0.1) v += (*p - '0') * scale;
    }
    // Digits on both sides of the point are counted together, so "1." and ".5" pass but "." does
    // not. Anything after the number leaves p short of the end and is refused.
    if (*p != '\0' || digits == 0 || v > 1.0) return false;
    *out = float(v);
    return true;
}

// A program's largest accepted window scale.
constexpr uint64_t kMaxWindowScale = 16;

// Holds the text OptionsUsage returns, so that the pointer outlives the call.
std::string sUsage;

}  // namespace

// Builds the help for the options in `which`. The result is valid until the next call, which
// rebuilds the same string.
const char* OptionsUsage(unsigned which) {
    sUsage = "options:\n  --help             print this help and exit\n";
    for (const OptionText& o : kOptionTexts) {
        if (which & o.bit) sUsage += o.text;
    }
    // The key list and the channel list appear only for programs that accept the options they
    // explain.
    if (which & kOpt_Window) sUsage += VideoKeyMapText();
    if (which & kOpt_Log) {
        sUsage += "logging channels:\n";
        unsigned count = 0;
        const LogChannelInfo* channels = LogKnownChannels(&count);
        for (unsigned i = 0; i < count; ++i) {
            // Built as a string: a long description must not lose the line's end.
            std::string name = channels[i].name;
            // Pads short names to ten columns so that the descriptions line up; longer names are
            // kept whole.
            if (name.size() < 10) name.resize(10, ' ');
            sUsage += "  " + name + " " + channels[i].description + "\n";
        }
    }
    return sUsage.c_str();
}

// Checks the whole command line and fills a local Options, copied to *out only at the end: on
// failure *out is unchanged and *error holds the message. Of an option given twice the later value
// stands, except that --log lists are joined.
bool ParseOptions(int argc, char** argv, Options* out, std::string* error, unsigned accepted) {
    struct Named {
        const char* name;
        unsigned bit;
    };
    static const Named kNames[] = {{"--rom", kOpt_Rom},       {"--save", kOpt_Save},   {"--frames", kOpt_Frames},
                                   {"--events", kOpt_Events}, {"--input", kOpt_Input}, {"--log", kOpt_Log},
                                   {"--language", kOpt_Language}, {"--app-memory", kOpt_AppMemory},
                                   {"--png", kOpt_Png},       {"--png-every", kOpt_PngEvery},
                                   {"--window", kOpt_Window}, {"--scale", kOpt_Scale},
                                   {"--eye", kOpt_Eye},       {"--3d-slider", kOpt_3DSlider},
                                   {"--frame-clock", kOpt_FrameClock}, {"--sound-mode", kOpt_SoundMode},
                                   {"--quick-start", kOpt_QuickStart},
                                   {"--gpu-threads", kOpt_GpuThreads},
                                   {"--wav", kOpt_Wav},       {"--date", kOpt_Date},
                                   {"--save-fault", kOpt_SaveFault}};
    Options o;
    // Needed beside o.eye, because "left" is stored both for --eye left and for --eye both, and
    // the checks after the loop have to know what was given.
    bool eyeGiven = false, eyeBoth = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            // Parsing goes on, so a mistake elsewhere on the line is still reported in place of
            // the help.
            o.help = true;
            continue;
        }
        unsigned bit = 0;
        for (const Named& n : kNames) {
            if (std::strcmp(a, n.name) == 0) bit = n.bit;
        }
        // An unlisted name leaves bit at 0, so it fails the same test as a listed option this
        // program does not accept, and both get the same message.
        if (!(bit & accepted)) {
            *error = std::string("unknown option ") + a;
            return false;
        }
        // The three options without a value are handled before the next argument is taken.
        if (bit == kOpt_Window) {
            o.window = true;
            continue;
        }
        if (bit == kOpt_FrameClock) {
            o.frameClock = true;
            continue;
        }
        if (bit == kOpt_QuickStart) {
            o.quickStart = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = std::string("missing value after ") + a;
            return false;
        }
        // The next argument is taken as the value whatever it looks like: in "--rom --save", the
        // directory is "--save".
        const char* v = argv[++i];
        // A name or path given empty names nothing: refused rather than taken as "not given".
        const unsigned kPathOptions = kOpt_Rom | kOpt_Save | kOpt_Events | kOpt_Input | kOpt_Png | kOpt_Wav;
        if ((bit & kPathOptions) && *v == 0) {
            *error = std::string("empty value after ") + a + " (a path is needed)";
            return false;
        }
        switch (bit) {
            case kOpt_Rom:
                o.romDir = v;
                break;
            case kOpt_Save:
                o.saveDir = v;
                break;
            case kOpt_Events:
                o.eventsFile = v;
                break;
            case kOpt_Input:
                o.inputFile = v;
                break;
            case kOpt_Log: {
                const char* bad = nullptr;
                unsigned badLength = 0;
                // On failure `bad` points at the offending name within v; a length of 0 means an
                // empty name, which gets a message of its own.
                if (!LogCheckList(v, &bad, &badLength)) {
                    *error = badLength ? "unknown logging channel '" + std::string(bad, badLength) +
                                             "' (--help lists them)"
                                       : std::string("empty logging channel name in --log ") + v;
                    return false;
                }
                // Repeated options add up: "--log a --log b" gives "a,b".
                if (!o.logChannels.empty()) o.logChannels += ",";
                o.logChannels += v;
                break;
            }
            case kOpt_Frames: {
                uint64_t n = 0;
                // The limit is the largest uint32_t, so the cast below loses nothing.
                if (!ParseDecimal(v, 0xFFFFFFFFu, &n)) {
                    *error = std::string("bad frame count '") + v + "' (a decimal number; 0: no limit)";
                    return false;
                }
                o.frames = uint32_t(n);
                break;
            }
            case kOpt_Language:
                if (!ParseLanguage(v, &o.language)) {
                    *error = std::string("unknown language ") + v;
                    return false;
                }
                break;
            case kOpt_AppMemory:
                if (!ParseSize(v, &o.appMemory)) {
                    *error = std::string("bad application memory size '") + v +
                             "' (a decimal number with K, M or G, from 48M to 2G)";
                    return false;
                }
                break;
            case kOpt_Png:
                o.pngDir = v;
                break;
            case kOpt_PngEvery: {
                uint64_t n = 0;
                // Zero is refused separately, since the parser is only given an upper limit.
                if (!ParseDecimal(v, 0xFFFFFFFFu, &n) || n == 0) {
                    *error = std::string("bad PNG frame interval '") + v + "' (a decimal number from 1)";
                    return false;
                }
                o.pngEvery = uint32_t(n);
                break;
            }
            case kOpt_Scale: {
                uint64_t n = 0;
                if (!ParseDecimal(v, kMaxWindowScale, &n) || n == 0) {
                    *error = std::string("bad window scale '") + v + "' (a whole number from 1 to 16)";
                    return false;
                }
                o.scale = uint32_t(n);
                break;
            }
            case kOpt_Eye:
                // One option drives two settings: what the window shows and which displays go to
                // PNG files. In the display mask bit 1 stands for the left eye and bit 2 for the
                // right, so "left" clears 2 and "right" clears 1, while the other displays stay.
                if (std::strcmp(v, "left") == 0) {
                    o.eye = VideoEye::kLeft;
                    o.pngDisplays = kGpuPngAllDisplays & ~2u;
                } else if (std::strcmp(v, "right") == 0) {
                    o.eye = VideoEye::kRight;
                    o.pngDisplays = kGpuPngAllDisplays & ~1u;
                } else if (std::strcmp(v, "anaglyph") == 0) {
                    o.eye = VideoEye::kAnaglyph;
                    o.pngDisplays = kGpuPngAllDisplays;
                } else if (std::strcmp(v, "both") == 0) {
                    // The window cannot show both eyes side by side, so it gets the left one while
                    // the files get all displays.
                    o.eye = VideoEye::kLeft;
                    o.pngDisplays = kGpuPngAllDisplays;
                    eyeBoth = true;
                } else {
                    *error = std::string("bad eye '") + v + "' (left, right, anaglyph or both)";
                    return false;
                }
                eyeGiven = true;
                break;
            case kOpt_SoundMode:
                if (std::strcmp(v, "mono") == 0) {
                    o.soundMode = 0;
                } else if (std::strcmp(v, "stereo") == 0) {
                    o.soundMode = 1;
                } else if (std::strcmp(v, "surround") == 0) {
                    o.soundMode = 2;
                } else {
                    *error = std::string("bad sound mode '") + v + "' (mono, stereo or surround)";
                    return false;
                }
                break;
            case kOpt_Wav:
                o.wavFile = v;
                break;
            case kOpt_Date: {
                // Parsed only to refuse a bad date early. The text is stored, and ApplyOptions
                // parses it again.
                DateTime parsed{};
                if (!ParseDateTime(v, &parsed)) {
                    *error = std::string("bad date '") + v + "' (YYYY-MM-DDTHH:MM:SS, years 2000 to 2099)";
                    return false;
                }
                o.date = v;
                break;
            }
            case kOpt_SaveFault: {
                // As with the date, the parsed mode is dropped and the text kept for ApplyOptions.
                SaveDataFaultMode mode;
                if (!SaveDataParseFaultMode(v, &mode)) {
                    *error = std::string("bad save fault '") + v + "' (full, unusable or rename-fails)";
                    return false;
                }
                o.saveFault = v;
                break;
            }
            case kOpt_3DSlider:
                if (!ParseSliderValue(v, &o.slider3d)) {
                    *error = std::string("bad 3D slider position '") + v + "' (a decimal number from 0 to 1)";
                    return false;
                }
                break;
            case kOpt_GpuThreads: {
                uint64_t n = 0;
                if (!ParseDecimal(v, 64, &n) || n == 0) {
                    *error = std::string("bad GPU thread count '") + v + "' (a decimal number from 1 to 64)";
                    return false;
                }
                o.gpuThreads = uint32_t(n);
                break;
            }
        }
    }
    // Options that depend on each other are checked after the loop, so their order on the command
    // line does not matter. A scale of 0 means none was given.
    if (o.scale && !o.window) {
        *error = "--scale needs --window";
        return false;
    }
    if (eyeGiven && !o.window && o.pngDir.empty()) {
        *error = "--eye needs --window or --png";
        return false;
    }
    if (o.eye == VideoEye::kAnaglyph && !o.window) {
        *error = "--eye anaglyph needs --window";
        return false;
    }
    if (eyeBoth && o.pngDir.empty()) {
        *error = "--eye both needs --png";
        return false;
    }
    *out = o;
    return true;
}

// Returns the exit status when the program should stop, 2 for a bad command line and 0 after
// printing the help, or -1 when it should carry on with *out. Errors go to stderr and the help to
// stdout.
int ParseProgramOptions(const char* name, const char* synopsis, const char* description, int argc, char** argv,
                        unsigned accepted, Options* out) {
    // Set before parsing, ahead of any message.
    LogSetProgramName(name);
    std::string error;
    if (!ParseOptions(argc, argv, out, &error, accepted)) {
        std::fprintf(stderr, "%s: %s\nusage: %s (--help lists the options)\n", name, error.c_str(), synopsis);
        return 2;
    }
    if (out->help) {
        std::printf("usage: %s\n%s%s", synopsis, description ? description : "", OptionsUsage(accepted));
        return 0;
    }
    return -1;
}

// Puts the options into effect. On false, *error says why and *exitStatus, if given, holds the
// status to exit with: 2 for a bad option or file, 1 when the window cannot be opened. On success
// *exitStatus still reads 2, so use it only after a failure.
bool ApplyOptions(const Options& options, std::string* error, int* exitStatus) {
    if (exitStatus) *exitStatus = 2;
    // A PNG directory that cannot take the pictures fails the start, before anything runs.
    if (!options.pngDir.empty() && !GpuPreparePngDirectory(options.pngDir, error)) return false;
    // A WAV file that cannot be created fails the start too.
    if (!options.wavFile.empty()) {
        std::string why;
        // Opened only to prove that the file can be created, and closed again at once.
        std::FILE* f = HostFopenForWrite(options.wavFile.c_str(), &why);
        if (!f) {
            *error = "cannot create WAV file '" + options.wavFile + "': " + why;
            return false;
        }
        std::fclose(f);
    }
    // The save directory may not exist yet (the first save makes it), but a file or anything else
    // of that name cannot take saves.
    struct stat saveInfo;
    // stat follows links, so a link to a directory is accepted. A failing stat is let through as
    // "not there yet".
    if (!options.saveDir.empty() && ::stat(options.saveDir.c_str(), &saveInfo) == 0 && !S_ISDIR(saveInfo.st_mode)) {
        *error = "--save '" + options.saveDir + "' is not a directory";
        return false;
    }
    // From here on settings take effect one by one and are not undone: a failure further down,
    // such as a bad event script, returns with the earlier ones in place.
    sOptions = options;
    if (!options.logChannels.empty()) LogEnableList(options.logChannels.c_str());
    SetSystemLanguage(options.language);
    SetSoundOutputMode(options.soundMode);
    SetAppMemorySize(options.appMemory);
    AppletSetCloseAfterFrames(options.frames);
    SaveDataSetHostDirectory(options.saveDir.c_str());
    SaveDataFaultMode faultMode = SaveDataFaultMode::kNone;
    // The text was checked by ParseOptions. With no fault given the mode is set to kNone, which
    // clears one left by an earlier call.
    if (!options.saveFault.empty()) SaveDataParseFaultMode(options.saveFault.c_str(), &faultMode);
    SaveDataSetFaultMode(faultMode);
    if (!options.eventsFile.empty()) {
        char msg[256];
        if (!AppletLoadEventScript(options.eventsFile.c_str(), msg, sizeof(msg))) {
            *error = msg;
            return false;
        }
    }
    if (!options.inputFile.empty()) {
        char msg[512];
        if (!HidLoadInputScript(options.inputFile.c_str(), msg, sizeof(msg))) {
            *error = msg;
            return false;
        }
    }
    GpuSet3DSliderValue(options.slider3d);
    GpuSetSoftGpuThreads(options.gpuThreads);
    VideoSetEye(options.eye);
    // The right eye is drawn only for a window that shows it or PNG files of it.
    GpuSetRightEyeWanted((options.window && options.eye != VideoEye::kLeft) ||
                         (!options.pngDir.empty() && (options.pngDisplays & 2u)));
    if (options.window) {
        char msg[256];
        // Opened after the 3D, thread and eye settings, so the window starts out with them.
        if (!VideoOpenWindow(options.scale, msg, sizeof(msg))) {
            *error = msg;
            if (exitStatus) *exitStatus = 1;
            return false;
        }
        // Registered only once a window exists, so that it is closed on a normal exit.
        std::atexit(VideoCloseWindow);
    }
    // Pictures or sound written headless, or --frame-clock: the clock moves one display period per
    // vertical sync, so two runs give the same frames (a window keeps real time unless asked).
    const bool frameClock =
        options.frameClock || ((!options.pngDir.empty() || !options.wavFile.empty()) && !options.window);
    // Replaces only the host clock; a clock some other code has installed is left alone.
    if (frameClock && UsingHostClock()) SetClock(GpuVSyncClock());
    // The reverse case: if an earlier call installed the frame clock and this run does not want
    // it, it is taken out again.
    if (!frameClock && GetClock() == GpuVSyncClock()) SetClock(nullptr);
    // The console's date: given, or the fixed start of a repeatable run; else the host's.
    DateTime start = DefaultStartDateTime();
    if (!options.date.empty()) ParseDateTime(options.date.c_str(), &start);
    // The condition covers both reasons for a fixed start: --png without a window and without
    // --date passes the default date, while --date passes its own on either clock. Otherwise null
    // is passed.
    SetStartDateTime(!options.date.empty() || frameClock ? &start : nullptr);
    AppletInstallSignalHandlers();
    return true;
}

const Options& GetOptions() { return sOptions; }

}  // namespace platform
