// The registry of spot lights and casters for light-projected shadows, kept by the game
// objects and the 3D-object and light facades as they register and unregister.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRShadowRegistry.h"

class GO3dObj;
class GOLight;

// Any thread (each array has its lock).
class GRLightShadowsMgrBC {
public:
    // 3D flag of an object registered as a light-shadow caster.
    static constexpr uint32_t k3dFlag_LightShadowCaster = 0x2000000;

    GRLightShadowsMgrBC() : mLights(16, 16), mCasters(16, 16) {}

    // Registers a spot light once; other lights are ignored.
    void AddLight(GOLight* light);
    void RemoveLight(GOLight* light);
    void AddCaster(GO3dObj* object);
    void RemoveCaster(GO3dObj* object);

    uint32_t GetLightCount() const { return mLights.GetCount(); }
    uint32_t GetCasterCount() const { return mCasters.GetCount(); }
    GOLight* GetLight(uint32_t i) const { return mLights.Get(i); }
    GO3dObj* GetCaster(uint32_t i) const { return mCasters.Get(i); }

private:
    GRShadowRegistry<GOLight> mLights;
    GRShadowRegistry<GO3dObj> mCasters;
};
