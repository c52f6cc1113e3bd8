// The scripted group attack's yard.
#include "Tools/MakeDemo/EnemyPatternArea.h"

#include <cstring>

#include "GameAssets/GameLogic/BaseEnemies/Control/CombatPattern.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"

namespace enemypattern {

namespace {

const arena::Area& PatternArea() { return arena::RequireArea("EnemyPattern"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
constexpr float kZoneHeight = 4.0f;
constexpr const char* kTemplate = "PatternEnemy";
constexpr float kTemplateZ = 20.0f;

// The loader's block: one simple pattern, enabled, cooldown 8 s; its role takes every class-24
// enemy (requirement kind 1); its event (kind 4, act, sub-type 0: order 7, the attack) at 1.5 s;
// it may start once three class-24 enemies are in combat.
std::vector<uint8_t> LoaderBlock() {
    using ParamDescBlocks::PatternArgs;
    using ParamDescBlocks::PatternParticipantRequirementArgs;
    using ParamDescBlocks::TimeEventArgs;
    tools::ParamBlockBuilder b(20);
    const size_t p = b.List(12, 1, PatternArgs::kSize)[0];
    b.U32(p + PatternArgs::kOffEnabled, 1);
    b.U32(p + PatternArgs::kOffKind, CombatPattern::kKind_Simple);
    b.F32(p + PatternArgs::kOffCooldown, 8.0f);
    const size_t role = b.List(p + PatternArgs::kOffRoles, 1, 24)[0];
    b.U32(role + 12, kPatternClass);
    const size_t req = b.List(role + 20, 1, PatternParticipantRequirementArgs::kSize)[0];
    b.U32(req + PatternParticipantRequirementArgs::kOffKind, 1);
    const size_t ev = b.List(p + PatternArgs::kOffEvents, 1, TimeEventArgs::kSize)[0];
    b.U32(ev + TimeEventArgs::kOffKind, 4);
    b.F32(ev + TimeEventArgs::kOffTime, kEventTime);
    // Only once all three copies fight: at least 3 enemies of the class in combat.
    const size_t cc = b.List(p + PatternArgs::kOffClassConditions, 1, 32)[0];
    b.U32(cc + 20, 3);
    b.U32(cc + 28, kPatternClass);
    return b.Bytes();
}

}  // namespace

void AddEnemyPatternYard(tools::ColMapData& map) {
    const arena::Area& a = PatternArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemyPatternGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddEnemyPatternObjects(std::vector<tools::PakGameObj>& objects) {
    const arena::Area& a = PatternArea();
    objects.push_back(arena::CrossZone("PatternOuter", a, 2.0f, 24.0f, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone("PatternInner", a, 3.0f, 23.0f, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone("PatternPatrol", a, 8.0f, 24.0f, 0.0f, kZoneHeight));
    // The template (never active itself), of the class only this yard's pattern takes.
    tools::PakGameObj templ = enemysentry::EnemyObject(kTemplate, a, "DemoEnemy", kTemplateZ, 0xFFFFFFFFu);
    templ.position[0] = a.maxX - 2.0f;
    templ.flags = 0;
    std::vector<uint8_t>& blob = templ.logic.paramBlock.blob;
    if (blob.size() >= 20) std::memcpy(blob.data() + 16, &kPatternClass, 4);
    objects.push_back(templ);
    struct Point {
        const char* name;
        float east;
    };
    for (const Point& s : {Point{"PatternWest", -kSpawnEast}, Point{"PatternMiddle", 0.0f}, Point{"PatternEast", kSpawnEast}}) {
        tools::ParamBlockBuilder block(DemoSpawnPoint::kOffZoneCRCs + 12);
        block.U32(DemoSpawnPoint::kOffTemplateCRC, tools::PakCrc(kTemplate));
        block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
        block.U32(DemoSpawnPoint::kOffZoneCRCs, tools::PakCrc("PatternInner"));
        block.U32(DemoSpawnPoint::kOffZoneCRCs + 4, tools::PakCrc("PatternOuter"));
        block.U32(DemoSpawnPoint::kOffZoneCRCs + 8, tools::PakCrc("PatternPatrol"));
        tools::PakGameObj spawn = arena::AreaLogic(s.name, a, "DemoSpawnPoint", block.Bytes(), kSpawnZ, s.east);
        enemysentry::FaceStart(spawn);
        objects.push_back(spawn);
    }
    objects.push_back(arena::AreaLogic("PatternLoader", a, "PatternLoader", LoaderBlock(), 1.0f, -6.0f));
}

}  // namespace enemypattern
