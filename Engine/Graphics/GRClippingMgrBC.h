// GRClippingMgrBC: the registrations of the clipping manager that game objects make. This
// stand-in keeps the point and spot lights with their bounding-sphere entries; the culling
// against the render cameras comes with the scene-culling work.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"

class GOLightBC;
struct GRClipObjEntry;

// Main thread.
class GRClippingMgrBC {
public:
    GRClippingMgrBC();
    ~GRClippingMgrBC();
    GRClippingMgrBC(const GRClippingMgrBC&) = delete;
    GRClippingMgrBC& operator=(const GRClippingMgrBC&) = delete;

    // Adds the light to the point-light list (light flag 0x10), else the spot-light list
    // (0x20), else nothing; the light gets its slot and entry and its sphere is computed.
    // A light registered already is left as it is. False when nothing was registered.
    bool RegisterLight(GOLightBC* light);
    // Removes the light from its list; its slot and entry are cleared.
    void UnregisterLight(GOLightBC* light);
    // Refreshes the bounding sphere of every registered light (before clipping).
    void UpdateBoundingVolumes();

    uint32_t GetPointLightCount() const { return mPointLights.GetCount(); }
    uint32_t GetSpotLightCount() const { return mSpotLights.GetCount(); }
    GOLightBC* GetPointLight(uint32_t i) const { return i < mPointLights.GetCount() ? mPointLights[i].pLight : nullptr; }
    GOLightBC* GetSpotLight(uint32_t i) const { return i < mSpotLights.GetCount() ? mSpotLights[i].pLight : nullptr; }

private:
    struct Slot {
        GOLightBC* pLight;
        GRClipObjEntry* pEntry;  // owned
    };
    static bool Add(BUArray<Slot>& list, GOLightBC* light);
    static bool Remove(BUArray<Slot>& list, GOLightBC* light);

    BUArray<Slot> mPointLights;
    BUArray<Slot> mSpotLights;
};

// The clipping manager (static storage; never null).
extern GRClippingMgrBC* gpClippingMgrPtr;
