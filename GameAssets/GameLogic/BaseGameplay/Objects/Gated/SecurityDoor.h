// An automatic sliding door that opens when the hero (or, if asked, an enemy) comes near and
// closes behind them, and can be locked: by one or three lock lights that keys or actions put
// out, by a linked web pull puzzle, by a plain lock, or as a timed door that stays unlocked for a
// while with a countdown on its hologram and on the HUD door timer. A halo shows its condition;
// material swaps on the door, a linked object and a hologram child show its look. The tuning is
// the parameter block of its own geometry (type 0xE4D63EFC); without it the door removes
// itself. Main thread. Log channel doors: `F<n> <door> state <a> -> <b>`,
// `F<n> <door> lock removed left <k>`.
#pragma once

#include <cstdint>

#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

class SecurityDoor : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Inactive = 0, kState_Close = 1, kState_Closed = 2, kState_Open = 3, kState_Opened = 4, kState_Lock = 5,
        kState_Locked = 6, kState_UnLock = 7, kStateCount = 8
    };
    // The object's block.
    static constexpr uint32_t kOffDirectionMode = 12, kOffTimedSeconds = 16, kOffOpenedActions = 20,
                              kOffOpenActions = 24, kOffClosedActions = 28, kOffCloseActions = 32,
                              kOffLockActions = 40, kOffUnlockedClosedActions = 44, kOffUnLockActions = 48,
                              kOffKind = 52, kOffPuzzle = 56, kOffClosedBehindActions = 60,
                              kOffClosedInFrontActions = 64, kOffEnemiesOpen = 68, kOffCloseBehindActions = 72,
                              kOffCloseInFrontActions = 76, kOffHeightLimit = 80, kBlockSize = 84;
    // The geometry's tuning block.
    static constexpr uint32_t kSettingsCRC = 0xE4D63EFCu, kLinkedSettingsCRC = 0xD7668150u;
    static constexpr uint32_t kSetClosingAnim = 12, kSetLockingAnim = 16, kSetUnlockingAnim = 20,
                              kSetOpeningAnim = 24, kSetMaterialRow0 = 28, kSetMaterialRow1 = 44, kSetKeyBone = 60,
                              kSetDefaultPuzzle = 64, kSetLinkedObject = 72, kSetHologramBone = 88,
                              kSetLockRemovedCue = 100, kSetHologram = 104, kSetTimerHologram = 108,
                              kSettingsSize = 112;

    enum Kind_e : uint32_t { kKind_Open = 0, kKind_OneLight = 1, kKind_ThreeLights = 2, kKind_OneLightKept = 3,
                             kKind_ThreeLightsKept = 4, kKind_Puzzle = 5, kKind_Timed = 6, kKind_Locked = 7 };
    // SecurityDoorMaterials_e and SecurityDoorHologramLockStates_e.
    enum SecurityDoorMaterials_e : uint32_t { kMat_Base = 0, kMat_Unlocked = 1, kMat_Locked = 2, kMat_Puzzle = 3, kMatColumns = 4 };
    enum SecurityDoorHologramLockStates_e : uint32_t { kLock_Base = 0, kLock_Lit = 1, kLock_Removed = 2, kLockColumns = 3 };
    enum SecurityDoorHologramLock_e : uint32_t { kLockRows = 4, kTimerRow = 3 };
    enum : uint32_t { kRequest_Inactive = 0, kRequest_Closed = 2, kRequest_HoldOpen = 4, kRequest_Lock = 6, kRequest_None = 8 };
    enum : uint8_t { kFlag_ResetAllowed = 0x01, kFlag_Instant = 0x02, kFlag_TimerRunning = 0x04,
                     kFlag_ShowHudTimer = 0x08, kFlag_ChildrenActive = 0x10 };

    static constexpr uint32_t kAction_Activate = 0xFDB1B17Du;
    static constexpr uint32_t kAction_Deactivate = 0x385494D0u;
    static constexpr uint32_t kAction_SecurityDoorHoldOpen = 0xE6A59C9Bu;
    static constexpr uint32_t kAction_SecurityDoorRelease = 0x085E72FDu;
    static constexpr uint32_t kAction_SecurityDoorEnable = 0x3AAA7C46u;
    static constexpr uint32_t kAction_SecurityDoorDisable = 0xE0CC3BA3u;
    static constexpr uint32_t kAction_SecurityDoorLock = 0x828FA833u;
    static constexpr uint32_t kAction_SecurityDoorUnlock = 0x5A301B34u;
    static constexpr uint32_t kAction_SecurityDoorRemoveLock = 0x7FB1883Bu;
    static constexpr uint32_t kMsg_WebPPSetSuccessReceiver = 0xB22BA45Bu;
    static constexpr uint32_t kMsg_WebPPSetActiveOnReset = 0xFC86B92Au;
    static constexpr uint32_t kOneWayEventOff = 0xA48E6B57u, kOneWayEventOn = 0x7EA95B6Au;

    static constexpr float kOpenDistance = 6.0f;
    static constexpr float kHeightLimit = 0.5f;
    static constexpr float kUnlockDelay = 0.5f;
    static constexpr uint32_t kEnemyGroup = 14;
    static constexpr uint32_t kEnemyQueryFlags = 0x201102u;
    static constexpr uint32_t kDoorTimerElement = 18;
    static constexpr uint32_t kMaxKeys = 3;
    static const float skvNormalColor[3];
    static const float skvLockedColor[3];
    static const float skvWebPPColor[3];

    explicit SecurityDoor(void* paramData);
    ~SecurityDoor() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    bool HasSettings() const { return mpSettings != nullptr; }
    uint32_t LockCount() const { return muiLockCount; }
    uint32_t KeyCount() const { return muiKeyCount; }
    uint32_t Request() const { return muiRequest; }
    uint8_t Flags() const { return mucFlags; }
    GameObjHandle Hologram() const { return mhHologram; }
    // Lock removal: 1 when a lock went out, 0 outside Locked or with no locks left.
    int32_t HandleRemoveLock();

private:
    void EnterInactive(uint32_t previous);
    void EnterClose(uint32_t previous);
    void EnterClosed(uint32_t previous);
    void EnterOpen(uint32_t previous);
    void EnterOpened(uint32_t previous);
    void EnterLock(uint32_t previous);
    void EnterLocked(uint32_t previous);
    void EnterUnlock(uint32_t previous);
    void UpdateInactive(float dt);
    void UpdateClosed(float dt);
    void UpdateOpened(float dt);
    void UpdateLocked(float dt);
    void UpdateUnLock(float dt);

    void Reset();
    bool CheckForceState();
    void AnimationEnded();
    void PlayAnim(ResourceHandle anim);
    void JumpToEnd(ResourceHandle anim);
    bool IsObjInFront(GameObjHandle object) const;
    bool IsHeroInOpenZone() const;
    GetObjParams EnemyQuery() const;
    bool IsAnyEnemyInOpenZone() const;
    bool IsEveryEnemyInCloseZone() const;
    bool HeroNear() const;
    void SetLockMaterials(uint32_t row, uint32_t column);
    void SetMaterials(uint32_t column);
    void SetHalo(const float (&colour)[3]);
    void ActivateCollisions(bool on);
    void ActivateWebPPObjCollisions(bool on);
    void ActivateChilds(bool on);
    void SetTimedDoorState(uint32_t state, float seconds);
    void ShowTimedDoorTimer(bool show);
    void UpdatePauseTimedDoor();
    void ShowHudTimer(bool show);
    void SetOneWayMaterial(bool on);
    void InitHologram();
    void InitMaterials();
    void SendList(uint32_t offset) const;
    void LogState(uint32_t previous, uint32_t state) const;
    uint32_t Kind() const;
    uint32_t SettingsWord(uint32_t offset) const;

    const void* mpSettings = nullptr;
    const void* mpLinkedSettings = nullptr;
    AnimTreeHelper mAnim;
    ResourceHandle mhClosingAnim = kInvalidResourceHandle, mhOpeningAnim = kInvalidResourceHandle,
                   mhLockingAnim = kInvalidResourceHandle, mhUnlockingAnim = kInvalidResourceHandle;
    int32_t maiMaterials[2][kMatColumns];
    int32_t maiLinkedMaterials[2][kMatColumns];
    int32_t maiHologram[kLockRows][kLockColumns];
    int32_t maiOneWay[2] = {-1, -1};  // reserved for a one-way display; nothing fills it
    MaterialAnimHandle mhRunPhaseAnim = 0xFFFFFFFFu;
    int32_t miDisplayNormal = -1, miDisplayRunning = -1;
    uint32_t muiKeyBone = 255;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhHologram = kInvalidGameObjHandle;
    GameObjHandle mhLinked = kInvalidGameObjHandle;
    uint32_t muiLockCount = 0;
    uint32_t muiRowCount = 1;
    GameObjHandle mahKeys[kMaxKeys] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiKeyCount = 0;
    uint32_t muiRequest = kRequest_None;
    uint32_t muiSavedState = 0xFFFF;
    uint32_t muiClosedCountdown = 0;
    uint32_t muiTimer = 0;
    uint8_t mucFlags = kFlag_ChildrenActive;
    bool mbWallCrawl = false;
    bool mbRunPhasePaused = false;
};
