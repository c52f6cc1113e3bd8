// The Dravex boss: the decision filter the fights share. A drawn decision is started when the
// variant's condition holds and the target is within its engage distance; a rejected one is
// excluded from its table while the table is drawn again, so each nested level excludes one
// more decision until one is accepted or the table runs out.
#include <cstdio>

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Platform/Os/Log.h"

bool BaseDravex::HeroUnavailable() {
    if (UniverseManager::smuiControlledUniverse >= 2 || gpAPILogic == nullptr) return false;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return false;
    uint8_t unavailable = 0;
    gpAPILogic->SendMessage(hero, nullptr, kMsg_QueryHeroUnavailable, &unavailable);
    return unavailable != 0;
}

void BaseDravex::TakeDecision(uint32_t decision, DecisionsHelper& table) { FilterDecision(decision, table); }

void BaseDravex::FilterDecision(uint32_t decision, DecisionsHelper& table) {
    if (HeroUnavailable()) {
        SetNextState(0);
        return;
    }
    if (decision < kDecisionCount && DecisionCondition(decision)) {
        const float range = mfDecisionRange[decision];
        if (range == kNoRange || mKnowledgeBank.mfTargetDistance <= range) {
            VK_LOG("boss", "F%u %s filter %d accept", camlog::Frame(), LogName(), int32_t(decision));
            SetNextState(muiDecisionState[decision]);
            return;
        }
        VK_LOG("boss", "F%u %s filter %d range", camlog::Frame(), LogName(), int32_t(decision));
        DecisionOutOfRange(decision);
        return;
    }
    VK_LOG("boss", "F%u %s filter %d reject", camlog::Frame(), LogName(), int32_t(decision));
    const uint32_t bit = decision < 32 ? 1u << decision : 0u;
    table.muiExcludedMask |= bit;
    // Each level excludes one more id below 32, so the nesting ends within 32 levels; only ids of
    // 32 or more (which no bit excludes) could redraw for ever, and the bound stops those.
    uint32_t index = 0;
    const uint32_t next = muiFilterDepth < kMaxFilterDepth ? table.PickDecision(&index).uiDecision : 0xFFFFFFFFu;
    muiLastDecision = next;
    if (next == 0xFFFFFFFFu) {
        muiLastDecision = 0;
        // An id the table has no state for falls back on Idle, decision 0's state.
        SetNextState(decision < kDecisionCount ? muiDecisionState[decision] : uint32_t(kState_Idle));
    } else {
        ++muiFilterDepth;
        if (muiFilterDepth > muiFilterDepthMax) muiFilterDepthMax = muiFilterDepth;
        TakeDecision(next, table);
        --muiFilterDepth;
    }
    table.muiExcludedMask &= ~bit;
}
