// Shows the loading indicator until the level section that is current when it starts has been
// streamed, then deactivates itself. Started by its action or message only.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/ActiveTrigger.h"

class LoadingTrigger : public ActiveTrigger {
public:
    static constexpr uint32_t kIndicatorCRC = 0x1734562Fu;
    static constexpr uint32_t kHUDObjType = 257;

    explicit LoadingTrigger(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void UpdateActive(float dt) override;
    void EnterActive(uint32_t previous) override;
    void ExitActive(uint32_t next) override;
    bool SectionDone();
    void Start();
    static void SendIndicator(uint32_t message);

    uint32_t muiSection;
};
