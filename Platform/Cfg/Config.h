// The console's system configuration as the game reads it: language and sound output mode.
#pragma once

#include <cstdint>

namespace platform {

// Console language codes, numbered as the console's configuration reports them.
enum ConsoleLanguage : uint8_t {
    kConsoleLanguage_Japanese = 0,
    kConsoleLanguage_English = 1,
    kConsoleLanguage_French = 2,
    kConsoleLanguage_German = 3,
    kConsoleLanguage_Italian = 4,
    kConsoleLanguage_Spanish = 5,
    kConsoleLanguage_SimplifiedChinese = 6,
    kConsoleLanguage_Korean = 7,
    kConsoleLanguage_Dutch = 8,
    kConsoleLanguage_Portuguese = 9,
    kConsoleLanguage_Russian = 10,
    kConsoleLanguage_TraditionalChinese = 11,
};

// The language set on the console (--language, English by default). Any thread.
uint8_t GetSystemLanguage();
void SetSystemLanguage(uint8_t code);

// Parses a language name ("en", "english", "fr", ...) or a number; false when unknown.
bool ParseLanguage(const char* text, uint8_t* code);

// Sound output mode: 0 mono, 1 stereo (default), 2 surround.
uint8_t GetSoundOutputMode();
void SetSoundOutputMode(uint8_t mode);

}  // namespace platform
