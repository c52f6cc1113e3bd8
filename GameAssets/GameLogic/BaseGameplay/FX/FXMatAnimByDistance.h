// A material animation of the object's own 3D object driven by the controlled hero's distance
// to a reference object: the animation runs within √2·R of the reference and its time rises
// from 0 at a squared distance of R² + M² to (almost) its end at M² and nearer. Updates only
// while a reference is set. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXMatAnimByDistance : public BaseLogic {
public:
    static constexpr uint32_t kOffMaterial = 12;
    static constexpr uint32_t kOffMatAnim = 16;
    static constexpr uint32_t kOffRange = 20;
    static constexpr uint32_t kOffMinDistance = 24;
    static constexpr uint32_t kBlockSize = 28;
    // The action block's reference object (type 264).
    static constexpr uint32_t kOffActionReference = 12;
    static constexpr uint32_t kState_Active = 0;
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr float kCheckPeriod = 0.2f;
    static constexpr float kMaxTarget = 0.99999f;

    explicit FXMatAnimByDistance(void* paramData);
    ~FXMatAnimByDistance() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The animation time for a squared distance q, R² and M² (R² ≤ 0: never in range, 0).
    static float TargetFor(float q, float range2, float min2);

    bool Playing() const { return (muiFlags & 1u) != 0; }
    float CurrentTime() const { return mfCurrent; }
    float TargetTime() const { return mfTarget; }
    GameObjHandle Reference() const { return mhReference; }

private:
    void UpdateActive(float dt);
    void Stop();

    float mfCheckTimer;
    float mfRange2;
    float mfMin2;
    float mfDuration;
    float mfCurrent;
    float mfTarget;
    uint32_t muiMaterial;
    uint32_t mhMatAnim;
    uint32_t muiFlags;
    GameObjHandle mhReference;
};
