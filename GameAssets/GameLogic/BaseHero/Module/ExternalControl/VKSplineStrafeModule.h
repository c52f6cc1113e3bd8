// The strafe a boss fight hands the hero: the hero runs along the module's spline facing his
// opponent, may dodge while the boss holds its claw up, plays the strafe's hurt when the claw
// strikes and leaves through the strafe's end. Started by the fight's controller; it tells the
// hero through three messages (start, hurt, end). Main thread.
//
// Left to the hero's own strafe work: the dodges themselves (states 1 and 2 run as the strafe)
// and the hurt's recovery variants (states 4 and 5 run as the hurt).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlModule.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKSplineFollow.h"

using VKSplineStrafeArgs = vkspline::Args;

class VKSplineStrafeModule : public VKExternalControlModule {
public:
    enum State : uint32_t {
        kState_Strafe = 0, kState_DodgeLeft, kState_DodgeRight, kState_Hurt, kState_HurtRecover, kState_HurtGetUp,
        kState_End, kStateCount
    };
    // The dodge's contextual HUD action (its priority) and its text (none: the icon alone).
    static constexpr uint32_t kDodgeAction = 5;
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;

    VKSplineStrafeModule();
    ~VKSplineStrafeModule() override;

    // The arguments (null: nothing to run along; the hero strafes where he stands).
    void InitData(const VKSplineStrafeArgs* args);
    // Takes the controlled hero and hands him the module (kMsg_StartExternalControl).
    void Start() override;
    // The dodge-allowed bit; the dodge's contextual action is added (true) or removed (false).
    void AllowDodge(bool allow);
    // Dodge off; unless a hurt is already next, the hero is told to play the strafe's hurt.
    void RequestHurt();
    // Dodge off; unless the end is already next, the hero is told the strafe ends.
    void RequestEnd();
    void SetOpponent(GameObjHandle opponent) { mhOpponent = opponent; }
    GameObjHandle GetOpponent() const { return mhOpponent; }
    bool IsDodgeAllowed() const { return mbDodgeAllowed; }

    void Activate() override;
    const char* ModuleName() const override { return "VKSplineStrafeModule"; }
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;

    void EnterStrafe(uint32_t previous);
    void UpdateStrafe(float dt);
    void ExitStrafe(uint32_t next);
    void EnterHurt(uint32_t previous);
    void UpdateHurt(float dt);
    void ExitHurt(uint32_t next);
    void EnterEnd(uint32_t previous);
    void UpdateEnd(float dt);
    void ExitEnd(uint32_t next);

private:
    void SendHero(uint32_t message);

    vkspline::Resolved mArgs;
    GameObjHandle mhOpponent = kInvalidGameObjHandle;
    float mfStateTime = 0.0f;
    bool mbDodgeAllowed = false;
};
