// GRClippableObj: what every object the clipping manager culls carries: its render camera
// mask, its slot in its clip list and its entry there, where the object keeps its current
// bounding volume.
#pragma once

#include <cfloat>
#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"

class GRClippableObj;

// One object's entry in a sphere clip list. Visibility bit i: seen by the camera of index i
// in the last clip; bit 16 + i: hidden from it by an occluder (0xFFFF until the first clip).
// Distance 0: nearest scaled distance among main cameras that saw it; distance 1: nearest
// among main cameras sharing a mask bit, seen or not (the largest float when none). The
// occluder hint bytes follow the entry in the list's storage.
struct GRClipObjEntry {
    GRClippableObj* pObj = nullptr;
    uint32_t uiRenderCamMask = 0;
    uint32_t uiVisibility = 0;
    float afDistances[2] = {FLT_MAX, FLT_MAX};
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
};

// The entry of a box clip list: the same head, then a box as centre and half extents (used
// as absolute values).
struct GRClipObjBoxEntry {
    GRClippableObj* pObj = nullptr;
    uint32_t uiRenderCamMask = 0;
    uint32_t uiVisibility = 0;
    float afDistances[2] = {FLT_MAX, FLT_MAX};
    BUVector3 vCenter{0.0f, 0.0f, 0.0f};
    BUVector3 vHalfExtents{0.0f, 0.0f, 0.0f};
};

// One visible object of a camera: the object and its scaled distance. Result arrays end with
// {null, -1}.
struct GRObjClipResult {
    GRClippableObj* pObj;
    float fDistance;
};

class GRClippableObj {
public:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultRenderCamMask = 15;

    uint32_t GetRenderCamMask() const { return muiRenderCamMask; }
    // The list entry keeps a copy of the mask: both are written.
    void SetRenderCamMask(uint32_t mask) {
        muiRenderCamMask = mask;
        if (mpClipEntry) mpClipEntry->uiRenderCamMask = mask;
    }
    uint32_t GetClipSlot() const { return muiClipSlot; }
    // The entry of the object in its clip list; null while unregistered.
    GRClipObjEntry* GetClipEntry() const { return mpClipEntry; }
    GRClipObjBoxEntry* GetClipBoxEntry() const { return reinterpret_cast<GRClipObjBoxEntry*>(mpClipEntry); }
    // Set by the clip list at registration, reallocation and unregistration.
    void SetClipEntry(uint32_t slot, GRClipObjEntry* entry) {
        muiClipSlot = slot;
        mpClipEntry = entry;
    }

protected:
    uint32_t muiRenderCamMask = kDefaultRenderCamMask;
    uint32_t muiClipSlot = kNoSlot;
    GRClipObjEntry* mpClipEntry = nullptr;
};

// A bare clippable sphere registered by handle; its centre and radius live in its entry.
class GRSimpleClippableSphere : public GRClippableObj {};
