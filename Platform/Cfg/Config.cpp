/*
 * Keeps two process-wide settings in independent atomics, so a reader on another thread gets a
 * whole value without a lock, and turns language text into a code that the caller stores itself.
 */
#include "Platform/Cfg/Config.h"

#include <atomic>
#include <cstdlib>
#include <strings.h>

namespace platform {
namespace {

std::atomic<uint8_t> sLanguage{kConsoleLanguage_English};
std::atomic<uint8_t> sSoundMode{1};

struct LanguageName {
    const char* shortName;
    const char* longName;
    uint8_t code;
};

const LanguageName kNames[] = {
    {"ja", "japanese", kConsoleLanguage_Japanese},   {"en", "english", kConsoleLanguage_English},
    {"fr", "french", kConsoleLanguage_French},       {"de", "german", kConsoleLanguage_German},
    {"it", "italian", kConsoleLanguage_Italian},     {"es", "spanish", kConsoleLanguage_Spanish},
    {"zh", "chinese", kConsoleLanguage_SimplifiedChinese}, {"ko", "korean", kConsoleLanguage_Korean},
    {"nl", "dutch", kConsoleLanguage_Dutch},         {"pt", "portuguese", kConsoleLanguage_Portuguese},
    {"ru", "russian", kConsoleLanguage_Russian},     {"tw", "traditionalchinese", kConsoleLanguage_TraditionalChinese},
};

}  // namespace

uint8_t GetSystemLanguage() { return sLanguage.load(); }
// Stores the code unchecked, so a value outside the ConsoleLanguage list is handed back by the
// getter as it is.
void SetSystemLanguage(uint8_t code) { sLanguage.store(code); }

bool ParseLanguage(const char* text, uint8_t* code) {
    if (!text || !*text) return false;
    // Names are tried before numbers and ignore case, so "FR" and "French" both give 2.
    for (const LanguageName& n : kNames) {
        if (strcasecmp(text, n.shortName) == 0 || strcasecmp(text, n.longName) == 0) {
            *code = n.code;
            return true;
        }
    }
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Text with no digits leaves end at its first character, and "12x" leaves it at the x; both
    // are refused with *code untouched. A plain 200 passes, though no language has that code.
    if (*end != 0 || v < 0 || v > 255) return false;
    *code = uint8_t(v);
    return true;
}

uint8_t GetSoundOutputMode() { return sSoundMode.load(); }
void SetSoundOutputMode(uint8_t mode) { sSoundMode.store(mode); }

}  // namespace platform
