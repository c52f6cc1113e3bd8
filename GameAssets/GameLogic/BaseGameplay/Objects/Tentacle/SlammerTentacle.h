// The tentacle that rises from its swirl, slams the floor once or a given number of times (each
// impact event an area hit at its impact bone through the area damage manager), and sinks back
// with a closing puff. A retract request during a slam makes that slam the last.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/BaseTentacle.h"

class SlammerTentacle : public BaseTentacle {
public:
    static constexpr uint32_t kState_Slam = 2;
    // OnRiseActions, OnLastSlamActions, uiSlamAnim, OnImpactActions.
    static constexpr uint32_t kOffOnRise = 20, kOffOnLastSlam = 24, kOffSlamAnim = 28, kOffOnImpact = 32;
    enum Anim_e : uint32_t { kAnim_Hidden, kAnim_Rise, kAnim_SlamA, kAnim_SlamB, kAnim_Retract, kAnimCount };

    explicit SlammerTentacle(void* paramData);
    ~SlammerTentacle() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void InitPhysic() override;
    void InitFXPosition() override;
    void StartVortexFX(VortexFX_e kind) override;
    void StopVortexFX(bool kill) override;
    void HandleAnimEnd(AnimCueEnd_MsgData* message) override;
    int32_t HandleTimer(Timer_MsgData* message) override;
    void HandleCollision(PhysicPrimCollision_MsgData* contact) override;

    void SetWantedState(uint32_t state);
    uint32_t SlamsLeft() const { return muiSlamsLeft; }

private:
    const char* StateName(uint32_t state) const override;
    void PlaySlamAnim(AnimCueEnd_MsgData* message);
    void EnterSlam(uint32_t previous);
    void ExitSlam(uint32_t next);

    uint32_t muiSlamsLeft = 0;
    ResourceHandle maAnims[kAnimCount];
};
