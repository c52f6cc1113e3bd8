// A 4x4 float matrix: the facade's transform record, which the game only hands to facade calls
// that fill or read a transform, with the game's constants.
#pragma once

#include "Engine/GameLogic/GLAPIPhysic.h"

class BXMatrix4 : public GLAPIMatrix4 {
public:
    static const BXMatrix4 sZero, sIdentity;
};

static_assert(sizeof(BXMatrix4) == 16 * sizeof(float), "sixteen floats");
