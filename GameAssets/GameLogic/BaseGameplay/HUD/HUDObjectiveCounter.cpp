// The objective counter HUD.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDObjectiveCounter.h"

#include <cstring>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/ObjectiveCounter.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Shows an icon and a progress text from records that arrive with messages. Init registers the
// element hidden; activation fills it in and shows it, updates refresh it in place, and
// deactivation or a level respawn hides it. Messages handled here are still passed on to the base
// class afterwards.
HUDObjectiveCounter::HUDObjectiveCounter(void* params) : BaseHUDElement(params, false) {}

HUDObjectiveCounter::~HUDObjectiveCounter() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDObjectiveCounter::Init() {
    muiAppearKind = kKind_Fade;
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::ShowHUDElement(kElementId, false);
    trigger::AddGroups(trigger::kGroup_LevelRespawn);
}

void HUDObjectiveCounter::Refresh(const void* data) {
    // Null keeps the present icon and text. Any other pointer must lead to a complete
    // ObjectiveCounterHUDData, since the whole record is copied.
    if (data == nullptr) return;
    ObjectiveCounterHUDData record;
    std::memcpy(&record, data, sizeof record);
    // An icon of 0xFFFFFFFF means no change, so the texture already set stays.
    if (record.hIcon != 0xFFFFFFFFu) HUD(kIconWindowCRC).SetTexture(record.hIcon);
    HUD(kTextWindowCRC).SetText(HUD::FindString(kFormatCRC), record.uiCount, record.uiTarget);
}

int32_t HUDObjectiveCounter::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_ObjectiveCounterUpdate:
        Refresh(data);
        break;
    case kMsg_Activate:
        Refresh(data);
        HUDManager::ShowHUDElement(kElementId, true);
        muiDisappearKind = kKind_Fade;
        break;
    case kMsg_Deactivate:
        HUDManager::ShowHUDElement(kElementId, false);
        break;
    case kMsg_LevelRespawned:
        // Set before hiding so that a respawn removes the counter at once; the next activation
        // puts the fade back.
        muiDisappearKind = kKind_Instant;
        HUDManager::ShowHUDElement(kElementId, false);
        break;
    default:
        break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDObjectiveCounter)
