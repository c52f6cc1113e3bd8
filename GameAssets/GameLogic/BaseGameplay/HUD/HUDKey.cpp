// The key icons HUD.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDKey.h"

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Shows collected keys as a row of icons that fly into place and fade out when used. muiKeys is
// both the count and the index of the next free icon, so icons fill from 0 upwards and empty from
// the top down. Messages change the count and start an icon's animation through ActivateHud;
// Update then moves the icons, ends the fades and hides the element once no icon is visible.
HUDKey::HUDKey(void* params) : BaseHUDElement(params, false), mafFadeTimers{}, mabFading{}, muiKeys(0) {}

HUDKey::~HUDKey() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDKey::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    trigger::AddGroups(trigger::kGroup_LevelRespawn);
    mbUpdateWhileVisible = 1;
    mbUpdateDuringTransitions = 1;
    muiAppearKind = muiDisappearKind = kKind_Instant;
    const BURect reference = HUD(kReferenceWindowCRC).GetSizeAndPos();
    for (uint32_t i = 0; i < kIconCount; ++i) {
        maIcons[i].Init(kIconWindowCRCs[i]);
        const BURect icon = maIcons[i].GetSizeAndPos();
        // Size and position both run from the reference window to the icon's own layout rectangle,
        // which is read here before any animation has moved it.
        maIcons[i].AnimSetScaling(BXVector2(reference.width, reference.height), BXVector2(icon.width, icon.height));
        maIcons[i].AnimSetTranslation(BXVector2(reference.x, reference.y), BXVector2(icon.x, icon.y));
        maIcons[i].AnimSetTiming(kFlyTime, kFlyDelay);
        maFades[i].Init(kIconWindowCRCs[i], 0.0f, 1.0f, kFadeTime, 1.0f);
        mabFading[i] = false;
    }
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::ShowHUDElement(kElementId, false);
    muiKeys = 0;
}

void HUDKey::ActivateHud(bool show, uint32_t i) {
    if (i >= kIconCount) return;
    if (show) {
        maIcons[i].SetVisible(true);
        // Cancels a fade left from an earlier use or Reset; otherwise Update would count it down
        // and hide the icon that was just collected.
        mabFading[i] = false;
        maIcons[i].AnimReset();
        maFades[i].Start(AnimationUtil::ColorAnim::kFlag_AlphaOnly);
    } else {
        maFades[i].Start(AnimationUtil::ColorAnim::kFlag_AlphaOnly | AnimationUtil::ColorAnim::kFlag_Reverse);
        mabFading[i] = true;
        mafFadeTimers[i] = kFadeTime;
    }
}

void HUDKey::IncrementCollectedKeyCount() {
    // Further keys are ignored once all three icons are taken, which keeps the index inside the
    // arrays.
    if (muiKeys >= kIconCount) return;
    ActivateHud(true, muiKeys);
    ++muiKeys;
    VK_LOG("gamehud", "F%u keys %u", trigger::Frame(), muiKeys);
    HUDManager::ShowHUDElement(kElementId, true);
}

void HUDKey::Reset() {
    muiKeys = 0;
    // Icons that are not visible get the fading mark too. Update skips them, so the mark stays
    // until the icon is next shown.
    for (uint32_t i = 0; i < kIconCount; ++i) ActivateHud(false, i);
    VK_LOG("gamehud", "F%u keys 0", trigger::Frame());
}

void HUDKey::Update(float dt) {
    bool anyVisible = false;
    for (uint32_t i = 0; i < kIconCount; ++i) {
        if (!maIcons[i].IsVisible()) continue;
        maIcons[i].AnimUpdate(dt);
        if (mabFading[i]) {
            mafFadeTimers[i] -= dt;
            // With a fade time of 0.2 and a dt of 0.15, the first update leaves 0.05 and the
            // second hides the icon.
            if (mafFadeTimers[i] <= 0.0f) {
                mabFading[i] = false;
                maIcons[i].SetVisible(false);
                continue;
            }
        }
        anyVisible = true;
    }
    if (!anyVisible) HUDManager::ShowHUDElement(kElementId, false);
}

int32_t HUDKey::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_KeyCollected:
        IncrementCollectedKeyCount();
        return 1;
    case kMsg_KeyUsed:
        if (muiKeys == 0) return 1;
        // Lowered first, because the last icon in use sits at count minus one: with 2 keys the
        // count becomes 1 and icon 1 fades.
        --muiKeys;
        VK_LOG("gamehud", "F%u keys %u", trigger::Frame(), muiKeys);
        ActivateHud(false, muiKeys);
        return 1;
    case kMsg_LevelRespawned:
        Reset();
        return 1;
    default:
        return BaseHUDElement::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDKey)
