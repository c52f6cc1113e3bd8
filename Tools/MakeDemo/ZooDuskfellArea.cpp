// The enemy zoo's Duskfell yards.
#include "Tools/MakeDemo/ZooDuskfellArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseEnemies/HUD/MissileHUD3150.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Duskfell.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"
#include "Tools/MakeDemo/TurretsArea.h"

namespace zooduskfell {

namespace {

// Builds two enemy yards from one table and, separately, the windows and object of a missile
// warning marker. The table is walked once each for the floors, the extra parameter blocks and the
// objects, so a row takes part in every step. The blocks are filled field by field here, not by
// the zoo's shared block helper, because they also carry the berserk values. The dart template is
// placed once, outside the walk, under a fixed CRC.
constexpr float kTemplateUp = -5.0f, kTemplateAhead = 32.0f;
constexpr float kDartSpeed = 18.0f;
// The first and last are shares of full health and the middle one a multiplier: with 200 health
// she goes berserk at 60 and is restored to 100, and a blow of 20 deals 30.
constexpr float kBerserkRatio = 0.3f, kBerserkDamage = 1.5f, kBerserkRestore = 0.5f;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The extra data's ranged weapon word (none: the Duskfell shoots from her hand).
constexpr uint32_t kOffExtraRanged = 52;

}  // namespace

// The table is built on the first call and handed out by reference, so callers see the same rows
// in the same order. A row's second name must match an entry in Looks().
const std::vector<zoo::ZooYard>& Yards() {
    static const std::vector<zoo::ZooYard> yards = {
        // The Duskfell on the way: her leap and volley (7), her combo (8), her dash kick (9), in turn.
        {"ZooDuskfell", "ZooDuskfellKind", {{"ZooDuskfellA", 39, 0.0f}}, {7, 8, 9}, nullptr, nullptr, "Enemy_Duskfell"},
        // Her sister on the way: the laser grab (10), the grab from behind (9), in turn.
        {"ZooGrabber", "ZooGrabberKind", {{"ZooGrabberA", 21, 0.0f}}, {10, 9}, nullptr, nullptr, "Enemy_Duskfell"},
    };
    return yards;
}

// Colours run red, green, blue, alpha from the top byte: 0xE030C8FF is 224, 48, 200 and opaque.
std::vector<enemykinds::KindLook> Looks() { return {{"ZooDuskfellKind", 0xE030C8FFu}, {"ZooGrabberKind", 0x7030D0FFu}}; }

void AddYards(tools::ColMapData& map) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardFloor(map, y);
}

void AddBlocks(std::vector<tools::PakParamEntry>& entries) {
    // The zoo's extra data with the berserk tuning after it.
    for (const zoo::ZooYard& y : Yards()) {
        // The block ends four bytes past the teleport hurt offset; a field beyond that needs a
        // larger size here.
        tools::ParamBlockBuilder extra(Enemy_Duskfell::kOffExtraTeleportHurt + 4);
        extra.U32(BaseEnemy::kOffExtraMaxHealth, zoo::kMaxHealth);
        extra.U32(BaseEnemy::kOffExtraWantedRow, BaseEnemy::kNoWantedRow);
        extra.U32(kOffExtraRanged, kNone);
        extra.F32(Enemy_Duskfell::kOffExtraBerserkRatio, kBerserkRatio);
        extra.F32(Enemy_Duskfell::kOffExtraBerserkDamage, kBerserkDamage);
        extra.F32(Enemy_Duskfell::kOffExtraBerserkRestore, kBerserkRestore);
        const std::string name = std::string(y.area) + "Extra";
        entries.push_back(arena::BlockEntry(name.c_str(), tools::PakCrc(name), extra.Bytes()));
    }
}

void AddObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("Enemy_Duskfell"));
    const arena::Area& a = arena::RequireArea("ZooDuskfell");
    // Her darts: the projectile template her pool names.
    tools::PakGameObj dart = arena::PlacedModel(a, "ZooDuskfellDart", scenedemo::kTurretBulletMesh, -6.0f, kTemplateUp, kTemplateAhead);
    dart.flags = 0;
    dart = arena::WithLogic(dart, "SimpleProjectile", turrets::BulletBlock("BulletTrail", kDartSpeed));
    // Replaces the CRC with the fixed one her pool looks for, and must come before the push, which
    // stores a copy.
    dart.crc = Enemy_Duskfell::kProjectileCRC;
    objects.push_back(dart);
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardObjects(objects, y);
}

void AddMissileHudData(huddemo::GameHudData& hud) {
    using M = MissileHUD3150;
    constexpr float kMarker = 24.0f;
    std::vector<huddemo::PlainWindow> windows;
    windows.push_back(huddemo::UpperWindow("MissileHUD", M::kWindowBase, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0, 960, false));
    // Sizes are fractions of the parent, and the base fills the screen, so 24 pixels are divided
    // by the screen's size; the ring's 1.0 then means the whole marker.
    windows.push_back(huddemo::UpperWindow("MissileMarker", M::kWindowMarker, M::kWindowBase, 0.5f, 0.5f, kMarker / M::kScreenWidth,
                                           kMarker / M::kScreenHeight, 0, 1));
    windows.push_back(huddemo::UpperWindow("MissileMarkerRing", M::kWindowAnimated, M::kWindowMarker, 0.0f, 0.0f, 1.0f, 1.0f,
                                           0xFF2020FFu, 2));
    hud.AddPlainWindows(windows);
}

void AddMissileHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("MissileHUD3150"));
    tools::PakGameObj o;
    o.name = "MissileHUD";
    o.hasLogic = true;
    o.logic.className = "MissileHUD3150";
    objects.push_back(o);
}

}  // namespace zooduskfell
