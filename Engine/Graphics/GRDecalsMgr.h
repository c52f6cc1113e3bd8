// The decal manager: groups and slots (GRDecalsMgrBC), their drawing per camera with a
// distance fade in batches (GRDecalsMgrImp) and decal creation by projection onto the
// registered octrees (GRDecalsMgr).
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRDecalsMgrBC.h"

class GRCamera;
class GROctree;

// Main thread.
class GRDecalsMgrImp : public GRDecalsMgrBC {
public:
    // The decal pass of one camera: every group in list order.
    void RenderDecals(GRCamera* camera);
    // The decals pass of a camera: the process's decal manager's decals (none without one).
    static void RenderPass(GRCamera* camera);
    // The fade of a decal seen from a camera: its opacity times the distance fade times the
    // group's; 0 beyond the fade end.
    static float DecalAlpha(const Group& group, const GRDecal& decal, const GRCamera* camera);

    // Fills batches of at most `capacity` vertices from the group's visible decals (colour
    // word white with the faded alpha) and hands each full or last batch to draw. A decal
    // larger than a batch is skipped.
    using BatchFn = void (*)(const GRVertex* vertices, uint32_t count, void* context);
    static void CollectBatches(const Group& group, const GRCamera* camera, GRVertex* batch, uint32_t capacity,
                               BatchFn draw, void* context);

    // Tests: a smaller batch than the scratch stack would give (0: none), and what was drawn.
    static uint32_t suiBatchLimit;
    static uint32_t suiBatches;
    static uint32_t suiVerticesDrawn;

protected:
    void RenderDecalGroup(Group& group, GRCamera* camera);
    void RenderDecalBatch(const GRVertex* vertices, uint32_t count);
};

class GRDecalsMgr : public GRDecalsMgrImp {
public:
    static constexpr uint16_t kMaxTriangles = 64;
    static constexpr uint32_t kProjectionMask = 0x1000000;

    // A decal projected from origin towards target, size across, its up derived from the
    // direction; kNoInstance (-1) for an unknown group, origin and target within 0.001 on every
    // axis, no geometry found or a group without slots.
    uint32_t CreateInstance(uint32_t group, const BUVector3& origin, const BUVector3& target, float size);
    uint32_t CreateInstanceWithUp(uint32_t group, const BUVector3& origin, const BUVector3& target,
                                  const BUVector3& up, float size);
    // The up vector CreateInstance derives: the unit axis of the direction's smallest
    // component, made perpendicular to the direction.
    static BUVector3 DeriveUp(const BUVector3& direction);
    // The octrees decals project onto (null: the graphics manager's registered list).
    void SetProjectionOctrees(GROctree* const* octrees, uint32_t count) {
        mppOctrees = octrees;
        muiOctreeCount = count;
    }

private:
    GROctree* const* mppOctrees = nullptr;
    uint32_t muiOctreeCount = 0;
};

// The decal manager of the process (null until made).
extern GRDecalsMgr* gpDecalsMgrPtr;
