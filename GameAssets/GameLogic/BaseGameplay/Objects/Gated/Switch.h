// A lever, button or console with two positions, Off and On, and a disabled condition. The hero
// operates it with the contextual button (type 2) from inside its range, facing its front with
// a clear line to it: the switch takes him under external control, glides him onto its
// operating spot, plays his operating animation with its own and sends the start actions; the
// end of its animation applies the new look, cue and final actions. Actions set it on, off,
// enable, disable or park it; a web shot (hit type 13) flips a web-shot-target switch; a push
// button re-enters On instead of switching off. The tuning is the parameter block of its own
// geometry (type 0xC81B4D32); without it the switch removes itself. Main thread. Log channel
// doors: `F<n> <switch> on|off [hero]` as a position takes effect.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct HitData;
struct HitDataResult;

class Switch : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Disabled = 0, kState_Off = 1, kState_On = 2, kStateCount = 3 };
    // SwitchAnim_e and SwitchHeroAnim_e.
    enum : uint32_t {
        kAnim_Enable = 0, kAnim_Disable = 1, kAnim_Operate = 2, kAnim_Three = 3, kAnim_Reverse = 4, kAnimCount = 5,
        kHeroAnimCount = 2
    };
    // The object's block.
    static constexpr uint32_t kOffResetPosition = 12, kOffOnActions = 16, kOffOffActions = 20,
                              kOffStartOnActions = 24, kOffStartOffActions = 28, kOffHeroCannotOn = 32,
                              kOffHeroCannotOff = 36, kOffStartsDisabled = 40, kOffPushDoneActions = 44,
                              kOffPushStartActions = 48, kOffPushButton = 52, kBlockSize = 56;
    // The geometry's tuning block.
    static constexpr uint32_t kSettingsCRC = 0xC81B4D32u;
    static constexpr uint32_t kSetAnim3 = 12, kSetAnimOperate = 16, kSetAnimEnable = 20, kSetHeroAnim1 = 24,
                              kSetHeroAnim0 = 28, kSetAnimDisable = 32, kSetAnimReverse = 36, kSetWebShotTarget = 40,
                              kSetSpotBone = 44, kSetAimBone = 48, kSetRange = 52, kSetMaterials = 56,
                              kSetOnCue = 60, kSetOffCue = 64, kSettingsSize = 68;

    static constexpr uint32_t kAction_SwitchOn = 0x77EAB7FBu;
    static constexpr uint32_t kAction_SwitchOff = 0xA6574556u;
    static constexpr uint32_t kAction_SwitchEnable = 0xBF83C546u;
    static constexpr uint32_t kAction_SwitchDisable = 0x6109D824u;
    static constexpr uint32_t kAction_SwitchDeactivate = 0x1E1547AFu;
    static constexpr uint32_t kAction_SwitchActivate = 0xDBF06202u;

    static constexpr uint32_t kContextualType = 2;
    static constexpr float kGlideRate = 14.285714f;  // both glides arrive in 0.07 s
    static constexpr float kPlacedEpsilon = 0.001f;
    static constexpr float kReverseMinRemaining = 0.5f;
    static constexpr uint32_t kHitType_WebShot = 13;
    static constexpr uint32_t kWebShotTargetType = 4, kWebShotPriority = 3;

    enum : uint8_t {
        kFlag_Silent = 0x01, kFlag_InRange = 0x02, kFlag_Placing = 0x04, kFlag_ByHero = 0x08, kFlag_Control = 0x10,
        kFlag_PushReentry = 0x20
    };

    explicit Switch(void* paramData);
    ~Switch() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The range test: inside when |v|² − r² < 0 (entering) or ≤ 0 (staying) with the hero facing
    // the switch and standing at its front; v = switch − hero. The access ray is not part of it.
    static bool RangeTest(const BXVector3& switchPos, const BXVector3& switchFront, const BXVector3& heroPos,
                          const BXVector3& heroFront, float range, bool staying);
    bool HeroCanSwitch() const;
    uint8_t Flags() const { return mucFlags; }
    bool HasSettings() const { return mpSettings != nullptr; }
    float PositionSpeed() const { return mfPosSpeed; }
    float AxisSpeed() const { return mfAxisSpeed; }

private:
    void EnterOff(uint32_t previous);
    void EnterOn(uint32_t previous);
    void UpdateOff(float dt);
    void UpdateOn(float dt);
    void EnterSwitched(bool on, uint32_t previous);
    void UpdateSwitched(float dt);

    void Reset();
    void SetActivationState();
    void GoTo(uint32_t state);
    void PlaySwitchAnim(uint32_t index, uint32_t flags);
    void PlayHeroAnim(uint32_t index);
    void HandleAnimEnd(uint32_t index);
    void PostHandleAnimEnd();
    void SwapMat(bool on);
    void UpdateHeroPos(float dt);
    void UpdateHeroIsInRange();
    bool HeroCanAccessSwitch(const BXVector3& heroPos) const;
    void SetHeroPosInterpolationSpeed();
    void ActivateExternalControl(bool on);
    void HandleForwardedEvent(void* data);
    void HandleHit(const HitData& hit, HitDataResult& result);
    void InitWebshotTargeting();
    void PlayCue(uint32_t offset) const;
    void SendList(uint32_t offset) const;
    void LogPosition(bool on) const;
    uint32_t PendingState() const;
    uint32_t SettingsWord(uint32_t offset) const;

    const void* mpSettings = nullptr;
    AnimTreeHelper mAnim;
    ResourceHandle mahAnims[kAnimCount] = {kInvalidResourceHandle, kInvalidResourceHandle, kInvalidResourceHandle,
                                           kInvalidResourceHandle, kInvalidResourceHandle};
    ResourceHandle mahHeroAnims[kHeroAnimCount] = {kInvalidResourceHandle, kInvalidResourceHandle};
    TargetingModule mTargeting;
    BXVector3 mvSpotPos{0.0f, 0.0f, 0.0f};
    BXVector3 mvSpotAxis{0.0f, 0.0f, 1.0f};
    float mfAxisSpeed = 0.0f;
    float mfPosSpeed = 0.0f;
    uint32_t muiSavedState = 0xFFFF;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    uint8_t mucFlags = 0;
    bool mbOwnsAction = false;
};
