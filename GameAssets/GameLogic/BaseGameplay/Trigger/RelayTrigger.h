// An open or closed switch: firing it sends its open list when open, its closed list when
// closed; its flag is kept at checkpoints. Writes
// "F<frame> relay <name> open|closed|fire open|fire closed".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class RelayTrigger : public BaseLogic {
public:
    static constexpr uint32_t kOffStartOpen = 12;
    static constexpr uint32_t kOffClosedActions = 16;
    static constexpr uint32_t kOffOpenActions = 20;

    explicit RelayTrigger(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void Fire();
    void SetOpen(bool open);

    trigger::Block mBlock;
    bool mbOpen;
    bool mbSavedOpen;
};
