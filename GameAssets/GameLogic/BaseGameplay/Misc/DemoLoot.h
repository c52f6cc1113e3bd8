// A stand-in for the level's collectibles until they exist: a small gem that registers with the
// pickable manager (with the kind its block gives) on its first update, takes group id 19 (the
// vacuum's first pass), and when told it was picked up hides itself and writes
// "[pickable] F<frame> loot <name> taken". Nothing in the level sets the controlled hero's
// pick-up bone yet, so the first gem to update sets it, when none is set, to the hero's bone
// its block names (the bone a pickable is measured from).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoLoot : public BaseLogic {
public:
    static constexpr uint32_t kGroupId = 19;
    // The block, from its start (size word, two header words): the fields' byte offsets.
    static constexpr size_t kOffKind = 12;
    static constexpr size_t kOffHeroBone = 16;  // the CRC of the hero's pick-up bone (-1: none)
    static constexpr size_t kBlockSize = 20;

    explicit DemoLoot(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    void SetHeroPickUpBone();

    bool mbRegistered = false;
    bool mbTaken = false;
};
