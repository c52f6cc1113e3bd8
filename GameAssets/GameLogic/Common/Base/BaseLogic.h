// The base of the game's logic classes: trigger actions (HandleAction), member calls posted to
// the object itself, the game-wide default message route, the object's universe and the
// motion-trail set-up of 3D objects.
//
// Facade answers the game's classes rely on: GLAPIGameObj::TimerCreate answers the new timer's
// handle (0 when none was made); GLAPIResource::GetParamBlock answers the parameter block
// itself (null when the resource has none). The universe of a package is
// UniverseManager::FindUniverse(package index).
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/EngineStates.h"
#include "GameAssets/GameLogic/Common/Base/DeferredCall.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

// The queue a posted call picks when none is given: automatic (0 on a loading thread, else
// the running pass's queue).
constexpr EngineStates_e kPostQueue_Auto = static_cast<EngineStates_e>(0xFFFFFFFFu);

class BaseLogic : public BaseObject {
public:
    // Constructs the object with its class's shared state table (so only inside a registry
    // factory run by the engine) and sets the universe of the object's package.
    BaseLogic(uint32_t stateCount, void* paramData, uint32_t layerCount = 1);
    ~BaseLogic() override;

    // A 3D object enables each of its motion trails, paused while the object is inactive.
    // Subclasses that override Init call it.
    void Init() override;
    // kMsg_DoAction, the posted member calls, kMsg_GetUniverse, kMsg_DeferredKill, 103 (posts
    // kMsg_DeferredKill to itself), 124 (AudioManager::HandleCueStart, then on), and animation
    // events for effects and sounds. Subclasses handle their ids first and pass the rest here.
    int32_t HandleMessage(uint32_t message, void* data) override;
    // kAction_Activate / kAction_Deactivate activate or deactivate the object (1); anything
    // else 0. A record without an action word is not handled.
    virtual int32_t HandleAction(DoActionData* data);

    // Posts kMsg_PostUpdateCall to the object itself: member M (void (T::*)(float)) runs with
    // the frame time when `queue` is delivered. Calls posted to one queue run in order.
    template <auto M>
    void CallPostUpdate(EngineStates_e queue) {
        PostCall(kMsg_PostUpdateCall, DeferredCallData{DeferredCall::Id<M>(), 0}, queue);
    }
    // Posts kMsg_DelayedMemberCall: member M (void (T::*)()) runs when `queue` is delivered.
    template <auto M>
    void CallDelayed(EngineStates_e queue) {
        PostCall(kMsg_DelayedMemberCall, DeferredCallData{DeferredCall::Id<M>(), 0}, queue);
    }
    // Posts kMsg_MemberCallWithArg: member M (uint32_t (T::*)(uint32_t)) runs with `arg`.
    template <auto M>
    void CallWithArg(uint32_t arg, EngineStates_e queue) {
        PostCall(kMsg_MemberCallWithArg, DeferredCallWithArgData{DeferredCall::Id<M>(), 0, arg}, queue);
    }

    // 0 or 1 for the two universes, 2 when the object's package belongs to neither.
    uint32_t GetUniverse() const { return muiUniverse; }

protected:
    uint32_t muiUniverse;

private:
    template <class Data>
    void PostCall(uint32_t message, const Data& data, EngineStates_e queue) {
        PostSelf(message, &data, sizeof data, queue);
    }
    static void PostSelf(uint32_t message, const void* data, uint32_t size, EngineStates_e queue);
};
