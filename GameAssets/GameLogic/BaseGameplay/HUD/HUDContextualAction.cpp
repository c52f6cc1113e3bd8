// HUDContextualAction: the prompt slots of the contextual action button.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDContextualAction.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Holds the contextual action prompts and decides which one is on screen. Messages reach
// HandleMessage, which unpacks the raw bytes and hands them to AddAction or RemoveAction; these
// edit maSlots and call Refresh when a slot's prompt has changed. Refresh rebuilds the display
// from the slots alone, so no caller needs to know what was shown before, and it leaves the result
// in muiShown. Init must run first, since it looks up the windows that Refresh switches on and
// off.
GL_LOGIC_FACTORY(HUDContextualAction)

GameObjHandle HUDContextualAction::smhHUDContextualAction = kInvalidGameObjHandle;

namespace {
const RGBA kTextColour = {230, 220, 220, 255};
}  // namespace

// Copies field by field because the 13 wire bytes carry no padding, while the struct is padded for
// alignment; memcpy also lets data start at an unaligned address.
HUDContextualActionData HUDContextualActionData::FromBytes(const void* data) {
    HUDContextualActionData d;
    if (data == nullptr) return d;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::memcpy(&d.uiPriority, p, 4);
    std::memcpy(&d.hString, p + 4, 4);
    std::memcpy(&d.hObject, p + 8, 4);
    d.ucKind = p[12];
    return d;
}

// The mirror of FromBytes, with the same offsets 0, 4, 8 and 12. The caller must supply at least
// 13 writable bytes.
void HUDContextualActionData::ToBytes(void* out) const {
    uint8_t* p = static_cast<uint8_t*>(out);
    std::memcpy(p, &uiPriority, 4);
    std::memcpy(p + 4, &hString, 4);
    std::memcpy(p + 8, &hObject, 4);
    p[12] = ucKind;
}

HUDContextualAction::HUDContextualAction(void* params) : BaseHUDElement(params, false), muiShown(kSlotCount) {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
}

HUDContextualAction::~HUDContextualAction() {
    HUDManager::UnsetHUDElementID(kElementId);
    smhHUDContextualAction = kInvalidGameObjHandle;
}

void HUDContextualAction::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    // Only kind 0 gets an icon handle; maKinds[1].hIcon keeps kInvalidHUDWndHandle.
    maKinds[0].hIcon = HUD(kIconWindowCRC).GetHandle();
    for (uint32_t k = 0; k < kKindCount; ++k) maKinds[k].hText = HUD(kTextWindowCRC[k]).GetHandle();
    for (uint32_t i = 0; i < kSlotCount; ++i) maSlots[i] = HUDContextualActionData(), maSlots[i].uiPriority = i;
    muiShown = kSlotCount;
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    smhHUDContextualAction = self;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    HUDManager::ShowHUDElement(kElementId, false);
}

void HUDContextualAction::AddAction(const HUDContextualActionData& data) {
    if (data.uiPriority >= kSlotCount || data.ucKind >= kKindCount) return;
    HUDContextualActionData& slot = maSlots[data.uiPriority];
    // A new object alone is stored without a Refresh, so the same prompt offered by another object
    // does not replay the cue.
    const bool changed = slot.hString != data.hString || slot.ucKind != data.ucKind;
    slot = data;
    if (changed) Refresh();
}

void HUDContextualAction::RemoveAction(uint32_t index, GameObjHandle object) {
    if (index >= kSlotCount) return;
    HUDContextualActionData& slot = maSlots[index];
    // Only the object that filled the slot last can empty it, so a late removal from an earlier
    // owner leaves the newer prompt alone.
    if (slot.hObject != object) return;
    const bool had = slot.hString != kInvalidStringHandle;
    // Clearing the string also makes the next AddAction count as a change, even when it brings
    // back the same text.
    slot.hString = kInvalidStringHandle;
    slot.hObject = kInvalidGameObjHandle;
    if (had) Refresh();
}

void HUDContextualAction::Refresh() {
    for (const HUDsData& k : maKinds) {
        HUD::FromHandle(k.hIcon).SetVisible(false);
        HUD::FromHandle(k.hText).SetVisible(false);
    }
    // The test runs before the decrement, so the body sees 7 down to 0 and the unsigned index
    // stops cleanly. With slots 3 and 5 filled, 5 is shown; once 5 is removed, the next pass stops
    // at 3.
    for (uint32_t i = kSlotCount; i-- > 0;) {
        const HUDContextualActionData& slot = maSlots[i];
        if (slot.hString == kInvalidStringHandle) continue;
        const HUDsData& k = maKinds[slot.ucKind < kKindCount ? slot.ucKind : 0];
        const HUD text = HUD::FromHandle(k.hText);
        HUD::FromHandle(k.hIcon).SetVisible(true);
        text.SetVisible(true);
        text.SetText(slot.hString);
        text.SetAlternateTextColor(0, kTextColour);
        muiShown = i;
        HUDManager::ShowHUDElement(kElementId, true);
        if (gpAPIResource != nullptr && gpAPIAudio != nullptr) {
            const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kCueType, kCueCRC);
            if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
        }
        return;
    }
    muiShown = kSlotCount;
    HUDManager::ShowHUDElement(kElementId, false);
}

int32_t HUDContextualAction::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_AddContextualAction) {
        if (data != nullptr) AddAction(HUDContextualActionData::FromBytes(data));
        return 1;
    }
    if (message == kMsg_RemoveContextualAction) {
        if (data == nullptr) return 1;
        uint32_t words[2];
        std::memcpy(words, data, sizeof words);
        RemoveAction(words[0], words[1]);
        return 1;
    }
    if (message == kMsg_IsContextualActionValid) {
        if (data == nullptr) return 1;
        uint32_t index = 0;
        std::memcpy(&index, data, 4);
        // The reply overwrites the request in place: 4 bytes are read as the index, but 13 are
        // written back, so the sender's buffer must hold a whole record. An index above 7 leaves
        // it untouched.
        if (index < kSlotCount) maSlots[index].ToBytes(data);
        return 1;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
