// The delegate hand-over of the level cameras.
#include "GameAssets/GameLogic/Common/Camera/CameraDelegate.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace camdelegate {

// Passes the view from a level camera to a delegate, or drops the camera's own registration,
// through records sent to the camera manager. CheckKickIn adds up stick time from dt and picks one
// of the two; EndHandOver takes a registered delegate back out. They share the sign of
// fStickHoldTimer, where a negative value means a delegate is out. The delegate's record is built
// afresh at both ends, so the own priority and layer must stay unchanged in between.
bool StickAtThreshold(float threshold) {
    if (gpAPIInput == nullptr || !std::isfinite(threshold)) return false;
    const float x = gpAPIInput->GetInput(37, 0x40), y = gpAPIInput->GetInput(38, 0x40);
    return std::fabs(x) >= threshold || std::fabs(y) >= threshold;
}

// An own priority of 5 in layer 2 gives the delegate 6, so it outranks the camera there; 5 in
// another layer stays 5, as the delegate goes into layer 2 regardless.
RegisterCamData DelegateRecord(uint32_t ownPriority, uint32_t ownLayer, GameObjHandle delegate) {
    RegisterCamData r;
    r.Set(delegate, ownPriority + (ownLayer == 2 ? 1u : 0u), 2, 0, 0.0f, 0, 0.0f, 0, 0);
    return r;
}

GameObjHandle ControlledManager() {
    return PlayerData::GetCameraManager(PlayerData::kControlledHero);
}

bool RegisterDelegate(GameObjHandle camera, const CameraActivityData* activity, const RegisterCamData& record) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr || record.hCamera == kInvalidGameObjHandle) return false;
    if (activity != nullptr && activity->pViewOri != nullptr && activity->pViewPos != nullptr) {
        // The pose is set before the question below, so a delegate that refuses has still been
        // moved to the current view.
        gpAPIGameObj->SetPos(record.hCamera, nullptr, &activity->pViewOri->row[1], &activity->pViewOri->row[2], activity->pViewPos);
    }
    // Starts at 1, so a delegate that leaves the byte untouched counts as willing.
    uint8_t allowed = 1;
    gpAPILogic->SendMessage(record.hCamera, nullptr, kMsg_CameraCanRegister, &allowed);
    VK_LOG("camera", "F%u %s delegate %s%s", camlog::Frame(), camlog::Name(camera).szText, camlog::Name(record.hCamera).szText,
           allowed != 0 ? "" : " refuses");
    if (allowed == 0) return false;
    CameraManager::SendOrPost(ControlledManager(), kMsg_RegisterCamera, &record, sizeof record);
    return true;
}

void StartDelegateIdleTimer(GameObjHandle delegate, float seconds) {
    if (gpAPILogic == nullptr || delegate == kInvalidGameObjHandle) return;
    gpAPILogic->SendMessage(delegate, nullptr, kMsg_CameraStartIdleTimer, &seconds);
    uint8_t on = 1;
    gpAPILogic->SendMessage(delegate, nullptr, kMsg_CameraStickResetsIdleTimer, &on);
}

void WithdrawSelf(GameObjHandle camera, uint32_t ownPriority, uint32_t ownLayer, float seconds, bool differed) {
    const GameObjHandle manager = ControlledManager();
    RegisterCamData record;
    record.Set(camera, ownPriority, ownLayer, 0, 0.0f, 0, 0.0f, 0, 0);
    CameraManager::SendOrPost(manager, kMsg_UnregisterCamera, &record, sizeof record);
    VK_LOG("camera", "F%u %s withdraws for %.2f", camlog::Frame(), camlog::Name(camera).szText, double(seconds));
    if (!differed || manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The same record goes into the delayed request, so the camera returns with the priority and
    // layer it had.
    RegisterDifferedCamData later{};
    later.data = record;
    later.fDelay = seconds;
    later.fResetDelay = seconds;
    later.ucKind = 1;
    gpAPILogic->SendMessage(manager, nullptr, kMsg_RegisterDifferedCamera, &later);
}

void UnregisterDelegate(const RegisterCamData& record) {
    if (record.hCamera == kInvalidGameObjHandle) return;
    CameraManager::SendOrPost(ControlledManager(), kMsg_UnregisterCamera, &record, sizeof record);
}

bool CheckKickIn(HandOver& h, GameObjHandle camera, const CameraActivityData* activity, bool outgoing, bool namesDelegate,
                 GameObjHandle delegate, float dt) {
    // A negative timer blocks a second hand-over until EndHandOver sets it back to zero.
    if (outgoing || h.fStickThreshold == 0.0f || h.fStickHoldTimer < 0.0f) return false;
    if (!StickAtThreshold(h.fStickThreshold)) return false;
    h.fStickHoldTimer += dt;
    // With a dt of 0.03 the sixth update reaches 0.18 and waits; the seventh reaches 0.21 and
    // hands over.
    if (h.fStickHoldTimer < kHoldTime) return false;
    h.fStickHoldTimer = 0.0f;
    if (namesDelegate) {
        const RegisterCamData record = DelegateRecord(h.uiOwnPriority, h.uiOwnLayer, delegate);
        RegisterDelegate(camera, activity, record);
        if (h.fDelegateTime != 0.0f) StartDelegateIdleTimer(record.hCamera, h.fDelegateTime);
        h.fStickHoldTimer = kLowestFloat;
        return true;
    }
    // The timer stays at zero on this path, so EndHandOver finds no delegate to unregister.
    WithdrawSelf(camera, h.uiOwnPriority, h.uiOwnLayer, h.fDelegateTime, h.fDelegateTime != 0.0f);
    return true;
}

void EndHandOver(HandOver& h, GameObjHandle delegate) {
    if (h.fStickHoldTimer >= 0.0f) return;
    h.fStickHoldTimer = 0.0f;
    UnregisterDelegate(DelegateRecord(h.uiOwnPriority, h.uiOwnLayer, delegate));
}

}  // namespace camdelegate
