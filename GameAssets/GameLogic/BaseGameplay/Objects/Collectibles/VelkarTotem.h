// A totem (emblem) pick-up. Totems of one kind share the look and settings of a hidden template
// totem; a picked totem is saved as collected only when a checkpoint is reached; it releases
// essence orbs, is hidden at difficulty 2 and counts in challenges. Writes "collect" totem
// picked and saved lines. Its logic may run on a worker thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class VelkarTotem : public BaseLogic {
public:
    static constexpr uint32_t kOffIdleFx = 12, kOffPickUpFx = 16, kOffPickableKind = 20, kOffKind = 32, kOffTemplate = 36,
                              kOffMaterial = 48, kOffPickUpCue = 52, kOffActions = 56;
    static constexpr uint32_t kState_Idle = 0, kState_PickUp = 1, kState_PickedUpDontRespawn = 2, kStateCount = 3;
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint32_t kGroupId = 64, kGroupMask = 0x84008, kCopyGroupMask = 0x8000;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu, kTreeType = 24;
    static constexpr uint32_t kTrailCRCs[2] = {0xFF7A4ABFu, 0xB443BED7u};
    static constexpr uint32_t kChallengeKinds[2] = {0x3D12E184u, 0x55CBDAA4u};
    static constexpr uint32_t kHardDifficulty = 2;
    static constexpr uint8_t kFlag_Present = 0x1, kFlag_Picked = 0x2;

    explicit VelkarTotem(void* paramData);
    ~VelkarTotem() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint8_t GetFlags() const { return mucFlags; }
    uint32_t GetWantedState() const { return muiWanted; }

private:
    void EnterIdle(uint32_t);
    void ExitIdle(uint32_t);
    void EnterPickUp(uint32_t);
    void EnterPickedUpDontRespawn(uint32_t);
    void Show();
    void Go(uint32_t state);
    bool IsTemplate() const;
    uint32_t OwnCRC() const;
    // The block that holds the settings (offsets 12, 16 and 52): the template's for a copy.
    const void* Settings() const;
    void PauseFx(uint8_t on);
    void DropFx();

    GameObjHandle mhFx = kInvalidGameObjHandle;
    uint8_t mucFlags = 0;
    uint32_t muiWanted = kNoState;
    bool mbRegistered = false;
};
