// What the triggers of one state share: the state Active (0), whose update, entry and exit are
// the trigger's own, and its parameter block read through the bounds checks.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ActiveTrigger : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };

protected:
    // `groups`: the group mask bits of the broadcasts its object receives (0: none).
    ActiveTrigger(void* paramData, uint32_t groups);
    virtual void UpdateActive(float dt) = 0;
    virtual void EnterActive(uint32_t) {}
    virtual void ExitActive(uint32_t) {}

    trigger::Block mBlock;

private:
    void OnUpdate(float dt) { UpdateActive(dt); }
    void OnEnter(uint32_t previous) { EnterActive(previous); }
    void OnExit(uint32_t next) { ExitActive(next); }
};
