// The hero states' callbacks. The mechanics that fill them (locomotion, traversal, crawl,
// combat) come with their own parts of the hero; until then each is empty. The hurt and death
// states live in BaseHeroVKHurtStates.cpp and BaseHeroVKDeath.cpp.
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

void BaseHeroVK::EnterWebStrikePunchPerch(uint32_t) {}
void BaseHeroVK::UpdateWebStrikePunchPerch(float) {}
void BaseHeroVK::ExitWebStrikePunchPerch(uint32_t) {}
void BaseHeroVK::EnterAerialWebStrikeSlam(uint32_t) {}
void BaseHeroVK::UpdateAerialWebStrikeSlam(float) {}
void BaseHeroVK::ExitAerialWebStrikeSlam(uint32_t) {}
void BaseHeroVK::EnterAerialWebStrikeSlamOutro(uint32_t) {}
void BaseHeroVK::UpdateAerialWebStrikeSlamOutro(float) {}
void BaseHeroVK::ExitAerialWebStrikeSlamOutro(uint32_t) {}
void BaseHeroVK::EnterWebStrikeEvade(uint32_t) {}
void BaseHeroVK::UpdateWebStrikeEvade(float) {}
void BaseHeroVK::ExitWebStrikeEvade(uint32_t) {}
void BaseHeroVK::EnterAerialWebStrikeEvadeOutro(uint32_t) {}
void BaseHeroVK::UpdateAerialWebStrikeEvadeOutro(float) {}

