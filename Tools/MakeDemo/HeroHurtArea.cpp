// The hero's hurt demo.
#include "Tools/MakeDemo/HeroHurtArea.h"

#include <string>

#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"

namespace herohurt {

namespace {

const arena::Area& HurtArea() { return arena::RequireArea("HeroHurt"); }

// A hitter on a pad's zone: its hit, and the delay after the entry.
tools::PakGameObj Hitter(const char* name, const char* zone, float z, uint32_t type, uint32_t effect, int32_t damage,
                         float delay) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = DemoTrigger::kMode_Hitter;
    t.param = tools::PakCrc(zone);
    t.hitType = type;
    t.hitEffect = effect;
    t.hitDamage = damage;
    t.hitDelay = delay;
    return arena::AreaLogic(name, HurtArea(), "DemoTrigger", t.Bytes(), z);
}

}  // namespace

void AddHeroHurtArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("HealthManager"));
    // The health manager of universe 0's hero: one bar of 100 (100 with every upgrade too).
    objects.push_back(arena::AreaLogic("HeroHealth", HurtArea(), "HealthManager", tools::HealthBarsBlock(100, 100), 0.0f));
    // HitPad: two hitters 0.1 s apart, light hits of 10 from two attackers.
    objects.push_back(arena::CrossZone("HitPad", HurtArea(), kHitPadZ0, kHitPadZ1));
    objects.push_back(Hitter("HitterA", "HitPad", kHitPadZ1, 0, 1, 10, 0.0f));
    objects.push_back(Hitter("HitterB", "HitPad", kHitPadZ1, 0, 1, 10, 0.1f));
    // StunPad: a hit of no reaction whose effect stuns.
    objects.push_back(arena::CrossZone("StunPad", HurtArea(), kStunPadZ0, kStunPadZ1));
    objects.push_back(Hitter("Stunner", "StunPad", kStunPadZ1, 1, 4, 0, 0.0f));
    // The checkpoint: its object where the hero respawns, its zone across the way.
    tools::ParamBlockBuilder checkpoint(44);
    checkpoint.U32(12, kCheckpointIndex);
    checkpoint.U32(16, 0);  // permanent
    checkpoint.U32(20, 0);  // the hero's rating is kept
    for (size_t list = 0; list < 5; ++list) checkpoint.U32(24 + 4 * list, 0);
    objects.push_back(arena::AreaLogic("DemoCheckpointH", HurtArea(), "Checkpoint", checkpoint.Bytes(), (kCheckpointZ0 + kCheckpointZ1) * 0.5f));
    objects.push_back(arena::CrossZone("DemoCheckpointHZone", HurtArea(), kCheckpointZ0, kCheckpointZ1));
    // DeathPad: a hit far beyond the hero's health.
    objects.push_back(arena::CrossZone("DeathPad", HurtArea(), kDeathPadZ0, kDeathPadZ1));
    objects.push_back(Hitter("Killer", "DeathPad", kDeathPadZ1, 0, 1, 1000, 0.0f));
}

}  // namespace herohurt
