// Shows the loading indicator until the level section that is current when it starts has been
// streamed, then deactivates itself. Started by its action or message only.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class LoadingTrigger : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };
    static constexpr uint32_t kIndicatorCRC = 0x1734562Fu;
    static constexpr uint32_t kHUDObjType = 257;

    explicit LoadingTrigger(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void UpdateActive(float dt);
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    bool SectionDone();
    void Start();
    static void SendIndicator(uint32_t message);

    uint32_t muiSection;
};
