// The hero's hurt demo.
#include "Tools/MakeDemo/HeroHurtArea.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace herohurt {

namespace {

const arena::Area& HurtArea() {
    const arena::Area* a = arena::FindArea("HeroHurt");
    if (a == nullptr) {
        std::fprintf(stderr, "MakeDemo: no arena area HeroHurt\n");
        std::abort();
    }
    return *a;
}

// A zone across the area from z0 to z1 (from the start), 2.5 m high.
tools::PakGameObj HurtZone(const std::string& name, float z0, float z1) {
    const arena::Area& a = HurtArea();
    tools::PakGameObj o;
    o.name = name;
    o.type = 262;
    o.zone.height = 2.5f;
    const float lo = a.startZ + z0, hi = a.startZ + z1;
    o.zone.points = {{a.minX, 0.0f, lo}, {a.maxX, 0.0f, lo}, {a.maxX, 0.0f, hi}, {a.minX, 0.0f, hi}};
    return o;
}

tools::PakGameObj HurtLogic(const std::string& name, const std::string& className, const std::vector<uint8_t>& block,
                            float z) {
    const arena::Area& a = HurtArea();
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = a.startX;
    o.position[2] = a.startZ + z;
    o.hasLogic = true;
    o.logic.className = className;
    if (!block.empty()) {
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(block)};
    }
    return o;
}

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
    return HurtLogic(name, "DemoTrigger", t.Bytes(), z);
}

}  // namespace

void AddHeroHurtArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("HealthManager"));
    // The health manager of universe 0's hero: one bar of 100 (100 with every upgrade too).
    objects.push_back(HurtLogic("HeroHealth", "HealthManager", tools::HealthBarsBlock(100, 100), 0.0f));
    // HitPad: two hitters 0.1 s apart, light hits of 10 from two attackers.
    objects.push_back(HurtZone("HitPad", kHitPadZ0, kHitPadZ1));
    objects.push_back(Hitter("HitterA", "HitPad", kHitPadZ1, 0, 1, 10, 0.0f));
    objects.push_back(Hitter("HitterB", "HitPad", kHitPadZ1, 0, 1, 10, 0.1f));
    // StunPad: a hit of no reaction whose effect stuns.
    objects.push_back(HurtZone("StunPad", kStunPadZ0, kStunPadZ1));
    objects.push_back(Hitter("Stunner", "StunPad", kStunPadZ1, 1, 4, 0, 0.0f));
    // The checkpoint: its object where the hero respawns, its zone across the way.
    tools::ParamBlockBuilder checkpoint(44);
    checkpoint.U32(12, kCheckpointIndex);
    checkpoint.U32(16, 0);  // permanent
    checkpoint.U32(20, 0);  // the hero's rating is kept
    for (size_t list = 0; list < 5; ++list) checkpoint.U32(24 + 4 * list, 0);
    objects.push_back(HurtLogic("DemoCheckpointH", "Checkpoint", checkpoint.Bytes(), (kCheckpointZ0 + kCheckpointZ1) * 0.5f));
    objects.push_back(HurtZone("DemoCheckpointHZone", kCheckpointZ0, kCheckpointZ1));
    // DeathPad: a hit far beyond the hero's health.
    objects.push_back(HurtZone("DeathPad", kDeathPadZ0, kDeathPadZ1));
    objects.push_back(Hitter("Killer", "DeathPad", kDeathPadZ1, 0, 1, 1000, 0.0f));
}

}  // namespace herohurt
