// GOGameObj: the object's timer list, its per-frame pass and message 5.
#include "Engine/GameObj/GOGameObj.h"

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Handler results that act on the timer.
constexpr int32_t kTimerReply_Stop = 2;
constexpr int32_t kTimerReply_Kill = 3;
constexpr float kMaxRealStep = 0.1f;

}  // namespace

// The new timer goes in at the head of the list, so one created by a message handler during
// UpdateTimers lies behind the walk and is first updated on the next pass.
GOTimer* GOGameObj::CreateTimer(unsigned id) {
    GOTimer::StaticInit();
    GOTimer* timer = new GOTimer(id);
    if (!timer) {
        VK_LOG("gameobj", "CreateTimer(%u): no memory", id);
        return nullptr;
    }
    if (timer->AllocateHandle() == 0) VK_LOG("gameobj", "CreateTimer(%u): the timer handle table is full", id);
    timer->SetNext(mpTimers);
    mpTimers = timer;
    return timer;
}

uint32_t GOTimer::CreateSingleShot(GOGameObj* owner, uint32_t id, float interval) {
    GOTimer* timer = owner ? owner->CreateTimer(id) : nullptr;
    if (!timer) return 0;
    // An interval of zero or less is replaced by kMinInterval.
    timer->SetIntervalValue(interval > 0.0f ? interval : kMinInterval);
    timer->AddFlags(kFlag_Running | kFlag_SingleShot);
    return timer->GetHandle();
}

void GOGameObj::UpdateTimers(float dt) {
    // Real time: the measured frame time without the time scale, at most 0.1 s.
    float realDt = dt;
    // The test also keeps a time scale of 0 out of the division; dt is then used as it is.
    if (gpEngineMgrPtr && gpEngineMgrPtr->GetTimeScale() > 0.0f)
        realDt = gpEngineMgrPtr->GetMeasuredFrameTime() / gpEngineMgrPtr->GetTimeScale();
    // After a 0.5 s stall, real-time timers advance by 0.1 s only.
    if (realDt > kMaxRealStep) realDt = kMaxRealStep;

    bool anyDead = false;
    for (GOTimer* t = mpTimers; t; t = t->GetNext()) {
        uint32_t f = t->GetFlags();
        // Update comes before the logic test, so timers keep advancing on an object without logic;
        // they just send no message.
        if ((f & GOTimer::kFlag_Running) && !(f & GOTimer::kFlag_Dead) &&
            t->Update((f & GOTimer::kFlag_RealTime) ? realDt : dt) && mpLogicInstance) {
            uint32_t hits = t->ResolveHitCount();
            Timer_MsgData data{t->GetHandle(), t->GetId(), t->GetInterval()};
            VK_LOG("gameobj", "timer %u (0x%08x) of object 0x%08x fired (%u more interval(s) passed): message %u",
                   t->GetId(), t->GetHandle(), GetCachedHandle(), hits, unsigned(kMsg_Timer));
            int32_t reply = mpLogicInstance->SendMessage(kMsg_Timer, &data);
            // The flags are read again here because the handler may have changed them since f was
            // taken.
            if ((t->GetFlags() & GOTimer::kFlag_SingleShot) || reply == kTimerReply_Kill) {
                t->AddFlags(GOTimer::kFlag_Dead);
            } else if (reply == kTimerReply_Stop) {
                t->RemoveFlags(GOTimer::kFlag_Running);
            }
        }
        anyDead = anyDead || (t->GetFlags() & GOTimer::kFlag_Dead);
    }
    if (!anyDead) return;
    // Dead timers are deleted only after the walk, which still needs their next links. Holding the
    // address of the link lets the head and later entries be unlinked the same way.
    GOTimer** link = &mpTimers;
    while (GOTimer* t = *link) {
        if (t->GetFlags() & GOTimer::kFlag_Dead) {
            *link = t->GetNext();
            t->ReleaseHandle();
            delete t;
        } else {
            link = &t->NextLink();
        }
    }
}

void GOGameObj::FreeTimers() {
    while (GOTimer* t = mpTimers) {
        mpTimers = t->GetNext();
        t->ReleaseHandle();
        delete t;
    }
}
