// HUD element 29: the objective counter's icon and its "count/target" text, driven by the
// ObjectiveCounter trigger (kMsg_Activate shows it with a record, kMsg_ObjectiveCounterUpdate
// refreshes it, kMsg_Deactivate hides it).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDObjectiveCounter : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 29;
    static constexpr uint32_t kBaseWindowCRC = 0xBA67BB61u;
    static constexpr uint32_t kTextWindowCRC = 0x0D62739Du;
    static constexpr uint32_t kIconWindowCRC = 0xC5D4C2AAu;
    static constexpr uint32_t kFormatCRC = 0xBA67BB61u;

    explicit HUDObjectiveCounter(void* params);
    ~HUDObjectiveCounter() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Refresh(const void* data);
};
