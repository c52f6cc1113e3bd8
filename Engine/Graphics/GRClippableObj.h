// GRClippableObj: what every object the clipping manager culls carries: its render camera
// mask, its slot in its clip list and its entry there, where the object keeps its current
// bounding volume.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"

// One object's entry in a clip list: visibility bits of the last render, two distances (the
// second the distance to the camera; the largest float when not computed) and the volume.
struct GRClipObjEntry {
    uint32_t uiVisibility = 0;
    float afDistances[2] = {3.4028235e38f, 3.4028235e38f};
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
};

class GRClippableObj {
public:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultRenderCamMask = 15;

    uint32_t GetRenderCamMask() const { return muiRenderCamMask; }
    void SetRenderCamMask(uint32_t mask) { muiRenderCamMask = mask; }
    uint32_t GetClipSlot() const { return muiClipSlot; }
    // The entry of the object in its clip list; null while unregistered.
    GRClipObjEntry* GetClipEntry() const { return mpClipEntry; }
    // Set by the clipping manager at registration and cleared at unregistration.
    void SetClipEntry(uint32_t slot, GRClipObjEntry* entry) {
        muiClipSlot = slot;
        mpClipEntry = entry;
    }

protected:
    uint32_t muiRenderCamMask = kDefaultRenderCamMask;
    uint32_t muiClipSlot = kNoSlot;
    GRClipObjEntry* mpClipEntry = nullptr;
};
