// GOLightImp: the platform layer of a light object (nothing of its own yet).
#pragma once

#include "Engine/GameObj/GOLightBC.h"

class GOLightImp : public GOLightBC {
public:
    explicit GOLightImp(uint32_t identifier) : GOLightBC(identifier) {}
};
