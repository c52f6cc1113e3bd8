// A checkpoint of the level: tells its index and kind, and runs its five level-data action lists
// when reached (A, C, E), when the hero respawns at it (A, B), when the hero dies at it (D) and
// when the transition screen uncovers the game with it current (E). Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// The payload of kMsg_RegisterCheckpoint, which a checkpoint sends the main level control.
struct RegisterCheckpointData {
    uint32_t uiIndex;
    GameObjHandle hObject;
};

class Checkpoint : public BaseLogic {
public:
    enum ActionList_e : uint32_t { kList_A = 0, kList_B, kList_C, kList_D, kList_E, kListCount };
    static constexpr uint8_t kFlag_Reached = 1;
    static constexpr uint8_t kFlag_CurrentActionsRun = 2;
    static constexpr uint32_t kGroupMask = 0x8800;
    static constexpr uint32_t kGroupId = 68;

    // Runs one action list of a checkpoint (the trigger utility's action sender joins here):
    // `list` is the list's array header inside the checkpoint's parameter block of `blockSize`
    // bytes starting at `block`. The default sends it through TriggerUtil::SendActions; null:
    // lists are not run.
    static void (*spfnSendActions)(GameObjHandle self, uint32_t listNumber, const uint8_t* list, const uint8_t* block,
                                   size_t blockSize);

    explicit Checkpoint(void* paramData);
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t GetIndex() const { return muiIndex; }
    uint32_t GetKind() const { return muiKind; }
    uint8_t GetFlags() const { return muiFlags; }

private:
    bool IsTemporary() const { return muiKind == 1 || muiKind == 2; }
    bool IsCurrent() const;
    void RunList(ActionList_e list);

    const uint8_t* mpBlock;
    size_t muiBlockSize;
    uint32_t muiIndex;
    uint32_t muiKind;
    uint32_t muiNoRating;
    uint8_t muiFlags;
};
