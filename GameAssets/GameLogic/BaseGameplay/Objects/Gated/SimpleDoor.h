// A door, gate or shutter that trigger actions open and close: it animates between its closed
// and opened poses (with optional looping poses), plays material animations and sounds, sends
// actions as it starts and ends moving, makes its primitives solid or passable, switches the
// environment occluders behind it and can be locked against the open and close actions. A key
// asks it where to sit. Main thread. Log channel doors: `F<n> <door> state <a> -> <b>`.
#pragma once

#include <cstdint>

#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

class SimpleDoor : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Closing = 0, kState_Closed = 1, kState_Opening = 2, kState_Opened = 3, kStateCount = 4 };
    static constexpr uint32_t kOffOpeningAnim = 12, kOffClosingAnim = 16, kOffStartsClosed = 20, kOffMaterial = 24,
                              kOffClosingMatAnim = 28, kOffOpeningMatAnim = 32, kOffClosedMatAnim = 36,
                              kOffClosedAnim = 40, kOffOpeningCue = 44, kOffClosingCue = 48, kOffOccluders = 52,
                              kOffSolidPrims = 56, kOffRespawnAware = 60, kOffStartsLocked = 64, kOffOpenedAnim = 68,
                              kOffOpenedMatAnim = 72, kOffOpenedActions = 84, kOffClosedActions = 88,
                              kOffOpeningActions = 92, kOffClosingActions = 96, kOffKeyBone = 100, kBlockSize = 104;

    static constexpr uint32_t kAction_DoorOpen = 0xB3D7361Fu;
    static constexpr uint32_t kAction_DoorOpenIfClosed = 0xC04CE801u;
    static constexpr uint32_t kAction_DoorOpenNow = 0x621DC616u;
    static constexpr uint32_t kAction_DoorClose = 0x8BC39B2Au;
    static constexpr uint32_t kAction_DoorCloseIfOpened = 0x71BF3D97u;
    static constexpr uint32_t kAction_DoorLock = 0xC5EA5806u;
    static constexpr uint32_t kAction_DoorUnlock = 0xE03CD8BFu;

    enum : uint8_t {
        kFlag_HasOccluders = 0x01, kFlag_OccludersOn = 0x02, kFlag_CheckpointLocked = 0x04, kFlag_Locked = 0x08,
        kFlag_AnimOverride = 0x10
    };

    explicit SimpleDoor(void* paramData);
    ~SimpleDoor() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint8_t Flags() const { return mucFlags; }
    uint32_t TargetState() const { return mucTarget; }
    uint32_t KeyBone() const { return muiKeyBone; }

private:
    void EnterClosing(uint32_t previous);
    void EnterClosed(uint32_t previous);
    void EnterOpening(uint32_t previous);
    void EnterOpened(uint32_t previous);
    void Reset();
    void AnimationEnded(ResourceHandle anim);
    void MoveEnded(bool opening);
    void PlayAnim(ResourceHandle anim, uint32_t flags, float start = 0.0f);
    void PlayLoop(ResourceHandle anim);
    void PlayMatAnim(MaterialAnimHandle anim, uint32_t mode);
    void SetCollisions(bool on);
    void SetOccluders(bool on);
    void PlayCue(uint32_t offset);
    void SendList(uint32_t offset) const;
    void LogState(uint32_t previous, uint32_t state) const;
    uint32_t PendingState() const;

    AnimTreeHelper mAnim;
    ResourceHandle mhClosing = kInvalidResourceHandle, mhClosed = kInvalidResourceHandle,
                   mhOpening = kInvalidResourceHandle, mhOpened = kInvalidResourceHandle;
    int32_t miMaterial = -1;
    MaterialAnimHandle mhClosingMat = 0xFFFFFFFFu, mhClosedMat = 0xFFFFFFFFu, mhOpeningMat = 0xFFFFFFFFu,
                       mhOpenedMat = 0xFFFFFFFFu;
    uint32_t mhOccluderEnv = 0xFFFFFFFFu;
    uint32_t muiOccluder = 0xFFFFFFFFu;
    uint8_t mucInitial = kState_Closed;
    uint8_t mucTarget = kState_Closed;
    uint32_t muiKeyBone = 255;
    uint8_t mucFlags = 0;
    bool mbWallCrawl = false;
};
