// The level control of a streamed level: it declares the level's sections to the level streaming
// manager and its checkpoints to the checkpoint utilities, starts the level in the section of the
// checkpoint it goes on from, tells the section controls (group 0x40000) which section starts
// once the streaming manager has it ready, and moves the player between checkpoints
// (kAction_ChangeCheckpoint {index, reload}): a checkpoint of the current section is only
// reached, one of a ready section is streamed to, one of a section not ready reloads the level.
// Log channel section.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLevelControl.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"

class StreamedLevelControl : public BaseLevelControl {
public:
    static constexpr uint32_t kLevelWithoutLastInfo = 5;

    explicit StreamedLevelControl(void* paramData);
    // Removes its statuses, forgets the applied dome and frees the checkpoint table.
    ~StreamedLevelControl() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void BeginLevel() override {}

    void InitLevelStreaming();
    void HandleSectionReady(uint32_t section);
    void ChangeCheckpoint(uint32_t index, bool reload);

private:
    CheckpointRef* FindCheckpoint(uint32_t index) const;
    void RegisterCheckpoint(uint32_t index, GameObjHandle object);

    trigger::Block mBlock;
    GameObjHandle mhSelf;
    CheckpointRef* mpCheckpoints;
    uint32_t muiCheckpointCount;
    uint32_t muiLastReadySection;
    uint32_t muiMusicStatus;
    uint32_t muiAmbianceStatus;
    uint8_t mbWaitingForMovie;
};
