// The challenge hub's background.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeBackground.h"

#include <cstring>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeCamera.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"

namespace {
// Switches the backdrop object and the map camera on or off behind a transition screen. Opening
// and closing messages are counted, and only the first opening and the last closing change the
// state, whose entry shows the screen. The switch itself waits for kMsg_TransitionCovered, when
// Covered acts on the state current at that moment. The requester noted with the state change is
// then sent 1 for opened or 0 for closed.
constexpr uint32_t kLayer5 = 0xF0000005u;
constexpr uint32_t kLayer36 = 36;
}  // namespace

WebOfChallengeBackground::WebOfChallengeBackground(void* paramData) : BaseLogic(4, paramData) {
    // Resolved once here, since message handlers run in their sender's context, where the self
    // handle would not mean this object.
    mhSelf = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    SetStateFn(kOpen, nullptr, StateFn(&WebOfChallengeBackground::EnterOpen), nullptr);
    SetStateFn(1, nullptr, nullptr, nullptr);
    SetStateFn(kClosing, nullptr, StateFn(&WebOfChallengeBackground::EnterClosing), nullptr);
    SetStateFn(kNone, nullptr, nullptr, nullptr);
}

void WebOfChallengeBackground::Init() {
    BaseLogic::Init();
    // The hub runs over the paused game (the menus pause the packages below them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    if (gpAPIGameObj != nullptr) {
        mhBackdrop = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kBackdropCRC);
    }
    SetNextState(kNone);
}

// The payload may name the object to answer; without a payload, or with an invalid handle in it,
// the answer goes to the message's sender.
GameObjHandle WebOfChallengeBackground::Requester(const void* data) const {
    GameObjHandle h = kInvalidGameObjHandle;
    if (data != nullptr) std::memcpy(&h, data, sizeof h);
    if (h == kInvalidGameObjHandle && gpAPILogic != nullptr) h = gpAPILogic->GetSender();
    return h;
}

void WebOfChallengeBackground::Transition() const {
    HUDTransitionScreenData t;
    t.fFadeIn = 0.2f;
    t.fHold = 0.4f;
    t.fFadeOut = 0.2f;
    t.fAlpha = 1.0f;
    t.hRequester = mhSelf;
    t.uiKind = 6;
    HUDManager::ShowTransitionScreen(true, &t);
}

void WebOfChallengeBackground::EnterOpen(uint32_t) { Transition(); }
void WebOfChallengeBackground::EnterClosing(uint32_t) { Transition(); }

void WebOfChallengeBackground::Covered() {
    const uint32_t state = GetStateInfo()->uiCurrentState;
    GameObjHandle camera = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kCameraCRC) : kInvalidGameObjHandle;
    uint32_t opened = 0;
    if (state == kClosing) {
        if (muiActionLayer5 != 0xFFFFFFFFu) HUDManager::RemoveForceHUDAction(kLayer5, muiActionLayer5);
        if (muiActionLayer36 != 0xFFFFFFFFu) HUDManager::RemoveForceHUDAction(kLayer36, muiActionLayer36);
        // Back to the value for no action held, so the next opening adds both hide actions again.
        muiActionLayer5 = muiActionLayer36 = 0xFFFFFFFFu;
        if (gpAPIGameObj != nullptr) {
            if (mhBackdrop != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhBackdrop, nullptr, 0);
            if (camera != kInvalidGameObjHandle) gpAPIGameObj->Activate(camera, nullptr, 0);
        }
    } else if (state == kOpen) {
        opened = 1;
        if (gpAPIGameObj != nullptr) {
            if (mhBackdrop != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhBackdrop, nullptr, 1);
            if (camera != kInvalidGameObjHandle) gpAPIGameObj->Activate(camera, nullptr, 1);
        }
        if (camera != kInvalidGameObjHandle) {
            if (gpAPICamera != nullptr) gpAPICamera->SetRenderCam(camera, nullptr, 0);
            WebOfChallengeCamera::RegisterLense(camera);
            WebCameraTargetData t;
            t.ucOverview = 1;
            if (gpAPILogic != nullptr) gpAPILogic->SendMessage(camera, nullptr, kMsg_WebCameraTarget, &t);
        }
        // An id may still be held here: if a closing is reversed before the screen covers, its
        // removal never ran. Adding a second action would overwrite the id needed to remove the
        // first.
        if (muiActionLayer5 == 0xFFFFFFFFu) muiActionLayer5 = HUDManager::AddForceHUDAction(kLayer5, kHUDForce_Hide, 30);
        if (muiActionLayer36 == 0xFFFFFFFFu) muiActionLayer36 = HUDManager::AddForceHUDAction(kLayer36, kHUDForce_Hide, 30);
    } else {
        // No switch is under way in the other states, so the requester is not told anything.
        return;
    }
    if (mhRequester != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhRequester, nullptr, kMsg_PauseMenuShowPage, &opened);
    }
}

int32_t WebOfChallengeBackground::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        // With two openings followed by two closings, only the first and the fourth message start
        // a transition; the two between just move the count.
        if (++muiOpenCount == 1) {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhSelf, nullptr, 1);
            SetNextState(kOpen);
            mhRequester = Requester(data);
        }
        return 1;
    case kMsg_Deactivate:
        // The count is tested before it is lowered, so a surplus closing at 0 neither wraps the
        // unsigned value nor starts a transition.
        if (muiOpenCount > 0 && --muiOpenCount == 0) {
            // The closer replaces the opener as requester, so the 0 goes to whoever sent the last
            // closing.
            mhRequester = Requester(data);
            SetNextState(kClosing);
        }
        return 1;
    case kMsg_TransitionCovered:
        Covered();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(WebOfChallengeBackground)
