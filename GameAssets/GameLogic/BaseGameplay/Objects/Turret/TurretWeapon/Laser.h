// The laser weapon: during Attack a beam from the muzzle bone stretched to the first obstacle
// (measured once per attack) and shortened to the controlled hero when he stands in it; the hero
// in the beam is hit at most once per his hit interval. Tests are spread: a random phase, skipped
// updates, a distance-reduced update frequency and no test while the laser is off screen. The
// patrol stand's detection lasers and the homing mines drive it themselves (kMsg_WeaponUpdate).
// Writes "F<frame> laser <name> length <l>" at each length change and "F<frame> laser <name> red
// in <s>" on channel turret. Only copies (no name CRC) do anything.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/BaseCannon.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"

// The laser's parameter block after the base's durations.
struct LaserParams {
    static constexpr uint32_t kOffHitDefinition = 0x18, kOffMuzzleBone = 0x1C, kOffBeamBone = 0x20;
    static constexpr uint32_t kOffSkipFrames = 0x24, kOffExtraLength = 0x28, kOffFastUpdate = 0x2C;
    static constexpr uint32_t kSize = 0x30;
    static constexpr int32_t kMaxSkipFrames = 1000;
    uint32_t uiHitDefinitionCRC = 0xFFFFFFFFu;
    uint32_t uiMuzzleBoneCRC = 0xFFFFFFFFu;
    uint32_t uiBeamBoneCRC = 0xFFFFFFFFu;
    uint32_t uiSkipFrames = 0;  // clamped to 0 ... kMaxSkipFrames
    float fExtraLength = 0.0f;
    bool bFastUpdate = false;
    static LaserParams Read(const void* block);
    // Skipped updates as data gives them, held to 0 ... kMaxSkipFrames.
    static uint32_t ClampSkip(int32_t frames);
};

// The visual block of the laser's geometry (block type 0x41D9E984).
struct LaserVisualData {
    static constexpr uint32_t kBlockType = 0x41D9E984u;
    static constexpr uint32_t kOffOwnerBeamFX = 0x0C, kOffStartFX = 0x10, kOffBeamFX = 0x14, kOffHitFX = 0x18;
    static constexpr uint32_t kOffSetA = 0x1C, kOffStartCue = 0x28, kOffSetB = 0x2C;
    static constexpr uint32_t kSize = 0x38;
};

class Laser : public BaseCannon {
public:
    static constexpr uint32_t kHitDefinitionType = 0xF3660AE0u;
    static constexpr float kRayLength = 60.0f;
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

    explicit Laser(void* paramData);
    ~Laser() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void StartAttack() override;
    void StopAttack() override;
    void UpdateWeapon(float dt) override;
    void SetOwnerData(const CannonOwnerData& data) override;
    float GetHitInterval() override;
    void HandleHitResult(const HitDataResult* result) override;

    void SetLength(float length);
    void UpdateVFXPos(const BUVector3* normal);
    void StartLaserTurnRed(float seconds);
    void SetOptimisation(bool fast, int32_t skipFrames, float extraLength);

    float MaxLength() const { return mfMaxLength; }
    float Length() const { return mfLength; }
    bool HeroInBeam() const { return mbHeroInBeam; }
    uint32_t SkipCountdown() const { return muiSkipCountdown; }
    uint32_t SkipFrames() const { return muiSkipFrames; }
    bool HasHitDefinition() const { return mbHitDefinition; }

private:
    struct MatAnimSet {
        int32_t iMaterial = -1;
        uint32_t hFirst = kNoHandle, hSecond = kNoHandle;
        bool Valid() const { return iMaterial >= 0; }
    };
    void InitUpdateFrequency();
    void DrawSkipCountdown();
    void SetMaxLength();
    void ApplyDamageToHero(const BUVector3& point);
    // The muzzle bone's world position and facing (the object's own without the bone).
    void Muzzle(BUVector3& position, BUVector3& facing) const;
    MatAnimSet ResolveSet(uint32_t materialCRC, uint32_t firstCRC, uint32_t secondCRC) const;

    LaserParams mLaserParams;
    HitDefinition mHitDefinition;
    bool mbHitDefinition = false;
    trigger::Block mLaserVisual{nullptr};
    GameObjHandle mhStartFX = kInvalidGameObjHandle, mhBeamFX = kInvalidGameObjHandle, mhHitFX = kInvalidGameObjHandle;
    uint32_t mhStartCue = kNoHandle;
    GameObjHandle mhStartFXObj = kInvalidGameObjHandle, mhBeamFXObj = kInvalidGameObjHandle;
    uint32_t mhStartSound = kNoHandle;
    uint32_t muiMuzzleBone = kNoBone, muiBeamBone = kNoBone;
    float mfMaxLength = kRayLength;
    float mfLength = -1.0f;  // the last length set (for the log)
    bool mbHeroInBeam = false;
    BUVector3 mvBeamNormal{0.0f, 0.0f, 0.0f};
    uint32_t muiSkipCountdown = 0, muiSkipFrames = 0;
    bool mbFastUpdate = true;
    float mfExtraLength = 0.0f;
    MatAnimSet mSetA, mSetB;
    bool mbTurningRed = false;
};
