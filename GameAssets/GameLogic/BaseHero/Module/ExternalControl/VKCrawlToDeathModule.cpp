/*
 * Runs a module with a single state: entering it starts the animation, and each update hands the
 * hero, the arguments and the opponent to the shared spline follower, so InitData and SetOpponent
 * belong before the start.
 */
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKCrawlToDeathModule.h"

VKCrawlToDeathModule::VKCrawlToDeathModule() : VKExternalControlModule(kStateCount) {
    SetStateFn(kState_Crawl, UpdateFn(&VKCrawlToDeathModule::UpdateCrawl), StateFn(&VKCrawlToDeathModule::EnterCrawl),
               StateFn(&VKCrawlToDeathModule::ExitCrawl));
}

void VKCrawlToDeathModule::InitData(const VKCrawlToDeathArgs* args) {
    // Clearing first means a null call also drops arguments from an earlier one.
    mArgs = vkspline::Resolved();
    if (args != nullptr) mArgs.From(*args);
}

void VKCrawlToDeathModule::Activate() {
    VKExternalControlModule::Activate();
    SetNextState(kState_Crawl, 0);
}

void VKCrawlToDeathModule::EnterCrawl(uint32_t) { PlayStateAnim(mArgs.hRunAnim); }

void VKCrawlToDeathModule::UpdateCrawl(float dt) { vkspline::Follow(Hero(), mhControlled, mArgs, mhOpponent, dt); }

void VKCrawlToDeathModule::ExitCrawl(uint32_t) {}
