// The hero states' callbacks. The mechanics that fill them (locomotion, traversal, crawl,
// combat) come with their own parts of the hero; until then each is empty. The hurt and death
// states live in BaseHeroVKHurtStates.cpp and BaseHeroVKDeath.cpp.
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"


