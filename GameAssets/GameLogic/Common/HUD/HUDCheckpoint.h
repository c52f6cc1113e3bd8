// The checkpoint icon (HUD element 4): a flip-book shown for a set time when a checkpoint is
// reached. Its parameter block, after the size word and two header words: the frame textures'
// name CRCs (an argument array), u16 frame count, f32 frame time, f32 display time (read
// bounded; a short block gives no frames and two seconds).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Misc/AnimationUtil.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDCheckpoint : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 4;
    static constexpr uint32_t kWindowCRC = 0x40B6F6FAu;
    static constexpr float kDefaultDisplayTime = 2.0f;

    explicit HUDCheckpoint(void* params);
    ~HUDCheckpoint() override;
    void Init() override;
    HUDWndHandle GetBaseWindow() override { return mhBaseWindow; }
    void Appear() override;
    void Update(float dt) override;

    float GetRemaining() const { return mfRemaining; }

private:
    AnimationUtil::TextureAnim mFlipBook;
    AnimationUtil::FlipBookParams mFrames;
    float mfDisplayTime = kDefaultDisplayTime;
    float mfRemaining = 0.0f;
};
