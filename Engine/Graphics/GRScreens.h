// The two screens of the console, shared by the graphics manager and the game cameras.
#pragma once

#include <cstdint>

enum Screens_e : uint8_t {
    kScreen_Upper = 0,
    kScreen_Lower = 1,
};
