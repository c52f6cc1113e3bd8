// The created motion trail class: the platform layer adds the renderer's buffer record,
// built at most once per engine frame and shared by every camera and copy.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRMotionTrailBC.h"

struct GRMotionTrailVtx3DS;

class GRMotionTrailImp : public GRMotionTrailBC {};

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
