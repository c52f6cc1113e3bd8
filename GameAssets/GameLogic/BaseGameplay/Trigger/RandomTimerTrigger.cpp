// The random timer trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/RandomTimerTrigger.h"

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs an engine timer for a random time and sends one action list when it expires. The
// constructor creates the timer on the trigger's own object, and a muiTimer of 0 makes Start and
// Stop do nothing. Messages and actions both go through Start and Stop, and the timer's expiry
// comes back as kMsg_Timer.
RandomTimerTrigger::RandomTimerTrigger(void* paramData) : BaseLogic(0, paramData), mBlock(paramData), muiTimer(0) {
    if (gpAPIGameObj != nullptr) muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
}

void RandomTimerTrigger::Start() {
    if (gpAPIGameObj == nullptr || muiTimer == 0) return;
    const float lo = mBlock.F32(kOffMinInterval), hi = mBlock.F32(kOffMaxInterval);
    const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) : 0.0f;
    // The factor is about 1/32767, so 0 gives the minimum and 32767 the maximum: with 2 and 6, a
    // draw of 16384 gives about 4. Without gpAPIUtil the minimum is used. Starting again while
    // running draws a new interval.
    const float interval = lo + r * 0.0000305185f * (hi - lo);
    gpAPIGameObj->TimerSetInterval(muiTimer, interval);
    gpAPIGameObj->TimerReset(muiTimer);
    gpAPIGameObj->TimerStart(muiTimer);
}

void RandomTimerTrigger::Stop() {
    if (gpAPIGameObj != nullptr && muiTimer != 0) gpAPIGameObj->TimerStop(muiTimer);
}

int32_t RandomTimerTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Timer:
        VK_LOG("trigger", "F%u trigger %s time", trigger::Frame(), trigger::SelfName().sz);
        mBlock.SendList(kOffActions);
        // Stopping here keeps it to one firing per start.
        Stop();
        return 2;
    case kMsg_Activate:
        Start();
        return 1;
    case kMsg_Deactivate:
        Stop();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t RandomTimerTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_RandomTimerStart) {
        Start();
        return 1;
    }
    if (a.uiAction == kAction_RandomTimerStop) {
        Stop();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(RandomTimerTrigger)
