// The enemy zoo's yards: one yard a kind of human enemy (area ZooGunner: the riflemen), each a
// flat floor with its attack zones (outer -4..34 m, inner -3..33 m, patrol 8..34 m ahead, across
// the yard), the kind's templates (EnemyHuman of the kind's classes, in the kind's look, with
// the kind's gun), one spawn point per template 14 m ahead facing the start, and a pattern loader
// that orders each enemy in combat through the kind's attacks in turn (the riflemen: the Gunner
// its aimed burst and its air attack from 12 s on, the jump-pack Gunner its air attack). The gun (EnemyRangedWeapon:
// a shot every 0.25 s, a pool for 1.0 s) fires tracers (SimpleProjectile, a thin yellow box at
// 40 m/s). The rocket troopers (area ZooRanger): a Ranger whose launcher fires a homing rocket
// (SoldierSIEGERocket at 12 m/s, the template the Ranger's rocket pool names); its orders: the
// leap to a slot 5..8 m from the hero (3), then the rocket (7). Distances from the area's start
// (x east, z ahead). The stun trooper (area ZooStunner): a Stunner with a rifle: its rolling move
// (3), its charge, dash and stun (7) and its shot (8). The club bearer (area ZooBasher): a
// Basher in red with a club (EnemyMeleeWeapon), 18 m ahead: its jump to the hero (3), its leap and
// dive (7) and its club swing (8), then 7 and 8 again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemyKindAnims.h"

namespace zoo {

constexpr float kSpawnAhead = 14.0f;
constexpr float kShotInterval = 0.25f, kPoolTime = 1.0f, kTracerSpeed = 40.0f;
constexpr uint32_t kMaxHealth = 60;
// The zombie yard's cart: a wooden box.
constexpr const char* kCartMesh = "ZooCartMesh";

// One enemy of a yard: its template's name, its class, where its spawn point stands and its own
// combat orders (none: the yard's).
struct ZooEnemy {
    const char* name;
    uint32_t enemyClass;
    float east;
    std::vector<uint32_t> orders = {};
    float start = 0.0f;  // the seconds its first order waits once its pattern has started
    float ahead = kSpawnAhead;  // how far ahead of the start its spawn point stands
};
// A yard: its area, the kind's look, its enemies, the combat orders each is given in turn and
// the gun template its enemies hold (null: none).
struct ZooYard {
    const char* area;
    const char* look;
    std::vector<ZooEnemy> enemies;
    std::vector<uint32_t> orders;
    const char* gun;  // none: nullptr
    const char* club = nullptr;  // the melee weapon template its enemies hold, if any
    const char* logic = "EnemyHuman";  // the enemies' logic class
    const char* spawnTarget = nullptr;  // the object its spawn points send the enemies against (nullptr: the hero)
    // Words of the templates' parameter blocks past the enemy's common ones: {offset, value}.
    std::vector<std::pair<uint32_t, uint32_t>> words = {};
    // The gun's shot sounds (sound names) of the enemies' body data, one drawn per gun; none: no
    // body data.
    std::vector<const char*> shotSounds = {};
};
const std::vector<ZooYard>& Yards();

// A human enemy template (`logic`, EnemyHuman by default, of `enemyClass`, never active itself)
// in the kind's look `look` ("<look>Skeleton", "<look>Mesh"), with the kinds' animation cues, the
// human's body capsule and hand sphere, `ahead` m from the area's start; `words` {offset, value}
// are set in its block past the enemy's common ones.
tools::PakGameObj HumanTemplate(const std::string& name, const arena::Area& a, uint32_t enemyClass, const std::string& look,
                                float ahead, uint32_t extraData, const char* logic = "EnemyHuman",
                                const std::vector<std::pair<uint32_t, uint32_t>>& words = {});
// One yard's floor, its enemies' extra data block and its objects (zones, templates, spawn
// points, pattern loader), for yards listed elsewhere.
void AddYardFloor(tools::ColMapData& map, const ZooYard& y);
void AddYardBlock(std::vector<tools::PakParamEntry>& entries, const ZooYard& y);
void AddYardObjects(std::vector<tools::PakGameObj>& objects, const ZooYard& y);
// The pattern loader's block: one simple pattern per enemy class of the yard (its role takes
// that class's enemy in combat), the enemy's or the yard's orders as its events, cooldown 3 s;
// `onDemand` waits for the yard's entry trigger to register them, otherwise they register with
// the level.
std::vector<uint8_t> LoaderBlock(const ZooYard& y, bool onDemand = true);
// An enemy template of a yard (inactive, 32 m ahead).
tools::PakGameObj EnemyTemplate(const ZooYard& y, const ZooEnemy& e);

void AddZooYards(tools::ColMapData& map);
void AddZooBlocks(std::vector<tools::PakParamEntry>& entries);
void AddZooObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The kinds' looks, their animations and the guns' and tracers' meshes; their streamed parts
// through WriteZooModelsStreamed.
struct ZooPatches {
    enemykinds::EnemyKindPatches kinds;
    arena::MeshPatches meshes;
};
ZooPatches WriteZooModels(tools::PakWriter& w, const std::vector<enemykinds::KindLook>& extraLooks = {});
void WriteZooModelsStreamed(tools::PakWriter& w, const ZooPatches& patches);

}  // namespace zoo
