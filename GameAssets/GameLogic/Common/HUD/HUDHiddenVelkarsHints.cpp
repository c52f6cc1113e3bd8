// The hidden-collectible hint panel.
#include "GameAssets/GameLogic/Common/HUD/HUDHiddenVelkarsHints.h"

#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Shows a row of icons for the current session's hidden collectibles and the hint text of the
// selected one. Entering kIn calls SyncHiddenVelkars, which loads the collected bits, hints and
// count, then redraws the row and the selection. While active, left and right input moves the
// selection. Slots are numbered from the right and list entries from the left, so both directions
// of lookup use miCount - 1 - slot.
constexpr uint32_t kHintsTextureType = 4;
constexpr uint32_t kHintsSoundType = 12;
}  // namespace

HUDHiddenVelkarsHints::HUDHiddenVelkarsHints(void* paramData)
    : HUDCollectibleElement(paramData, kElementId, kBaseWindowCRC, GameMessages::kMsg_HUDHiddenVelkarsHintsShow, 0) {
    for (StringHandle& h : mahHints) h = kInvalidStringHandle;
}

HUDHiddenVelkarsHints::~HUDHiddenVelkarsHints() {
    // The icons are copies made at run time by Init, so they are destroyed here.
    for (HUD& icon : maIcons) icon.Destroy();
}

void HUDHiddenVelkarsHints::Init() {
    HUDCollectibleElement::Init();
    mHintText.Init(kHintTextCRC);
    mIconTemplate.Init(kIconTemplateCRC);
    if (gpAPIResource != nullptr) {
        // TextureFor computes its index from this order: collected pair first, missing pair
        // second, the selected one last in each pair.
        const uint32_t crcs[4] = {kTexCollected, kTexCollectedSelected, kTexMissing, kTexMissingSelected};
        for (int i = 0; i < 4; ++i) mahTextures[i] = gpAPIResource->FindResourceFromCRC(kHintsTextureType, crcs[i]);
        mhSelectSound = gpAPIResource->FindResourceFromCRC(kHintsSoundType, kSelectSoundCRC);
    }
    if (mIconTemplate.IsValid()) {
        const BURect t = mIconTemplate.GetSizeAndPos();
        for (uint32_t i = 0; i < kMaxIcons; ++i) {
            // The row grows to the left of the template.
            maIcons[i].CreateCopyInParent(kIconTemplateCRC, mBase);
            // Slots are 1.1 widths apart: with the template at x 300 and 40 wide, slot 2 sits at
            // 212.
            maIcons[i].SetPos(BUVector2(t.x - 1.1f * t.width * float(i), t.y));
            maIcons[i].SetTexture(mahTextures[2]);
            maIcons[i].SetVisible(false);
        }
        mIconTemplate.SetVisible(false);
    }
}

// With 5 entries, slot 1 is entry 3 and tests bit 3; if that is collected and selected, the index
// is 0 + 1. Entries outside 0 to 15 count as missing.
ResourceHandle HUDHiddenVelkarsHints::TextureFor(int32_t slot, bool selected) const {
    const int32_t index = miCount - 1 - slot;
    const bool collected = index >= 0 && index < 16 && (muiCollected & (1u << index)) != 0;
    return mahTextures[(collected ? 0 : 2) + (selected ? 1 : 0)];
}

bool HUDHiddenVelkarsHints::SyncHiddenVelkars() {
    const GameSessionInfo* entry = nullptr;
    for (const GameSessionInfo& s : GameManager::smSessions) {
        if (s.iSession == GameManager::smuiCurrentGameSession) entry = &s;
    }
    if (entry == nullptr || entry->hiddenCollectibles.empty()) return false;
    const int32_t session = GameManager::smuiCurrentGameSession;
    // A session number outside 0 to 19 has no flags to read, so its icons all show as missing.
    muiCollected = session >= 0 && session < 20 ? GameManager::smSessionVelkarCollectedFlags[session] : 0;
    const int32_t count = int32_t(entry->hiddenCollectibles.size() < kMaxIcons ? entry->hiddenCollectibles.size()
                                                                                 : kMaxIcons);
    for (uint32_t i = 0; i < kMaxIcons; ++i) {
        mahHints[i] = int32_t(i) < count && gpAPIHUD != nullptr
                          ? gpAPIHUD->FindStringFromCRC(entry->hiddenCollectibles[i])
                          : kInvalidStringHandle;
    }
    // An unchanged count keeps the player's selection. Otherwise it moves to the leftmost slot,
    // which holds entry 0.
    if (count != miCount) {
        miPrevious = miSelected;
        miSelected = count - 1;
    }
    // Must be set before the two calls below, which derive entries from it. RefreshHUDValues draws
    // the visible icons unselected, so UpdateSelection has to come after it to restore the
    // highlight.
    miCount = count;
    RefreshHUDValues();
    UpdateSelection();
    return true;
}

void HUDHiddenVelkarsHints::RefreshHUDValues() {
    for (int32_t s = 0; s < int32_t(kMaxIcons); ++s) {
        maIcons[s].SetVisible(s < miCount);
        if (s < miCount) maIcons[s].SetTexture(TextureFor(s, false));
    }
}

void HUDHiddenVelkarsHints::UpdateSelection() {
    const int32_t index = miCount - 1 - miSelected;
    const StringHandle hint = index >= 0 && index < int32_t(kMaxIcons) ? mahHints[index] : kInvalidStringHandle;
    if (hint == kInvalidStringHandle) {
        mHintText.ClearText();
    } else {
        mHintText.SetText(hint);
    }
    // The previous icon is redrawn first, so that when both slots are the same the selected
    // texture wins.
    if (miPrevious >= 0 && miPrevious < int32_t(kMaxIcons)) maIcons[miPrevious].SetTexture(TextureFor(miPrevious, false));
    if (miSelected >= 0 && miSelected < int32_t(kMaxIcons)) maIcons[miSelected].SetTexture(TextureFor(miSelected, true));
}

void HUDHiddenVelkarsHints::OnEnterIn() {
    // With no matching session or no collectibles there is nothing to show, so the panel goes
    // straight to kDisabled.
    if (!SyncHiddenVelkars()) SetNextState(kDisabled);
}

void HUDHiddenVelkarsHints::OnEnterActive() { mfRepeat = kRepeatTime; }

void HUDHiddenVelkarsHints::OnUpdateActive(float dt) {
    mfRepeat -= dt;
    // The delay is rearmed only by a move, so after it runs out input is read on each update and
    // the next press acts at once.
    if (mfRepeat > 0.0f || gpAPIInput == nullptr) return;
    const float v = gpAPIInput->GetInput(kInputRight, 2) - gpAPIInput->GetInput(kInputLeft, 2);
    int32_t slot = miSelected;
    // Right lowers the slot because slot 0 is the rightmost. The selection stops at both ends, and
    // equal left and right input cancels out.
    if (v > 0.0f && slot > 0) --slot;
    if (v < 0.0f && slot < miCount - 1) ++slot;
    if (slot == miSelected) return;
    mfRepeat = kRepeatTime;
    miPrevious = miSelected;
    miSelected = slot;
    UpdateSelection();
    if (mhSelectSound != 0xFFFFFFFFu) {
        FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, mhSelectSound, 2, 0xFFFFFFFFu, false, 0xFFFFFFFFu, false,
                                BXVector3::sZero);
    }
}

GL_LOGIC_FACTORY(HUDHiddenVelkarsHints)
