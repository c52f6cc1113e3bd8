// The game's HUD manager and the facade of the common elements.
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Takes over the HUD records from an earlier manager and gives other code static calls that reach
// the common elements. The constructor copies the existing records into this class's arrays, and
// PostInit then kills the temporary manager. The static calls pack their arguments into small byte
// payloads and send them to an element by its number. Separately, two trigger actions hide and
// show the gauge and cutscene layers through forced-action handles, which the object holds until
// they are released.
GL_LOGIC_FACTORY(HUDManagerVK3380)

HUDElementData HUDManagerVK3380::smHUDElementsVK3380[kHUDElementCount];
HUDLayerData HUDManagerVK3380::smHudLayerData[kHUDLayerCount];

namespace {


constexpr uint32_t kElementBossHealth = 7;
constexpr uint32_t kElementNotification = 9;
constexpr uint32_t kElementNotificationBonus = 10;
constexpr uint32_t kElementButtonTip = 12;
constexpr uint32_t kElementContextualAction = 16;

void Post(uint32_t id, uint32_t message, const void* data, uint32_t size) {
    // An element without a record is skipped silently, so an update may be posted before the
    // element exists.
    const HUDElementData* r = HUDManager::GetElementData(id);
    if (r == nullptr || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(r->hElement, nullptr, message, data, size, kHudCurrentQueue);
}

}  // namespace

HUDManagerVK3380::HUDManagerVK3380(void* paramData)
    : HUDManager(paramData, true), muiHideGauges(kHudNoHandle), muiHideCutscene(kHudNoHandle) {
    // The records must be copied before UseArrays switches the manager to the static arrays, or
    // earlier registrations would be lost. The pointer comparison skips the copy when the arrays
    // are already in use.
    if (smpHudsData != nullptr && smpHudsData != smHUDElementsVK3380) {
        for (uint32_t i = 0; i < kHUDElementCount; ++i) smHUDElementsVK3380[i] = smpHudsData[i];
    }
    if (smpHudLayerData != nullptr && smpHudLayerData != smHudLayerData) {
        for (uint32_t i = 0; i < kHUDLayerCount; ++i) smHudLayerData[i] = smpHudLayerData[i];
    }
    UseArrays(smHUDElementsVK3380, smHudLayerData);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

HUDManagerVK3380::~HUDManagerVK3380() { RemoveExtras(); }

void HUDManagerVK3380::PostInit() {
    // Killing waits until PostInit because the constructor has copied the records by then. The
    // handle is cleared so that the kill is not repeated.
    if (smTempHUDManagerHandle != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->Kill(smTempHUDManagerHandle, nullptr);
    }
    smTempHUDManagerHandle = kInvalidGameObjHandle;
}

// Can be called at any time: a handle equal to kHudNoHandle is skipped, and both are reset
// afterwards. The destructor, the show action and the reload and respawn messages all rely on
// this.
void HUDManagerVK3380::RemoveExtras() {
    if (muiHideGauges != kHudNoHandle) RemoveForceHUDAction(kHUDLayer_Gauges, muiHideGauges);
    if (muiHideCutscene != kHudNoHandle) RemoveForceHUDAction(kHUDLayer_Cutscene, muiHideCutscene);
    muiHideGauges = kHudNoHandle;
    muiHideCutscene = kHudNoHandle;
}

int32_t HUDManagerVK3380::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t words[2] = {};
    // The action id is the second 32-bit word of the action's data, so at least eight bytes must
    // be readable there.
    std::memcpy(words, data->pAction, sizeof words);
    if (words[1] == kAction_HUDHideGameplayExtras) {
        // Each force is added only while its handle is free, so two hides in a row are undone by a
        // single show.
        if (muiHideGauges == kHudNoHandle) muiHideGauges = AddForceHUDAction(kHUDLayer_Gauges, kHUDForce_Hide, 10);
        if (muiHideCutscene == kHudNoHandle) muiHideCutscene = AddForceHUDAction(kHUDLayer_Cutscene, kHUDForce_Hide, 10);
        return 1;
    }
    if (words[1] == kAction_HUDShowGameplayExtras) {
        RemoveExtras();
        return 1;
    }
    return 0;
}

int32_t HUDManagerVK3380::HandleMessage(uint32_t message, void* data) {
    // A reload or respawn drops the forced hiding first, so the extras are not left hidden in the
    // new run; the base manager still gets the message.
    if (message == kMsg_LevelReload || message == kMsg_RespawnReset) {
        RemoveExtras();
        return HUDManager::HandleMessage(message, data);
    }
    if (message == kMsg_DoAction) return HandleAction(static_cast<DoActionData*>(data));
    return HUDManager::HandleMessage(message, data);
}

uint32_t HUDManagerVK3380::NotificationElement(uint8_t type) {
    return type >= 3 && type <= 8 ? kElementNotificationBonus : kElementNotification;
}

void HUDManagerVK3380::QueueNotification(void* params) {
    if (params == nullptr) return;
    const uint8_t type = *static_cast<const uint8_t*>(params);
    SendMessageHUD(NotificationElement(type), kMsg_QueueNotification, params);
}

void HUDManagerVK3380::ClearNotifications() { SendMessageHUD(kElementNotification, kMsg_ClearNotifications, nullptr); }

void HUDManagerVK3380::AddContextualAction(StringHandle text, uint32_t priority, GameObjHandle owner,
                                           HUDContextualActionHUDs_e kind) {
    // The payload is packed by hand: priority at byte 0, text at 4, owner at 8 and kind at 12, 13
    // bytes in all. A plain struct of these fields would be padded to 16.
    uint8_t payload[13] = {};
    std::memcpy(payload, &priority, 4);
    std::memcpy(payload + 4, &text, 4);
    std::memcpy(payload + 8, &owner, 4);
    payload[12] = kind;
    SendMessageHUD(kElementContextualAction, kMsg_AddContextualAction, payload);
}

void HUDManagerVK3380::RemoveContextualAction(uint32_t priority, GameObjHandle owner) {
    uint32_t payload[2] = {priority, owner};
    SendMessageHUD(kElementContextualAction, kMsg_RemoveContextualAction, payload);
}

bool HUDManagerVK3380::IsValidContextualAction(uint32_t priority) {
    uint8_t payload[13] = {};
    const uint32_t words[3] = {priority, kHudNoHandle, kHudNoHandle};
    std::memcpy(payload, words, sizeof words);
    // The element answers by writing into the payload. Bytes 4 to 7 start as kHudNoHandle, and any
    // other value found there after the send means the action is valid; with no answer the result
    // is false.
    SendMessageHUD(kElementContextualAction, kMsg_IsContextualActionValid, payload);
    uint32_t answer = kHudNoHandle;
    std::memcpy(&answer, payload + 4, 4);
    return answer != kHudNoHandle;
}

void HUDManagerVK3380::ForceHideContextualAction() {
    uint32_t hide = 1;
    SendMessageHUD(kElementContextualAction, kMsg_HUDForceHide, &hide);
}

void HUDManagerVK3380::ActivateHUDButtonTip(StringHandle text) {
    SendMessageHUD(kElementButtonTip, kMsg_ShowButtonTip, &text);
}

void HUDManagerVK3380::DeactivateHUDButtonTip() { SendMessageHUD(kElementButtonTip, kMsg_HideButtonTip, nullptr); }

void HUDManagerVK3380::UpdateBossHealthBar(uint32_t a, uint32_t b, uint32_t nameCRC, float d, float e) {
    // Five 4-byte values in argument order make 20 bytes; the receiver must read them at the same
    // offsets.
    uint8_t payload[20];
    std::memcpy(payload, &a, 4);
    std::memcpy(payload + 4, &b, 4);
    std::memcpy(payload + 8, &nameCRC, 4);
    std::memcpy(payload + 12, &d, 4);
    std::memcpy(payload + 16, &e, 4);
    Post(kElementBossHealth, kMsg_HUDValueUpdate, payload, sizeof payload);
}

StringHandle HUDManagerVK3380::GetPresetSpecificString(uint32_t crc) {
    return gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : kInvalidStringHandle;
}
