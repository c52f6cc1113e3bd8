// Facade table APIEngine, reached by game code through gpAPIEngine: quitting, frame count and
// frame times, the system clock, the time scale, the language and platform constants.
// Slots: Tables/APIEngine.def.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Languages.h"

struct GetObjParams;
struct SysTime;

// Kinds of frame time GetDeltaTime answers.
enum DeltaTypes_e : uint32_t {
    kDelta_ScaledLimited = 0,    // scaled, with the unscaled part limited to 0.1 s
    kDelta_Scaled = 1,           // scaled
    kDelta_UnscaledLimited = 2,  // unscaled, limited to 0.1 s
    kDelta_Unscaled = 3,         // unscaled
};

// The game-logic target byte (stored as given).
enum GameLogicTargets_e : uint8_t {
    kGameLogicTarget_Default = 1,
};

// GetDeltaTime's answer for a frame time dt (already scaled) at time scale `scale`.
float GLAPIDeltaTime(DeltaTypes_e kind, float dt, float scale);

#define VK_API_CLASS_EXTRA \
    /* The object registered to receive file errors (-1 none). */ static uint32_t GetFileIOErrorHandler();
#define VK_API_SERVICE Engine
#include "Engine/GameLogic/GLAPITableDecl.h"
