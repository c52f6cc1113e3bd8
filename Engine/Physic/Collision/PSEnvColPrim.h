// PSEnvColPrim and PSEnvColPrimInstances: the shapes of a level's collision map, fixed in the
// world with an environment material, and further placements of them.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

class PSShape;
struct PSEnvColMaterial;

// The leading part of an environment material: its flags and its collision mask.
struct PSEnvColAttrib {
    static constexpr uint32_t kFlag_NoCollision = 0x10000;

    uint32_t uiFlags = 0;
    uint32_t uiCollisionMask = 0;
};

// An environment primitive: a shape of the map's shape block and its material (neither owned).
class PSEnvColPrim {
public:
    PSEnvColPrim() = default;
    virtual ~PSEnvColPrim() = default;

    PSShape* pShape = nullptr;
    PSEnvColMaterial* pMaterial = nullptr;
};

// A further placement of an environment primitive: its world box and transform.
class PSEnvColPrimInstances {
public:
    PSEnvColPrimInstances() { mWorld.SetIdentity(); }
    virtual ~PSEnvColPrimInstances() = default;

    BUVector3 vAabbMin{0.0f, 0.0f, 0.0f};
    BUVector3 vAabbMax{0.0f, 0.0f, 0.0f};
    BUMatrix mWorld;
    PSEnvColPrim* pPrim = nullptr;
};
