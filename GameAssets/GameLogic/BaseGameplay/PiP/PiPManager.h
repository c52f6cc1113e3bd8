// The picture-in-picture manager, a first cut: it plays a view by its index and withdraws one
// by a wanted status, and holds the TV data resource the TV view shows. The view switching,
// sections, forwarded actions and the other universe's camera are left to the full manager.
// One per level; main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class PiPManager : public BaseLogic {
public:
    // Group identifier of the picture-in-picture views.
    static constexpr uint32_t kControlGroupId = 56;
    // PiPStatus_e.
    static constexpr uint8_t kStatus_UnPrepared = 0;
    static constexpr uint8_t kStatus_Playing = 2;
    static constexpr uint8_t kStatus_Stopped = 3;

    explicit PiPManager(void* paramData);
    ~PiPManager() override;
    // kMsg_PiPPlay {index}: the view of that index is wanted playing.
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Sends kMsg_PiPSetWantedStatus {status} to the first view of that index; -1 when none
    // has it, else 0.
    static int32_t PiPSetWantedStatus(uint32_t index, uint8_t status);
    // The first view of that index; -1 when none.
    static GameObjHandle FindControl(uint32_t index);

    static GameObjHandle smhPiPManagerHandle;
    // The TV data resource the TV view shows (-1 none).
    static uint32_t smhPiPTVType;
};
