// The console's two screens, shared by the camera objects and the graphics manager.
#pragma once

#include <cstdint>

enum Screens_e : uint8_t {
    kScreen_Upper = 0,
    kScreen_Lower = 1,
};
