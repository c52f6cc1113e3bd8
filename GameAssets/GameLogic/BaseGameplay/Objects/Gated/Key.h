// A key card that opens one lock of a security door. A trigger action hands it to a carrier: an
// enemy or object holding it at a bone, or the hero directly. When an enemy carrier is defeated
// the key flies to the hero; once he holds it the HUD counts it and, near its door with a clear
// line, it offers contextual action 0; on a press it flies into the door's key slot, tells the
// door to remove a lock and goes inactive. Carriers other than the hero and enemies are shown
// by the hero's sense ability. The tuning is a data resource (type 0xA8810581); without it the
// key removes itself. Main thread. Log channel doors: `F<n> <key> state <a> -> <b>`,
// `F<n> <key> inserted <door>`.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class Key : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Inactive = 0, kState_Active = 1, kState_Travel = 2, kState_PickedUp = 3, kStateCount = 4 };
    static constexpr uint32_t kOffDoor = 12, kOffSettings = 16, kBlockSize = 20;
    static constexpr uint32_t kSettingsCRC = 0xA8810581u;
    static constexpr uint32_t kSetPickUpActions = 12, kSetInsertedActions = 16, kSetFx = 20, kSettingsSize = 24;
    // The give action's record: carrier, offset, bone, offset type (36 bytes in all).
    static constexpr uint32_t kGiveCarrier = 12, kGiveOffset = 16, kGiveBone = 28, kGiveOffsetType = 32,
                              kGiveRecordSize = 36;

    static constexpr uint32_t kAction_KeyGive = 0x31604A58u;
    static constexpr uint32_t kAction_KeyDisable = 0xAB75080Du;
    static constexpr uint32_t kHudKeyObject = 0xDBC38967u;
    static constexpr uint32_t kHudKeyElement = 31;
    static constexpr uint32_t kGroupId = 66;
    static constexpr uint32_t kCarrierGroupRedirect = 23, kCarrierGroupEnemy = 14;
    static constexpr uint32_t kContextualType = 0;
    static constexpr float kOfferDistance = 8.0f;
    static constexpr uint32_t kSightFrames = 16;
    static constexpr float kReleaseTime = 0.2f;
    static constexpr float kMaxDropDelay = 1.0f;

    enum : uint8_t { kFlag_Dropped = 0x01, kFlag_SenseRegistered = 0x02, kFlag_SightClear = 0x04 };

    explicit Key(void* paramData);
    ~Key() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The wait before a key dropped by a defeated carrier flies to the hero, at horizontal
    // distance d: 1/d, at most 1 s (1 s at d = 0).
    static float DropDelay(float d);
    bool HasSettings() const { return mpSettings != nullptr; }
    uint8_t Flags() const { return mucFlags; }
    GameObjHandle Carrier() const { return mhTarget; }
    float StartDelay() const { return mfStartDelay; }

private:
    void EnterInactive(uint32_t previous);
    void EnterActive(uint32_t previous);
    void EnterTravel(uint32_t previous);
    void EnterPickedUp(uint32_t previous);
    void UpdateActive(float dt);
    void UpdateTravel(float dt);
    void UpdatePickedUp(float dt);

    void Reset();
    int32_t Give(GameObjHandle sender, const uint8_t* record);
    void RemoveSense();
    void ActivateVFX(bool on);
    void SetOffered(bool on);
    bool SightClear();
    void LogState(uint32_t previous, uint32_t state);
    uint32_t PendingState() const;

    const void* mpSettings = nullptr;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhFx = kInvalidGameObjHandle;
    GameObjHandle mhDoor = kInvalidGameObjHandle;
    uint32_t muiDoorBone = 255;
    GameObjHandle mhHudKey = kInvalidGameObjHandle;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    uint32_t muiTargetBone = 255;
    float mfStep = 0.0f, mfMaxStep = 0.0f, mfAccel = 0.0f;
    float mfStartDelay = 0.0f;
    float mfReleaseTimer = -1.0f;
    uint32_t muiSightFrame = 0;
    uint8_t mucFlags = 0;
    bool mbOffered = false;
    uint32_t muiLoggedState = 0xFFFF;
};
