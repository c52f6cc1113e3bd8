// A group of up to 32 objects that others ask whether all are active. At its start it tells
// each member (the last first) that it belongs to the group; a member list above 32 registers
// nothing, with one `trigger` line, and the group then answers over no members.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class SyncObjGroup : public BaseLogic {
public:
    static constexpr uint32_t kOffMembers = 12;
    static constexpr uint32_t kMaxMembers = 32;
    static constexpr uint32_t k3dObjType = 258;

    explicit SyncObjGroup(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    trigger::Block mBlock;
    GameObjHandle mahMembers[kMaxMembers];
};
