// The engine's language numbers.
#pragma once

#include <cstdint>

// Languages the engine knows by number; the console's languages map onto these (the engine
// manager's platform part holds the table). Stored as a byte.
enum Languages_e : uint8_t {
    kLanguage_None = 0,
    kLanguage_English = 1,
    kLanguage_French = 2,
    kLanguage_Italian = 3,
    kLanguage_German = 4,
    kLanguage_Spanish = 5,
    kLanguage_Dutch = 8,
    kLanguage_Japanese = 10,
    kLanguage_SimplifiedChinese = 11,
    kLanguage_Korean = 13,
};
