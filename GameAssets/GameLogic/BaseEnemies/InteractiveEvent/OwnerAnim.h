// The owner's animations as the enemy modules play and watch them: an entry of the owner's
// class list played on layer 0 (an earlier end of it forgotten), and whether the entry has
// ended (an entry the list lacks counts as ended: there is nothing to wait for).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

namespace owneranim {

inline bool Ended(const BaseEnemy* owner, uint32_t entry) {
    if (owner == nullptr) return true;
    const uint32_t anim = owner->ResolveAnimSet(entry);
    return anim == 0xFFFFFFFFu || owner->mKnowledgeBank.mhLastEndedAnim[0] == anim;
}

inline void Play(BaseEnemy* owner, uint32_t entry, uint32_t flags) {
    if (owner == nullptr) return;
    owner->mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    owner->PlayAnimSet(entry, flags, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

}  // namespace owneranim
