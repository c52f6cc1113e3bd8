// The hero's wall crawl: until the crawl states exist, starting a crawl only records that the
// hero was asked to crawl where it stands.
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

void BaseHeroVK::HandleForceCrawl() { mbCrawlStarted = true; }
