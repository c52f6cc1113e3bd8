// A trigger that watches a list of objects coming near a centre (a named object or the
// controlled hero): an object enters below (radius - margin), leaves beyond (radius + margin),
// and nothing changes between. Each object has its own enter and leave lists; the group lists
// go out when at least one object entered or left in an update, and with `bGroupEdgesOnly`
// only for the first object in and the last one out. Writes
// "F<frame> trigger <name> enter <object>|leave <object>|group enter|group leave".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ProximityTrigger : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Idle = 0, kState_Active = 1, kState_Done = 2, kStateCount = 3 };
    static constexpr uint32_t kOffOnce = 12;
    static constexpr uint32_t kOffStartDisabled = 16;
    static constexpr uint32_t kOffCenterCRC = 20;
    static constexpr uint32_t kOffUseHero = 24;
    static constexpr uint32_t kOffRadius = 28;
    static constexpr uint32_t kOffMargin = 32;
    static constexpr uint32_t kOffObjects = 36;
    static constexpr uint32_t kOffGroupEdgesOnly = 40;
    static constexpr uint32_t kOffAnyEnterActions = 44;
    static constexpr uint32_t kOffAnyLeaveActions = 48;
    // A watched object's element: name CRC at 12, enter list at 16, leave list at 20.
    struct ProximityObjectArgs {
        uint32_t auiHeader[3];
        uint32_t uiObjectCRC;
        uint32_t uiEnterActions;
        uint32_t uiLeaveActions;
    };
    static_assert(sizeof(ProximityObjectArgs) == 24, "a watched object's element is 24 bytes");

    explicit ProximityTrigger(void* paramData);
    ~ProximityTrigger() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    // The Active state's update: the distance tests of one frame.
    void UpdateActive(float dt);

private:
    struct Record {
        GameObjHandle hObject;
        uint8_t bInside;
    };
    void ClearInside();

    trigger::Block mBlock;
    GameObjHandle mhCenter;
    float mfEnterSq;
    float mfLeaveSq;
    uint32_t muiInside;
    uint8_t muiSavedState;
    Record* mpRecords;
    uint32_t muiRecordCount;
};
