// The level object of the chip fight against Dravex6: it spawns and places the boss and the
// hero for each stage, breaks the boss's chips on the level's signal, answers the boss's spatial
// queries, shows a timed input prompt in slow motion and holds a fixed camera on the boss for
// the end of the fight. Main thread.
//
// Kept as the fight has it: the walk permission is never granted (the boss's forced walk away
// from its target ends in Screaming), the two timers are created and never started, and the
// two-word record sent with 0x8E2BF8D4 is zeros.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class Dravex6Controller : public BaseLogic {
public:
    enum States : uint32_t { kState_Idle = 0, kState_PromptShown = 1, kState_EndPodGrabCam = 2, kStateCount = 3 };
    static constexpr uint32_t kSpotCount = 20;
    static constexpr uint32_t kStageCount = 5;
    // The parameter block (byte offsets; action lists are GLArgBlockArray<GLActionArgs>).
    static constexpr uint32_t kOffBossCRC = 0x0C, kOffSpots = 0x10, kOffWalkTargetCRC = 0x18;
    static constexpr uint32_t kOffStage1Actions = 0x1C, kOffStage2Actions = 0x20, kOffStage3Actions = 0x24,
                              kOffStage4Actions = 0x28, kOffStage0Actions = 0x3C;
    static constexpr uint32_t kOffStagePlaces = 0x40, kOffLandingSpotCRC = 0x44, kOffGrabPosCRC = 0x48,
                              kOffGrabEndActions = 0x4C, kOffThrowSpotCRC = 0x50, kOffArrivedActions = 0x58,
                              kOffFightOverActions = 0x5C, kOffPosQueryCRC = 0x8C, kOffFinishActions = 0x90,
                              kOffHeroPlace2CRC = 0x94, kOffHeroPlace4CRC = 0x98, kOffPromptEnterActions = 0x9C,
                              kOffPromptExitActions = 0xA0, kOffStompSpotCRC = 0xA4, kOffFinish4Actions = 0xA8,
                              kOffCamSide = 0xAC, kOffCamUp = 0xB0, kOffCamForward = 0xB4, kOffEndCameraCRC = 0xB8,
                              kOffFinish1Actions = 0xBC, kOffLateActions = 0xC0;
    static constexpr uint32_t kBlockSize = 0xC4;
    // The prompt: its logic input, slow motion, the hero's input mask and its priority.
    static constexpr uint32_t kPromptInput = 54;
    static constexpr float kPromptScale = 0.2f, kPromptBlend = 0.1f, kPromptHold = 2.5f;
    static constexpr uint32_t kPromptMask = 4, kPromptMaskPriority = 3, kPromptTimePriority = 2;
    static constexpr uint32_t kEndCamPriority = 19;
    // Spawning waits for a checkpoint past this index (no checkpoint reads as -1 and passes).
    static constexpr uint32_t kSpawnCheckpointAfter = 60;

    // One goo spot.
    struct SchmuSpotDesc {
        GameObjHandle hSpot = kInvalidGameObjHandle;
        BXVector3 vPos;
        uint8_t bTaken = 0;
    };

    explicit Dravex6Controller(void* paramData);

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void KillDravex();
    void SpawnDravex();
    void HandlePhaseSwitch();
    GameObjHandle GetValidSchmuSpot();
    // The nearest free spot more than 5 units from `hero` (ties keep the earlier); -1 for none.
    static int32_t NearestFreeSpot(const SchmuSpotDesc* spots, uint32_t count, const BXVector3& hero);

    void EnterPromptShown(uint32_t), UpdatePromptShown(float), ExitPromptShown(uint32_t);
    void EnterEndPodGrabCam(uint32_t), UpdateEndPodGrabCam(float), ExitEndPodGrabCam(uint32_t);
    void UpdateFixedCamPos();

    GameObjHandle mhBoss = kInvalidGameObjHandle;
    SchmuSpotDesc maSpots[kSpotCount];
    uint32_t muiPhase = 0;
    uint8_t mbBossSpawned = 0, mbPromptAnswered = 0, mbWalkAllowed = 0, mbLateActionsPending = 0;
    uint32_t muiInputMask = 0;
    GameObjHandle mhEndCamera = kInvalidGameObjHandle;
    BXVector3 mvCamSide, mvCamUp, mvCamForward;
    uint32_t maTimers[2] = {0, 0};
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    // The record sent with 0x8E2BF8D4 (never written).
    uint32_t mauiAnimSpeedRecord[2] = {0, 0};

private:
    // The object of a name CRC word of the block (type 257 unless given); -1 when none.
    GameObjHandle ObjectAt(uint32_t offset, uint32_t type = 257) const;
    // The stage's placement object (the 0x40 list, entry `stage`); -1 when none.
    GameObjHandle StagePlace(uint32_t stage) const;
    void SendActionList(uint32_t offset) const;
    void SendBoss(uint32_t message, void* data) const;
    void PostToSelf(uint32_t message, uint32_t frames);
    static void PlaceAt(GameObjHandle object, GameObjHandle at);
    uint32_t MsgSize() const;
};
