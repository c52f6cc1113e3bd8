// Two small level objects: one that applies the level's stereo parallax once and removes
// itself, and an inert render-to-texture camera object. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// Parameter block: the size word, two header words, then f32 limit and f32 base plane.
class DSParallaxControler : public BaseObject {
public:
    static constexpr float kMaxParallax = 10.0f;

    explicit DSParallaxControler(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t, void*) override { return 0; }
};

class RenderToTextureCam : public BaseLogic {
public:
    explicit RenderToTextureCam(void* paramData);
    ~RenderToTextureCam() override;

private:
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    uint32_t muiRenderTarget = 0xFFFFFFFFu;
};
