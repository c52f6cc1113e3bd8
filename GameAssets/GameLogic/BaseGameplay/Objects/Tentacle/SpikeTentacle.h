// The spike that rises out of the floor, stays up blocking the way, turns its tip to the hero,
// hurts and shoves him back when he walks into it (again 0.5 s later at the earliest), and is
// beaten by counted web hits (type 13) from in front, close to its aim primitive: hurt after
// each but the last, covered in web and slammed down or retracted after the last. Debris puffs
// where its tip passes the floor, a ceiling or a ledge between, once per move; a force field
// along its bones while it is up. Driven by kAction_TentacleEmerge/Retract, kMsg_TentacleEmerge
// and its own animation ends. Lines: "vortex <kind>|stop", "puff <kind>", "contact hit",
// "web hit <left>" on channel tentacle.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/BaseTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"

class SpikeTentacle : public BaseTentacle {
public:
    static constexpr uint32_t kState_Thrust = 2, kState_BlockPath = 3, kState_Retract = 4, kState_Hurt = 5,
                              kState_Slam = 6;
    static constexpr uint32_t kStateCount = 7;
    // Level block fields: bWebTarget, OnThrustActions, OnThrustEndActions, OnRetractActions,
    // OnRetractEndActions, abFXPoint, bStartHidden, uiAnimSet, uiPushOriginCRC, bBlocksPath,
    // OnSlamActions, bGroundFX.
    static constexpr uint32_t kOffWebTarget = 20, kOffOnThrust = 24, kOffOnThrustEnd = 28, kOffOnRetract = 32,
                              kOffOnRetractEnd = 36, kOffFXPoints = 40, kOffStartHidden = 52, kOffAnimSet = 56,
                              kOffPushOrigin = 60, kOffBlocksPath = 64, kOffOnSlam = 68, kOffGroundFX = 72;
    // The effects block SpikeTentacleFXArgs: uiHitFXCRC, uiForceFieldBigFXCRC, uiForceFieldFXCRC,
    // (uiSound1CRC, uiSound0CRC: looked up by no one here), uiAimFXCRC, uiWebObjectCRC,
    // uiWebFinalObjectCRC, (FXUpdateFrequency: not applied), fFXParamA, fFXParamB, uiGroundBigFXCRC,
    // uiGroundFXCRC.
    static constexpr uint32_t kFXBlockCRC = 0xBB0DB49Du;
    static constexpr uint32_t kFxOffHit = 12, kFxOffForceFieldBig = 16, kFxOffForceField = 20, kFxOffAim = 32,
                              kFxOffWeb = 36, kFxOffWebFinal = 40, kFxOffParamA = 52, kFxOffParamB = 56,
                              kFxOffGroundBig = 60, kFxOffGround = 64;
    static constexpr uint32_t kAnimCount = 12;
    enum Anim_e : uint32_t { kAnim_Hidden, kAnim_Thrust, kAnim_Idle, kAnim_AimClose, kAnim_AimFar, kAnim_Retract,
                             kAnim_Hurt, kAnim_Slam, kAnim_Aim0 };
    static constexpr uint32_t kSpikeBoneCRC = 0x1863EB0Cu;
    static constexpr uint32_t kAimPrimCRC = 0x426EE259u;
    static constexpr uint32_t kAimBlenderCRC = 0x762B14EDu;
    static constexpr uint32_t kMaxForceFieldBones = 10;
    static constexpr uint32_t kWebHitType = 13;
    static constexpr float kContactRearm = 0.5f;

    explicit SpikeTentacle(void* paramData);
    ~SpikeTentacle() override;

    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void Reset() override;
    void InitPhysic() override;
    void InitFXPosition() override;
    void StartVortexFX(VortexFX_e kind) override;
    void StopVortexFX(bool kill) override;
    void HandleAnimEnd(AnimCueEnd_MsgData* message) override;
    int32_t HandleTimer(Timer_MsgData* message) override;
    void HandleCollision(PhysicPrimCollision_MsgData* contact) override;
    void HandleAutoActivation(bool on) override;

    void SetWantedState(uint32_t state);
    void HandleHit(const HitData& hit);
    uint32_t HitsLeft() const { return muiHitsLeft; }
    uint32_t ForceFieldBoneCount() const { return muiForceFieldBoneCount; }
    GameObjHandle WebObject() const { return mhWebObject; }
    const AnimCueProcAutoAdd& AimRecord() const { return mAimRecord; }

private:
    struct FXPositionData {
        BXMatrix3 vortex;
        BXMatrix3 forceField;
        BXVector3 position;
    };
    static constexpr uint8_t kFlag_AimFadedIn = 0x1, kFlag_CloseAim = 0x2, kFlag_ForceField = 0x4,
                             kFlag_Targeted = 0x8, kFlag_AltFX = 0x10, kFlag_ProcAim = 0x20;

    const char* StateName(uint32_t state) const override;
    void HandleObjectCollision(PhysicPrimCollision_MsgData* contact);
    void ActivateForceField(bool on);
    void RegisterTargetting(bool on);
    void PlayAimAnim(ResourceHandle anim, uint32_t flags, uint8_t transition, float time);
    void UpdateFX();
    void PrepareFXInfoForMove(const BXVector3& tipStart, const BXVector3& moveDirection);
    void AdjustFXClipDistance(const GameObjHandle& effect) const;
    void CreateWebshotFX(GameObjHandle templ);
    void KillWebshotFX();
    void StartAimFX();
    void StopAimFX();
    void RegisterPathBlock(bool on);
    BXVector3 SpikeBonePos(BXVector3* at = nullptr) const;
    BXVector3 HeroBonePos(GameObjHandle hero) const;
    void FadeAim(float target, float time);

    void EnterThrust(uint32_t previous);
    void UpdateThrust(float dt);
    void EnterBlockPath(uint32_t previous);
    void UpdateBlockPath(float dt);
    void ExitBlockPath(uint32_t next);
    void EnterRetract(uint32_t previous);
    void UpdateRetract(float dt);
    void ExitRetract(uint32_t next);
    void EnterHurt(uint32_t previous);
    void EnterSlam(uint32_t previous);
    void UpdateSlam(float dt);

    uint32_t muiContactTimer = 0;
    ResourceHandle maAnims[kAnimCount];
    GameObjHandle mahVortex[3];
    GameObjHandle mahGround[3];
    FXPositionData maPoints[3];
    uint8_t maDebrisPlayed[3] = {0, 0, 0};
    uint32_t mauiFXPoint[3] = {0, 0, 0};
    PositionHelper mSpikePosition;
    TargetingModule mTargeting;
    BXVector3 mvTipStart;
    float mafPointDist2[3] = {0.0f, 0.0f, 0.0f};
    uint32_t maDebrisKind[3] = {2, 2, 2};
    int32_t miAimPrim = -1;
    float mfCosHitAngle = 1.0f;
    float mfAimOn2 = 0.0f, mfAimOff2 = 0.0f, mfAimAnimOn2 = 0.0f, mfAimAnimOff2 = 0.0f;
    uint32_t muiHitsLeft = 0;
    ResourceHandle mhFXBlock = 0xFFFFFFFFu;
    trigger::Block mFX;
    GameObjHandle mhAimTemplate = kInvalidGameObjHandle, mhHitTemplate = kInvalidGameObjHandle;
    GameObjHandle mhForceFieldTemplate = kInvalidGameObjHandle, mhGroundTemplate = kInvalidGameObjHandle;
    GameObjHandle mhWebTemplate = kInvalidGameObjHandle, mhWebFinalTemplate = kInvalidGameObjHandle;
    GameObjHandle mahForceField[kMaxForceFieldBones];
    uint32_t mauiForceFieldBones[kMaxForceFieldBones];
    uint32_t muiForceFieldBoneCount = 0;
    GameObjHandle mhWebObject = kInvalidGameObjHandle;
    GameObjHandle mhAimFX = kInvalidGameObjHandle;
    uint32_t muiSpikeBone = 255;
    // The procedural aim (with the aim flag): the four aim animations turn the spike bone toward
    // the hero's target bone, played inside the block idle cue.
    AnimCueProcAutoAdd mAimRecord;
    uint32_t muiIdleCue = 0xFFFFFFFFu;
    uint8_t mucFlags = 0;
    bool mbPathRegistered = false;
};
