// The hand-over of a level camera's view to a delegate camera while the player holds the camera
// stick (the focus and rail cameras): the stick test, the delegate's registration record (one
// priority above the camera in layer 2), placing the delegate at the current view and
// registering it, the idle-timer messages, and the camera's own withdrawal with a differed
// return when it has no delegate. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"

namespace camdelegate {

constexpr float kHoldTime = 0.2f;
constexpr uint32_t kPlainObjType = 257;

// |camera stick x| or |y| (logic inputs 37 and 38, mask 0x40) at least the threshold.
bool StickAtThreshold(float threshold);
// The delegate's registration: the own priority (+1 when the own layer is 2), layer 2, no
// transition or blend types or times of its own.
RegisterCamData DelegateRecord(uint32_t ownPriority, uint32_t ownLayer, GameObjHandle delegate);
// Places the delegate at the current view, asks whether it may register and registers it with
// the controlled universe's camera manager; logs "<camera> delegate <delegate>". Whether it
// accepted.
bool RegisterDelegate(GameObjHandle camera, const CameraActivityData* activity, const RegisterCamData& record);
// kMsg_CameraStartIdleTimer with the time and kMsg_CameraStickResetsIdleTimer with 1 to it.
void StartDelegateIdleTimer(GameObjHandle delegate, float seconds);
// The camera unregisters itself; with `differed` the manager registers it again once the stick
// has been left alone for `seconds`.
void WithdrawSelf(GameObjHandle camera, uint32_t ownPriority, uint32_t ownLayer, float seconds, bool differed);
// The delegate's registration withdrawn from the controlled universe's camera manager.
void UnregisterDelegate(const RegisterCamData& record);
// The controlled universe's camera manager; -1 when none.
GameObjHandle ControlledManager();

constexpr float kLowestFloat = -3.4028235e38f;

// The hand-over state of a camera that rides its own way (the rail and focus-advance cameras):
// the threshold and delegate time from its block, the stick-hold timer (the lowest float while
// a delegate is registered) and its own slot, recorded when it becomes active.
struct HandOver {
    float fStickThreshold = 0.0f;
    float fDelegateTime = 0.0f;
    float fStickHoldTimer = 0.0f;
    uint32_t uiOwnPriority = Enums::kCameraPriority_None;
    uint32_t uiOwnLayer = Enums::kCameraLayer_None;
};
// The stick held for kHoldTime at the threshold (not while outgoing, without a threshold or
// after a hand-over): the delegate (when the block names one) is registered with its idle timer
// (with a delegate time), else the camera withdraws (a differed return with a delegate time).
// Whether it handed over.
bool CheckKickIn(HandOver& h, GameObjHandle camera, const CameraActivityData* activity, bool outgoing, bool namesDelegate,
                 GameObjHandle delegate, float dt);
// On unregistration: a registered delegate is unregistered too.
void EndHandOver(HandOver& h, GameObjHandle delegate);

}  // namespace camdelegate
