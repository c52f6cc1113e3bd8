#include "Platform/Options.h"

#include <cstdlib>
#include <cstring>

#include "Platform/Applet/Applet.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Fs/SaveData.h"
#include "Platform/Hid/Hid.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace platform {
namespace {

Options sOptions;

bool ParseSize(const char* text, size_t* out) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text) return false;
    unsigned long long mul = 1;
    if (*end == 'K' || *end == 'k') mul = 1024ull, ++end;
    else if (*end == 'M' || *end == 'm') mul = 1024ull * 1024ull, ++end;
    else if (*end == 'G' || *end == 'g') mul = 1024ull * 1024ull * 1024ull, ++end;
    if (*end != 0) return false;
    *out = size_t(v * mul);
    return true;
}

}  // namespace

const char* OptionsUsage() {
    return "options:\n"
           "  --rom DIR          host directory mounted as ROM:\n"
           "  --save DIR         host directory mounted as data:\n"
           "  --frames N         order a close after N frames\n"
           "  --events FILE      timed platform events (close, sleep, home, power, wakecancel)\n"
           "  --input FILE       per-frame input script\n"
           "  --log A,B          enable logging channels (all: every channel)\n"
           "  --language NAME    console language (en, fr, de, it, es, ja, zh, ko, nl, ...)\n"
           "  --app-memory SIZE  application memory (default 128M)\n"
           "  --png DIR          write the shown displays as PNG files to DIR\n"
           "  --png-every N      write them every Nth frame (default 1)\n";
}

bool ParseOptions(int argc, char** argv, Options* out, std::string* error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&](const char** v) {
            if (i + 1 >= argc) {
                *error = std::string("missing value after ") + a;
                return false;
            }
            *v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            o.help = true;
        } else if (std::strcmp(a, "--rom") == 0) {
            if (!value(&v)) return false;
            o.romDir = v;
        } else if (std::strcmp(a, "--save") == 0) {
            if (!value(&v)) return false;
            o.saveDir = v;
        } else if (std::strcmp(a, "--events") == 0) {
            if (!value(&v)) return false;
            o.eventsFile = v;
        } else if (std::strcmp(a, "--input") == 0) {
            if (!value(&v)) return false;
            o.inputFile = v;
        } else if (std::strcmp(a, "--log") == 0) {
            if (!value(&v)) return false;
            if (!o.logChannels.empty()) o.logChannels += ",";
            o.logChannels += v;
        } else if (std::strcmp(a, "--frames") == 0) {
            if (!value(&v)) return false;
            char* end = nullptr;
            unsigned long n = std::strtoul(v, &end, 10);
            if (*end != 0 || n > 0xFFFFFFFFul) {
                *error = std::string("bad frame count ") + v;
                return false;
            }
            o.frames = uint32_t(n);
        } else if (std::strcmp(a, "--language") == 0) {
            if (!value(&v)) return false;
            if (!ParseLanguage(v, &o.language)) {
                *error = std::string("unknown language ") + v;
                return false;
            }
        } else if (std::strcmp(a, "--app-memory") == 0) {
            if (!value(&v)) return false;
            if (!ParseSize(v, &o.appMemory) || o.appMemory < 48u * 1024u * 1024u) {
                *error = std::string("bad application memory size ") + v + " (at least 48M)";
                return false;
            }
        } else if (std::strcmp(a, "--png") == 0) {
            if (!value(&v)) return false;
            o.pngDir = v;
        } else if (std::strcmp(a, "--png-every") == 0) {
            if (!value(&v)) return false;
            char* end = nullptr;
            unsigned long n = std::strtoul(v, &end, 10);
            if (*end != 0 || n == 0 || n > 0xFFFFFFFFul) {
                *error = std::string("bad PNG frame interval ") + v;
                return false;
            }
            o.pngEvery = uint32_t(n);
        } else {
            *error = std::string("unknown option ") + a;
            return false;
        }
    }
    *out = o;
    return true;
}

bool ApplyOptions(const Options& options, std::string* error) {
    sOptions = options;
    if (!options.logChannels.empty()) LogEnableList(options.logChannels.c_str());
    SetSystemLanguage(options.language);
    SetAppMemorySize(options.appMemory);
    AppletSetCloseAfterFrames(options.frames);
    SaveDataSetHostDirectory(options.saveDir.c_str());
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
    AppletInstallSignalHandlers();
    return true;
}

const Options& GetOptions() { return sOptions; }

}  // namespace platform
