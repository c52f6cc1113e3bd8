// Drives the objective counter HUD (the HUD object named 0xCED4E954): shows it with an icon, a
// start count and a target, counts up to the target and hides it a while after the target is
// reached. Writes "F<frame> objective <name> <count>/<target>" for each record sent, with
// " show" when it shows the HUD and " hide" when it hides it.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// The record the objective counter HUD receives with kMsg_Activate and
// kMsg_ObjectiveCounterUpdate.
struct ObjectiveCounterHUDData {
    uint32_t hIcon;  // texture resource, -1 none
    uint32_t uiCount;
    uint32_t uiTarget;
};
static_assert(sizeof(ObjectiveCounterHUDData) == 12, "the objective record is 12 bytes");

class ObjectiveCounter : public BaseLogic {
public:
    static constexpr uint32_t kOffIconCRC = 12;
    static constexpr uint32_t kOffStartCount = 16;
    static constexpr uint32_t kOffTargetCount = 20;
    static constexpr uint32_t kOffHideDelay = 24;
    static constexpr uint32_t kHUDObjectCRC = 0xCED4E954u;
    static constexpr uint32_t kHUDObjType = 257;
    static constexpr uint32_t kTextureType = 4;

    explicit ObjectiveCounter(void* paramData);
    ~ObjectiveCounter() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void Show();
    void Increment();
    void Reset();
    void Hide();
    void Load();
    void SendHUD(uint32_t message, bool withRecord, const char* suffix);

    trigger::Block mBlock;
    ObjectiveCounterHUDData mData;
    bool mbShown;
    uint32_t muiHideTimer;  // 0: not made yet
};
