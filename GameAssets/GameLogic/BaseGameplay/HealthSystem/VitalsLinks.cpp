// The managers the health and shield managers tell about damage.
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/VitalsLinks.h"

#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

// Passes the effects of a hit on to other managers. Each call first checks that the target handle
// is set and the logic API exists, so callers need no checks of their own.
GameObjHandle VitalsLinks::smhReminderManager = kInvalidGameObjHandle;

void VitalsLinks::ResetPlayerCombo() {
    PlayerData::PlayerSpecificData& first = PlayerData::smPlayerSpecificData[0];
    first.uiCombo = 0;
    PlayerData::smfPrevHitTime = 0.0f;
    // The count and hit time are already cleared here, so the combo ends even when no meter is
    // told.
    if (first.ucNotifyComboMeter != 0 && first.hComboMeter != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(first.hComboMeter, nullptr, kMsg_ComboMeterChanged, nullptr);
    }
}

void VitalsLinks::TellPlayerDamaged(uint32_t damage) {
    const GameObjHandle special = SpecialAbilityManager::smhMe;
    if (special == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The address is that of the by-value parameter, so a receiver writing through it leaves the
    // caller's number alone.
    gpAPILogic->SendMessage(special, nullptr, kMsg_PlayerDamaged, &damage);
}

void VitalsLinks::PostReminder(uint8_t which) {
    if (smhReminderManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(smhReminderManager, nullptr, kMsg_ReminderCount, &which, sizeof which, kPostQueue_Auto);
}
