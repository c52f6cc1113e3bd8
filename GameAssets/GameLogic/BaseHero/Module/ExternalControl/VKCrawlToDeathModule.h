// The crawl a boss fight's last stage hands the hero: the hero, beaten, crawls along the module's
// spline toward his opponent at the module's speed. Started by the fight's controller. Main
// thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlModule.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKSplineFollow.h"

using VKCrawlToDeathArgs = vkspline::Args;

class VKCrawlToDeathModule : public VKExternalControlModule {
public:
    enum State : uint32_t { kState_Crawl = 0, kStateCount };

    VKCrawlToDeathModule();

    // The arguments (null: nothing to crawl along; the hero crawls where the stick takes him).
    void InitData(const VKCrawlToDeathArgs* args);
    void SetOpponent(GameObjHandle opponent) { mhOpponent = opponent; }
    GameObjHandle GetOpponent() const { return mhOpponent; }

    void Activate() override;
    const char* ModuleName() const override { return "VKCrawlToDeathModule"; }

    void EnterCrawl(uint32_t previous);
    void UpdateCrawl(float dt);
    void ExitCrawl(uint32_t next);

private:
    vkspline::Resolved mArgs;
    GameObjHandle mhOpponent = kInvalidGameObjHandle;
};
