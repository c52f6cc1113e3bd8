// The TV view, a first cut: a picture-in-picture view of its index (block word 12) that shows
// its frame window (block word 20, a HUD window CRC) while it plays and hides it otherwise.
// The character on the TV, its animations, the camera and the view's play cycle are left to the
// full view. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class PiPTVControl : public BaseLogic {
public:
    static constexpr uint32_t kOffIndex = 12;
    static constexpr uint32_t kOffAnchor = 16;
    static constexpr uint32_t kOffFrameWindow = 20;
    static constexpr uint32_t kBlockSize = 24;
    // The dialog notifications reach the view through this group-mask bit.
    static constexpr uint32_t kDialogGroupMask = 0x10;

    explicit PiPTVControl(void* paramData);
    void Init() override;
    // kMsg_PiPGetIndex, kMsg_PiPIsActive, kMsg_PiPSetWantedStatus; a level reset stops it.
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void SetStatus(uint8_t status);

    trigger::Block mBlock;
    uint32_t muiIndex;
    uint8_t mucStatus;
};
