// ContextualActionManager: owners per type, the prompt of the winning type, the button press.
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Decides which of several competing objects owns the contextual button and shows its prompt.
// Owners claim a type with RegisterAction and give it up with UnregisterAction or ActionDone; a
// successful call ends in Refresh, which brings the HUD prompt and the button object in line with
// the lowest owned type. TryDoAction marks that type as playing and messages its owner, and the
// prompt then stays frozen until the playing flag is cleared. The state is static, so these calls
// need no manager instance.
GL_LOGIC_FACTORY(ContextualActionManager)

GameObjHandle ContextualActionManager::smhObj[kTypeCount] = {kInvalidGameObjHandle, kInvalidGameObjHandle,
                                                             kInvalidGameObjHandle, kInvalidGameObjHandle,
                                                             kInvalidGameObjHandle};
uint8_t ContextualActionManager::smbActionIsPlaying[kTypeCount] = {};
GameObjHandle ContextualActionManager::smhShown = kInvalidGameObjHandle;
uint32_t ContextualActionManager::smuiShownType = Enums::kContextualAction_None;

namespace {

constexpr uint32_t kCtxGroupRespawnReset = 0x4000;
constexpr uint32_t kCtxTypeLogic = 257;

uint32_t CtxFrameNow() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }


// The result depends on whose logic is running, so the overloads without an owner must be called
// from the owning object's logic. With no game object API it is the invalid handle, which
// RegisterAction and ActionDone refuse.
GameObjHandle Caller() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

uint32_t TextOf(uint32_t type) {
    if (type == 0) return ContextualActionManager::kTextKey;
    if (type == 1) return ContextualActionManager::kTextDoor;
    return ContextualActionManager::kTextAction;
}

}  // namespace

ContextualActionManager::ContextualActionManager(void* paramData) : BaseLogic(0, paramData) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCtxGroupRespawnReset);
}

// Clears the statics without touching the HUD, unlike ResetAll, which also takes the prompts down
// and tells the button.
ContextualActionManager::~ContextualActionManager() { ResetStatics(); }

void ContextualActionManager::ResetStatics() {
    for (uint32_t t = 0; t < kTypeCount; ++t) smhObj[t] = kInvalidGameObjHandle, smbActionIsPlaying[t] = 0;
    smhShown = kInvalidGameObjHandle;
    smuiShownType = Enums::kContextualAction_None;
}

int32_t ContextualActionManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RespawnReset) {
        ResetAll();
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

bool ContextualActionManager::RegisterAction(uint32_t type) { return RegisterAction(type, Caller()); }
bool ContextualActionManager::UnregisterAction(uint32_t type, bool force) {
    return UnregisterAction(type, force, Caller());
}
bool ContextualActionManager::ActionDone(uint32_t type) { return ActionDone(type, Caller()); }

bool ContextualActionManager::RegisterAction(uint32_t type, GameObjHandle owner) {
    if (type >= kTypeCount || owner == kInvalidGameObjHandle) return false;
    // A type that is already owned is refused even to its present owner, so registering twice
    // returns false the second time.
    if (smhObj[type] != kInvalidGameObjHandle) return false;
    smhObj[type] = owner;
    Refresh();
    return true;
}

bool ContextualActionManager::UnregisterAction(uint32_t type, bool force, GameObjHandle owner) {
    if (type >= kTypeCount) return false;
    if (smbActionIsPlaying[type] != 0 && !force) return false;
    if (smhObj[type] != owner) return false;
    // The flag must be cleared before Refresh, which returns early while any type plays and would
    // leave the old prompt standing.
    if (force) smbActionIsPlaying[type] = 0;
    smhObj[type] = kInvalidGameObjHandle;
    Refresh();
    return true;
}

bool ContextualActionManager::ActionDone(uint32_t type, GameObjHandle owner) {
    if (type >= kTypeCount || smhObj[type] != owner || owner == kInvalidGameObjHandle) return false;
    smbActionIsPlaying[type] = 0;
    smhObj[type] = kInvalidGameObjHandle;
    Refresh();
    return true;
}

uint32_t ContextualActionManager::GetHighestPriorityAction() {
    // The scan runs upward, so with types 1 and 3 owned the answer is 1, whichever was registered
    // first.
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        if (smhObj[t] != kInvalidGameObjHandle) return t;
    }
    return Enums::kContextualAction_None;
}

bool ContextualActionManager::TryDoAction() {
    const uint32_t t = GetHighestPriorityAction();
    if (t == Enums::kContextualAction_None) return false;
    if (smbActionIsPlaying[t] == 0) {
        const GameObjHandle owner = smhObj[t];
        // Set before the message because the owner may call ActionDone while handling it. Setting
        // the flag afterwards would mark a finished action as playing and block later refreshes.
        smbActionIsPlaying[t] = 1;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(owner, nullptr, kMsg_DoContextualAction, nullptr);
        // The owner may have finished at once (and refreshed); the prompt goes only while it plays.
        if (smbActionIsPlaying[t] != 0 && smhShown != kInvalidGameObjHandle) {
            HUDManagerVK3380::RemoveContextualAction(kPromptPriority, smhShown);
            smhShown = kInvalidGameObjHandle;
            smuiShownType = Enums::kContextualAction_None;
            VK_LOG("ctx", "F%u prompt none", CtxFrameNow());
        }
    }
    // A press while the type already plays also returns true, though no second message is sent.
    return true;
}

void ContextualActionManager::TellButton(uint32_t message) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle button = gpAPIGameObj->FindGameObjFromCRC(kCtxTypeLogic, kButtonObject);
    if (button != kInvalidGameObjHandle) gpAPILogic->SendMessage(button, nullptr, message, nullptr);
}

void ContextualActionManager::Refresh() {
    // While an action plays, registrations still change the owners but the prompt waits. The
    // refresh after the playing flag is cleared then picks from the owners of that moment.
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        if (smbActionIsPlaying[t] != 0) return;
    }
    const uint32_t t = GetHighestPriorityAction();
    if (t != Enums::kContextualAction_None) {
        const GameObjHandle owner = smhObj[t];
        if (owner == smhShown && t == smuiShownType) return;
        // The old prompt is removed only when the owner changes. If one object holds types 1 and 3
        // and gives up 1, its prompt is added again with the text for type 3 and no removal in
        // between.
        if (smhShown != kInvalidGameObjHandle && smhShown != owner) {
            HUDManagerVK3380::RemoveContextualAction(kPromptPriority, smhShown);
        }
        const StringHandle text = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(TextOf(t)) : kInvalidStringHandle;
        HUDManagerVK3380::AddContextualAction(text, kPromptPriority, owner, kContextualActionHUD_Icon);
        smhShown = owner;
        smuiShownType = t;
        VK_LOG("ctx", "F%u prompt type %u", CtxFrameNow(), t);
        TellButton(kMsg_Activate);
        return;
    }
    if (smhShown != kInvalidGameObjHandle) {
        HUDManagerVK3380::RemoveContextualAction(kPromptPriority, smhShown);
        smhShown = kInvalidGameObjHandle;
        smuiShownType = Enums::kContextualAction_None;
        VK_LOG("ctx", "F%u prompt none", CtxFrameNow());
    }
    // Sent even when no prompt is up: TryDoAction has already taken the prompt down by the time
    // the last owner reports ActionDone, and the button must still be told.
    TellButton(kMsg_Deactivate);
}

void ContextualActionManager::ResetAll() {
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        // Prompts are removed by owner handle, so this has to come before the handle is cleared.
        // The prompt last shown is tracked apart from the owners and is removed after the loop.
        if (smhObj[t] != kInvalidGameObjHandle) HUDManagerVK3380::RemoveContextualAction(kPromptPriority, smhObj[t]);
        smhObj[t] = kInvalidGameObjHandle;
        smbActionIsPlaying[t] = 0;
    }
    if (smhShown != kInvalidGameObjHandle) HUDManagerVK3380::RemoveContextualAction(kPromptPriority, smhShown);
    smhShown = kInvalidGameObjHandle;
    smuiShownType = Enums::kContextualAction_None;
    TellButton(kMsg_Deactivate);
}
