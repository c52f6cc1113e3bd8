// ANAnimationKFAdd: a key-frame slot whose pose is a difference added onto the pose beneath it,
// with a fade of its factor over time that can end the slot once the factor reaches 0.
#pragma once

#include <cstdint>

#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/Utils/ANAnimParams.h"

struct ANUpdateNode;

class ANAnimationKFAdd : public ANAnimationKF {
public:
    enum : uint32_t { kFade_PerUnit = 0x1, kFade_StopAtZero = 0x2 };
    ANAnimationKFAdd() { muiKind = kAnimType_KFAdd; }
    ~ANAnimationKFAdd() override = default;

    // Starts a fade of the factor toward fade's target (time per unit of change with bit 0).
    void SetAddFade(const AnimFade* fade);
    // Advances the fade by dt: the slot's factor moves from the value the fade started at to the
    // target along the smoothstep; the buffer's factor follows. 1 when the slot must stop.
    int UdateFade(ANAnimationHandler& handler, ANAnimBuffer& buffer, float dt);
    // The fade, then the key-frame sampling of the node's window; 0 when nothing is produced
    // (the slot stopped at factor 0).
    int UpdateNode(ANAnimationHandler& handler, ANUpdateNode& node);
    float GetDuration() const override;
    bool FadeRunning() const { return fFadeTime > 0.0f; }

    uint32_t uiFadeFlags = 0;
    float fFadeTime = 0.0f;
    float fFadeElapsed = 0.0f;
    float fTarget = 1.0f;
    float fFadeFrom = 1.0f;
};
