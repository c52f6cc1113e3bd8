// GRDecalsMgrBC: decal groups (one texture, a fixed number of slots, fade distances, blending)
// and the decals in their slots, each a triangle list projected onto the level geometry.
// Instance handles are slot | generation << 16; a reused or emptied slot makes old handles
// stale.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUSphere.h"
#include "Engine/Graphics/GROctreeProjection.h"

class RZTexture;

// One slot: the projected geometry it owns and its bounding sphere.
struct GRDecal {
    GRDecal() = default;
    ~GRDecal() { FreeVertices(); }
    GRDecal(const GRDecal&) = delete;
    GRDecal& operator=(const GRDecal&) = delete;
    // Takes over vertices (new[]), frees the old ones; opacity 1, generation + 1.
    void Use(const BUVector3& target, float size, GRVertex* vertices, uint16_t count);
    void FreeVertices();

    GRVertex* pVertices = nullptr;
    uint16_t usVertexCount = 0;  // 0: no decal
    uint16_t usGeneration = 0;
    float fOpacity = 0.0f;
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
};

// A place decals are seen from when a full group chooses the slot to reuse.
struct GRDecalViewer {
    BUVector3 vPosition;
    const BUPlane* pPlanes;
    uint32_t uiPlaneCount;
};

// Main thread; no lock.
class GRDecalsMgrBC {
public:
    static constexpr uint32_t kNoInstance = 0xFFFFFFFFu;

    struct Group {
        uint32_t uiId = 0;
        RZTexture* pTexture = nullptr;
        float fFadeStart = 0.0f;
        float fFadeEnd = 0.0f;
        bool bAdditive = false;
        float fOpacity = 1.0f;
        GRDecal* pDecals = nullptr;
        uint16_t usUsed = 0;
        uint16_t usMax = 0;
        Group* pNext = nullptr;
    };

    GRDecalsMgrBC() = default;
    // Destroys every group.
    ~GRDecalsMgrBC();
    GRDecalsMgrBC(const GRDecalsMgrBC&) = delete;
    GRDecalsMgrBC& operator=(const GRDecalsMgrBC&) = delete;

    // A new group (ids from 1 upward): takes a reference on the texture and its discardable
    // data (null: a group that never draws). 0 when the group cannot be allocated.
    uint32_t CreateGroup(RZTexture* texture, uint16_t maximum, float fadeStart, float fadeEnd, bool additive);
    void DestroyGroup(uint32_t id);
    void SetGroupOpacity(uint32_t id, float opacity);
    void DestroyInstance(uint32_t group, uint32_t handle);
    void SetInstanceOpacity(uint32_t group, uint32_t handle, float opacity);
    // The slot to reuse in a full group: the used slot seen by no viewer farthest from them,
    // else the one with the smallest generation; -1 when the group has no used slot.
    int GetBestSlotForDecal(const Group* group) const;
    // The slot a new decal takes: the next unused one, else the first empty or transparent
    // one, else GetBestSlotForDecal; -1 for a group without slots.
    int ChooseSlot(Group* group) const;

    Group* FindGroup(uint32_t id) const;
    Group* GetFirstGroup() const { return mpFirst; }
    // The decal of a live handle, null for a stale one.
    GRDecal* FindInstance(uint32_t group, uint32_t handle) const;

    // Where decals are seen from: the active render game cameras (their game camera's
    // position and the render camera's clip planes). Tests may replace it.
    using ViewerFn = unsigned (*)(GRDecalViewer out[2]);
    static ViewerFn spfnViewers;
    static unsigned DefaultViewers(GRDecalViewer out[2]);

protected:
    Group* mpFirst = nullptr;
    Group* mpLast = nullptr;
    uint32_t muiNextId = 1;
};
