// PSColPrimCache: a collidable's cache of the environment primitives around its bounding
// sphere. This first version keeps no primitive: every update asks the world for the primitives
// in the sphere and records the counts; the cache with its distance field replaces it.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"

class PSColPrimCache {
public:
    PSColPrimCache() = default;
    PSColPrimCache(const PSColPrimCache&) = delete;
    PSColPrimCache& operator=(const PSColPrimCache&) = delete;

    // Refreshes the cache for the sphere; a non-null mask filters the environment materials.
    void Update(const BUSphere& sphere, const uint32_t* mask, int32_t unused);
    // Empties the cache: the next update fills it again.
    void Reset() { mbFilled = false; }
    bool IsEmpty() const { return !mbFilled; }
    // Frees the storage (collidable destructor).
    void Release() { mbFilled = false; }

    uint32_t GetUpdateCount() const { return muiUpdates; }
    uint32_t GetTriangleCount() const { return muiTriangles; }

private:
    bool mbFilled = false;
    uint32_t muiUpdates = 0;
    uint32_t muiTriangles = 0;
    uint32_t muiPrimitives = 0;
    uint32_t muiInstances = 0;
};
