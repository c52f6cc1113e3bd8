// A trigger that watches one object (a named target or the controlled hero) against a zone and
// sends its enter list when the object comes in and its exit list when it leaves. The update
// only detects the edge and posts it to the trigger itself; the lists go out when the posted
// message is handled. An edge seen while a respawn is pending is re-armed, so it is seen again
// after the respawn. Writes "F<frame> trigger <name> enter|exit".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ZoneTrigger : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kState_Done = 1, kStateCount = 2 };
    // Parameter block offsets.
    static constexpr uint32_t kOffZoneCRC = 12;
    static constexpr uint32_t kOffOnce = 16;
    static constexpr uint32_t kOffStartDisabled = 20;
    static constexpr uint32_t kOffTargetCRC = 24;
    static constexpr uint32_t kOffUseHero = 28;
    static constexpr uint32_t kOffEnterActions = 32;
    static constexpr uint32_t kOffExitActions = 36;
    static constexpr uint32_t kOffSaveAtCheckpoint = 40;

    explicit ZoneTrigger(void* paramData);
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The Active state's update: the edge tests of one frame.
    void UpdateActive(float dt);

private:
    void RegisterAutoDeactivation();
    GameObjHandle Watched() const;
    void Entered();
    void Left();

    trigger::Block mBlock;
    GameObjHandle mhZone;
    GameObjHandle mhTarget;
    bool mbInside;
    uint8_t muiSavedState;
};
