// The tentacle the multi-tentacle manager raises in rings: an in animation, a loop animation
// (hitting what it touches) until kMsg_TentacleLoopOut, then an out animation and a closing
// puff. Its three animations come by kMsg_TentacleSetAnims; without them it plays nothing.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/BaseTentacle.h"

class InLoopOutTentacle : public BaseTentacle {
public:
    static constexpr uint32_t kState_Active = 2;
    enum Anim_e : uint32_t { kAnim_Hidden, kAnim_In, kAnim_Loop, kAnim_Out, kAnimCount };

    explicit InLoopOutTentacle(void* paramData);
    ~InLoopOutTentacle() override;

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

private:
    const char* StateName(uint32_t state) const override;
    void EnterActive(uint32_t previous);

    ResourceHandle maAnims[kAnimCount];
};
