// A plain prop placed by level designers: put back where it was placed (Reset) at once, after a
// random delay or when the camera enters a zone; fades its opacity, plays up to five effects,
// repeats a sound at random intervals, sets up its rigid body and collision primitives, hurts the
// hero on contact and answers a few queries. Simple3DObjAnimated adds its animations.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

struct UpdateFrequencyParams;

class Simple3DObj : public BaseLogic {
public:
    static constexpr uint32_t kOffResetUpdateFrequency = 12;
    static constexpr uint32_t kOffStartOpacity = 16;
    static constexpr uint32_t kOffEndOpacity = 20;
    static constexpr uint32_t kOffSoundCurve = 24;
    static constexpr uint32_t kOffSoundCue = 28;
    static constexpr uint32_t kOffResetToFade = 32;
    static constexpr uint32_t kOffFadeDelay = 36;
    static constexpr uint32_t kOffFadeTime = 40;
    static constexpr uint32_t kOffResetRigidBody = 44;
    static constexpr uint32_t kOffEnabledMass = 48;
    static constexpr uint32_t kOffFriction = 64;
    static constexpr uint32_t kOffAngularDamping = 68;
    static constexpr uint32_t kOffGravity = 72;
    static constexpr uint32_t kOffRestitution = 84;
    static constexpr uint32_t kOffMass = 88;
    static constexpr uint32_t kOffLinearSleep = 92;
    static constexpr uint32_t kOffAngularSleep = 96;
    static constexpr uint32_t kOffHasMass = 100;
    static constexpr uint32_t kOffGroup2000 = 104;
    static constexpr uint32_t kOffSoundRepeatMin = 108;
    static constexpr uint32_t kOffSoundRepeatMax = 112;
    static constexpr uint32_t kOffSoundRepeat = 116;
    static constexpr uint32_t kOffColFlag200 = 120;
    static constexpr uint32_t kOffPrims = 124;
    static constexpr uint32_t kOffSurfaceType = 128;
    static constexpr uint32_t kOffGroup200000 = 132;
    static constexpr uint32_t kOffObjectFlag = 136;
    static constexpr uint32_t kOffFx = 140;
    static constexpr uint32_t kOffRespawnDelayMin = 144;
    static constexpr uint32_t kOffRespawnDelayMax = 148;
    static constexpr uint32_t kOffRespawnZone = 152;
    static constexpr uint32_t kOffRemoveOnDelay = 160;
    static constexpr uint32_t kOffAutoDeactivate = 164;
    static constexpr uint32_t kOffColFlag4 = 168;
    static constexpr uint32_t kOffContactDamage = 172;
    static constexpr uint32_t kOffDamage = 176;
    static constexpr uint32_t kBlockSize = 180;

    static constexpr uint32_t kState_Idle = 0, kState_Fade = 1, kState_Inactive = 2, kStateCount = 3;
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint32_t kMaxFx = 5;
    static constexpr uint32_t kTimer_Delay = 0, kTimer_Sound = 1;
    static constexpr float kNoDelay = 0.001f;
    static constexpr float kZoneListenerDistance = 0.25f;
    static constexpr uint8_t kFlag_FadeStarted = 0x1, kFlag_InactiveAfterFade = 0x2, kFlag_Active = 0x4,
                             kFlag_ContactLock = 0x8, kFlag_DelayRan = 0x10;

    // The payload of kMsg_StartFade.
    struct StartFadeData {
        float fStart, fEnd, fTime, fElapsed;
        uint8_t ucDeactivateAfter;
    };

    explicit Simple3DObj(void* paramData);
    ~Simple3DObj() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    virtual void Reset();
    virtual void ResetUpdateFrequency();
    virtual void ResetRigidBodyPhysic();
    virtual void HandleZoneEntered(GameObjHandle zone);

    // Read by tests.
    uint8_t Flags() const { return mucFlags; }
    GameObjHandle Zone() const { return mhZone; }
    GameObjHandle Fx(uint32_t i) const { return i < kMaxFx ? maFx[i].Get() : kInvalidGameObjHandle; }
    // Effects asked for by the last start (their handles come back later).
    uint32_t FxRequested() const { return muiFxRequested; }
    uint32_t DelayTimer() const { return muiDelayTimer; }

protected:
    // Init's set-up of the members (placement, effects, flags) without arming the respawn.
    void InitMembers();
    // The update-frequency curves scaled by the bounding sphere's radius; false without a 3D facade.
    bool UpdateFrequencyBySize(UpdateFrequencyParams& params) const;
    // The respawn armed: the zone registered, or Reset at once, or the delay timer started. True
    // when Reset ran.
    bool ArmRespawn();
    void StartFx();
    void StopFx();
    void StartSound();
    void StartDelayTimer();
    void InitAutoDeactivate();
    void HandleContact(const void* data);
    void RegisterZone();
    void DelayElapsed();

    void EnterFade(uint32_t previous);
    void UpdateFade(float dt);
    void EnterInactive(uint32_t previous);

    float mfFadeClock;
    uint32_t mhSound;
    BUVector3 mvPlacedUp, mvPlacedAt, mvPlacedPos;
    uint32_t muiDelayTimer;
    uint32_t muiSoundTimer;
    GameObjHandle mhZone;
    FXResultSlot maFx[kMaxFx];
    uint32_t muiFxRequested;
    uint8_t mucFlags;
};
