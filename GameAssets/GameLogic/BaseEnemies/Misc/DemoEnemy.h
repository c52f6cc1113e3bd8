// The demo enemy stand-in: an enemy of class 1 (meta class 0) with one kind. Its class part
// fills nothing yet, and it plays its idle clip (entry 0) while its patrol has no behaviour of
// its own. Its animation list is the sentry's stand-in list of walker clips.
//
// kMsg_DemoAIProbe (kind word, count word, then words) reports on the enemy channel: kind 10 the
// states it holds ("states N"), 11 for each listed state whether a dead enemy takes it ("<state>
// in Dead accepted|refused"), 12 for each listed height (floats) of the target above the ground
// under the enemy the too-high answer ("target too high h 0|1").
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

class DemoEnemy : public BaseEnemy {
public:
    static constexpr uint32_t kEnemyClass = 1;
    static constexpr uint32_t kAnimIdle = 0;
    static constexpr uint32_t kAnimListCount = 47;

    explicit DemoEnemy(void* paramData);

    void PostInit() override;
    void InitAnimList() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static const BaseEnemyParams skParams;
    uint32_t mauiAnimList[kAnimListCount];

private:
    static const BaseEnemyParams* NamedParams();
    void Probe(const void* data);
};
