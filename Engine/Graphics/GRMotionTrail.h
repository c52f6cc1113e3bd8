// The created motion trail class: the platform layer adds the renderer's buffer record,
// built at most once per engine frame and shared by every camera and copy.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRMotionTrailBC.h"

struct GRMotionTrailVtx3DS;
class GRTransparencyList;

class GRMotionTrailImp : public GRMotionTrailBC {
public:
    // A visible trail of a camera pass goes into the camera's transparency list (kind 4, keyed
    // by its clip box centre along the view direction) unless it has nothing to draw or is
    // beyond its fade-out distance; a full list drops it.
    void PreRender(GRCamera* camera, GRTransparencyList* list, float distance);
};

class GRMotionTrail : public GRMotionTrailImp {
public:
    struct Buffers {
        uint16_t* pIndices = nullptr;
        GRMotionTrailVtx3DS* pVertices = nullptr;
        uint32_t uiIndexCount = 0;
        uint32_t uiFrameCount = 0;
        uint32_t uiBuildStamp = 0xFFFFFFFFu;
    };
    GRMotionTrail() = default;
    virtual ~GRMotionTrail() = default;

    Buffers mBuffers;
};
