// PSCollisionMap: the collision map of a level environment, kept whole for the collision code;
// the physics manager's registration of it is recorded here.
#pragma once

#include <cstdint>

#include "Engine/Loading/LDRawPart.h"

class PSCollisionMap : public LDRawPart<PSCollisionMap> {
public:
    explicit PSCollisionMap(uint32_t environment) : hEnvironment(environment) {}
    uint32_t hEnvironment;
};
