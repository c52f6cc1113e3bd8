// The enemy zoo's yards.
#include "Tools/MakeDemo/ZooArea.h"

#include <cstring>
#include <string>
#include <utility>

#include "GameAssets/GameLogic/BaseEnemies/Control/CombatPattern.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyRangedWeapon.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/MinesArea.h"
#include "Tools/MakeDemo/SceneDemo.h"
#include "Tools/MakeDemo/TurretsArea.h"

namespace zoo {

namespace {

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kZoneHeight = 4.0f;
// The extra data's ranged weapon template word.
constexpr uint32_t kOffExtraRanged = 52;
// Templates lie under the yard's far end; copies are placed where they are used.
constexpr float kTemplateUp = -5.0f, kTemplateAhead = 32.0f;
constexpr const char* kRifle = "ZooRifle";
constexpr const char* kLauncher = "ZooLauncher";
constexpr const char* kRocket = "ZooRocket";
constexpr const char* kLauncherMesh = "ZooLauncherMesh";
constexpr float kRocketSpeed = 12.0f, kLauncherInterval = 1.0f;
constexpr const char* kTracer = "ZooTracer";
constexpr const char* kRifleMesh = "ZooRifleMesh";
constexpr const char* kTracerMesh = "ZooTracerMesh";
constexpr const char* kRifleSkeleton = "ZooRifleSkeleton";
// One bone for the props that are drawn whole (the club, the marker): a mesh is drawn only on a
// skeleton.
constexpr const char* kPropSkeleton = "ZooPropSkeleton";
constexpr uint32_t kHierarchyLib = 5;
// The muzzle's distance ahead of the grip (the gun hand's bone).
constexpr float kMuzzleAhead = 0.65f;
constexpr float kPatternCooldown = 3.0f;
// Sound cues as resources.
constexpr uint32_t kSoundCueType = 12;
// The body data's two foot bones.
constexpr uint32_t kOffBodyFeet = 12;
// The extra data's melee weapon template word.
constexpr uint32_t kOffExtraMelee = 48;
constexpr const char* kClub = "ZooClub";
constexpr const char* kClubMesh = "ZooClubMesh";
constexpr const char* kClubPrim = "ZooClubPrim";
constexpr float kBasherAhead = 18.0f, kBasherFirstOrder = 2.5f;
// The leap's ground marker, a flat red plate copied under the hovering Basher.
constexpr const char* kMarker = "BasherMarker";
constexpr const char* kMarkerMesh = "ZooMarkerMesh";

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }
std::string Named(const ZooYard& y, const char* what) { return std::string(y.area) + what; }

// A combat order as a pattern event: 7 and beyond act at once (sub-type order - 7), 3 moves to
// the free slot of band 2 (5..8 m) nearest the line from the hero; the first runs when the
// pattern starts, each later one once the enemy has finished the one before.
void OrderEvent(tools::ParamBlockBuilder& b, size_t ev, uint32_t order, bool first, float start) {
    using ParamDescBlocks::TimeEventArgs;
    b.U32(ev + TimeEventArgs::kOffRole, 0);
    if (order >= 7) {
        b.U32(ev + TimeEventArgs::kOffKind, 4);
        b.U32(ev + TimeEventArgs::kOffSubType, order - 7);
    } else {
        b.U32(ev + TimeEventArgs::kOffKind, 2);
        b.U32(ev + TimeEventArgs::kOffMoveMode, 1);
        b.U32(ev + TimeEventArgs::kOffBand, 2);
        b.U32(ev + TimeEventArgs::kOffMoveStyle, 2);
    }
    b.U32(ev + TimeEventArgs::kOffWait, first ? 0 : 1);
    b.F32(ev + TimeEventArgs::kOffTime, first ? start : 0.1f);
}

}  // namespace

// The loader's block: one simple pattern per enemy class of the yard (its role takes that
// class's enemy in combat), the yard's orders as its events, cooldown 3 s; registered on demand
// (when the hero comes into the yard) unless `onDemand` is false.
std::vector<uint8_t> LoaderBlock(const ZooYard& y, bool onDemand) {
    using ParamDescBlocks::PatternArgs;
    using ParamDescBlocks::PatternParticipantRequirementArgs;
    using ParamDescBlocks::TimeEventArgs;
    tools::ParamBlockBuilder b(20);
    b.U32(16, onDemand ? 1 : 0);  // registered on demand
    const std::vector<size_t> patterns = b.List(12, uint32_t(y.enemies.size()), PatternArgs::kSize);
    for (size_t i = 0; i < patterns.size(); ++i) {
        const size_t p = patterns[i];
        b.U32(p + PatternArgs::kOffEnabled, 1);
        b.U32(p + PatternArgs::kOffKind, CombatPattern::kKind_Simple);
        b.F32(p + PatternArgs::kOffCooldown, kPatternCooldown);
        const size_t role = b.List(p + PatternArgs::kOffRoles, 1, 24)[0];
        b.U32(role + 12, y.enemies[i].enemyClass);
        const size_t req = b.List(role + 20, 1, PatternParticipantRequirementArgs::kSize)[0];
        b.U32(req + PatternParticipantRequirementArgs::kOffKind, 1);
        const std::vector<uint32_t>& orders = y.enemies[i].orders.empty() ? y.orders : y.enemies[i].orders;
        const std::vector<size_t> events = b.List(p + PatternArgs::kOffEvents, uint32_t(orders.size()), TimeEventArgs::kSize);
        for (size_t e = 0; e < events.size(); ++e) OrderEvent(b, events[e], orders[e], e == 0, e == 0 ? y.enemies[i].start : 0.0f);
        const size_t cc = b.List(p + PatternArgs::kOffClassConditions, 1, 32)[0];
        b.U32(cc + 20, 1);
        b.U32(cc + 28, y.enemies[i].enemyClass);
    }
    return b.Bytes();
}

namespace {

// A gun's record: a shot every `interval` s from the muzzle bone, a pool for 1.0 s of shooting,
// its bullet, the turrets' muzzle flash and impact cue; every other word none.
std::vector<uint8_t> GunBlock(float interval, uint32_t bullet) {
    using R = EnemyRangedParams;
    tools::ParamBlockBuilder b(R::kOffImpactCue + 4);
    for (uint32_t off = 12; off <= R::kOffImpactCue; off += 4) b.U32(off, kNone);
    b.F32(R::kOffInterval, interval);
    b.F32(R::kOffPoolTime, kPoolTime);
    b.U32(R::kOffShootBone, EnemyRangedWeapon::kDefaultShootBoneCRC);
    b.U32(R::kOffBulletType, bullet);
    b.U32(R::kOffMuzzleFX, Crc("MuzzleFlash"));
    for (uint32_t k = 0; k < 3; ++k) b.F32(R::kOffMuzzleOffset + 4 * k, 0.0f);
    b.U32(R::kOffImpactCue, Crc("TurretImpactCue"));
    return b.Bytes();
}

// An enemy template of the yard: the human enemy of its class in the kind's look, placed east of
// the yard's start under its far end.
tools::PakGameObj Template(const ZooYard& y, const ZooEnemy& e) {
    const arena::Area& a = arena::RequireArea(y.area);
    std::vector<std::pair<uint32_t, uint32_t>> words = y.words;
    if (!y.shotSounds.empty()) words.push_back({BaseEnemy::kOffBodyData, Crc(Named(y, "Body"))});
    tools::PakGameObj o = HumanTemplate(e.name, a, e.enemyClass, y.look, kTemplateAhead, Crc(Named(y, "Extra")), y.logic, words);
    // The shot sounds' samples are loaded with the enemies that fire them.
    for (const char* sound : y.shotSounds) o.refResources.push_back({kSoundCueType, Crc(sound)});
    o.position[0] = a.startX + e.east;
    return o;
}

tools::PakGameObj TemplateModel(const arena::Area& a, const char* name, const char* mesh, float east) {
    tools::PakGameObj o = arena::PlacedModel(a, name, mesh, east, kTemplateUp, kTemplateAhead);
    o.flags = 0;
    return o;
}

}  // namespace

tools::PakGameObj HumanTemplate(const std::string& name, const arena::Area& a, uint32_t enemyClass, const std::string& look,
                                float ahead, uint32_t extraData, const char* logic,
                                const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    tools::PakGameObj o = enemysentry::EnemyObject(name, a, logic, ahead, extraData);
    o.flags = 0;
    std::vector<uint8_t>& blob = o.logic.paramBlock.blob;
    if (blob.size() >= 20) std::memcpy(blob.data() + 16, &enemyClass, 4);
    for (const auto& [at, word] : words) {
        if (blob.size() < at + 4) blob.resize(at + 4, 0);
        std::memcpy(blob.data() + at, &word, 4);
    }
    const uint32_t size = uint32_t(blob.size());
    if (size >= 4) std::memcpy(blob.data(), &size, 4);
    for (auto& [at, word] : o.recordWords) {
        if (at == 80) word = Crc(look + "Skeleton");
        if (at == 84) word = Crc(look + "Mesh");
    }
    for (auto& [kind, crc] : o.refResources) {
        if (kind == 3) crc = Crc(look + "Mesh");
    }
    for (const tools::PakResource& cue : enemykinds::EnemyKindCues()) o.refResources.push_back({23, cue.crc});
    o.physic = {};
    o.physic.physicDistance = 50.0f;
    o.physic.hasVolumes = true;
    o.physic.volumeCount = 2;
    o.physic.volumeEntries = 2;
    tools::ColVolume capsule;
    capsule.type = 1;
    capsule.a = 0.3f;
    capsule.b = 0.6f;
    capsule.local[13] = 0.9f;
    capsule.crc = true;
    capsule.crcValue = EnemyHuman::kBodyPrimCRC;
    tools::AppendColVolume(o.physic.volumeData, capsule);
    tools::ColVolume hand;
    hand.type = 0;
    hand.a = 0.25f;
    hand.local[12] = -0.3f;
    hand.local[13] = 1.1f;
    hand.local[14] = 0.4f;
    hand.objFlags = 0;
    hand.envFlags = 0;
    hand.mass = false;
    hand.crc = true;
    hand.crcValue = EnemyHuman::kAttackPrimCRC;
    tools::AppendColVolume(o.physic.volumeData, hand);
    o.physic.volumeTable = {{capsule.crcValue, 0}, {hand.crcValue, 1}};
    if (o.physic.volumeTable[0].first > o.physic.volumeTable[1].first) std::swap(o.physic.volumeTable[0], o.physic.volumeTable[1]);
    return o;
}

namespace {

// The club: a melee weapon held in the right hand, its head a sphere primitive that strikes
// while the swing has its hit collisions on; no effects of its own, a thud as its first blow lands.
tools::PakGameObj Club(const arena::Area& a) {
    tools::PakGameObj club = TemplateModel(a, kClub, kClubMesh, -10.0f);
    club.recordWords = {{80, Crc(kPropSkeleton)}, {84, Crc(kClubMesh)}};
    // A copy hung on the holder's hand keeps its template's placement as its place on the bone:
    // the template stands at the origin, the club pointing ahead.
    club.position[0] = club.position[1] = club.position[2] = 0.0f;
    tools::ParamBlockBuilder b(44);
    for (uint32_t off = 12; off < 44; off += 4) b.U32(off, kNone);
    b.U32(16, 0);
    b.U32(20, Crc(kClubPrim));
    b.U32(24, 0);
    b.U32(36, Crc("DemoThud"));  // its one-shot cue: heard as its first blow lands
    club.hasPhysic = true;
    club.physic = {};
    club.physic.physicDistance = 50.0f;
    club.physic.hasVolumes = true;
    club.physic.volumeCount = 1;
    club.physic.volumeEntries = 1;
    tools::ColVolume head;
    head.type = 0;
    head.a = 0.35f;
    head.local[14] = 0.9f;
    head.objFlags = 0;
    head.envFlags = 0;
    head.mass = false;
    head.crc = true;
    head.crcValue = Crc(kClubPrim);
    tools::AppendColVolume(club.physic.volumeData, head);
    club.physic.volumeTable = {{head.crcValue, 0}};
    return arena::WithLogic(club, "EnemyMeleeWeapon", b.Bytes());
}

}  // namespace

const std::vector<ZooYard>& Yards() {
    static const std::vector<ZooYard> yards = {
        // A rifleman and one with a jump pack (class 31: it flies on about half its air attacks,
        // by the level's random draws; otherwise it fires from the ground), 3 m either side of
        // the way. The rifleman begins 12 s into the fight with the aimed burst (8), then the air
        // attack (10), in turn; the jump pack's Gunner only the air attack.
        // Their rifles fire with the shot sound of their body data.
        {"ZooGunner", "EnemyGunner", {{"ZooGunnerRifle", 4, -3.0f, {8, 10}, 12.0f}, {"ZooGunnerJumper", 31, 3.0f, {10}}}, {8, 10}, kRifle,
         nullptr, "EnemyHuman", nullptr, {}, {"DemoShot"}},
        // A Ranger on the way: the leap to its slot (3), then the rocket (7), in turn.
        {"ZooRanger", "EnemyRanger", {{"ZooRangerA", 3, 0.0f}}, {3, 7}, kLauncher},
        // A Stunner on the way: its rolling move (3), the charge and dash into the stun (7), the
        // ranged shot (8), in turn.
        {"ZooStunner", "EnemyStunner", {{"ZooStunnerA", 28, 0.0f}}, {3, 7, 8}, kRifle},
        // A Basher 18 m ahead on the way: the jump to the hero (3), the leap and dive (7), the
        // club swing (8), then the leap and the swing again. Its first order waits until the
        // hero has walked in and stands.
        {"ZooBasher", "EnemyBasher", {{"ZooBasherA", 2, 0.0f, {}, kBasherFirstOrder, kBasherAhead}}, {3, 7, 8, 7, 8}, nullptr, kClub},
    };
    return yards;
}

tools::PakGameObj EnemyTemplate(const ZooYard& y, const ZooEnemy& e) { return Template(y, e); }

void AddYardFloor(tools::ColMapData& map, const ZooYard& y) {
    const arena::Area& a = arena::RequireArea(y.area);
    const uint32_t ground = arena::YardMaterial(map, Named(y, "Ground"), kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddYardBlock(std::vector<tools::PakParamEntry>& entries, const ZooYard& y) {
    tools::ParamBlockBuilder extra(BaseEnemy::kOffExtraGeometry + 4);
    extra.U32(BaseEnemy::kOffExtraMaxHealth, kMaxHealth);
    extra.U32(BaseEnemy::kOffExtraWantedRow, BaseEnemy::kNoWantedRow);
    extra.U32(kOffExtraRanged, y.gun != nullptr ? Crc(y.gun) : kNone);
    if (y.club != nullptr) extra.U32(kOffExtraMelee, Crc(y.club));
    const std::string name = Named(y, "Extra");
    entries.push_back(arena::BlockEntry(name.c_str(), Crc(name), extra.Bytes()));
    if (y.shotSounds.empty()) return;
    // The body data: no feet, no bones, the shot sounds' array.
    tools::ParamBlockBuilder body(BaseEnemy::kOffBodyBones + 4);
    body.U32(kOffBodyFeet, kNone);
    body.U32(kOffBodyFeet + 4, kNone);
    std::vector<uint32_t> sounds;
    for (const char* sound : y.shotSounds) sounds.push_back(Crc(sound));
    body.SelfOffset(BaseEnemy::kOffBodyShotSounds, body.Record(sounds));
    body.U16(BaseEnemy::kOffBodyShotSounds + 2, uint16_t(sounds.size()));
    const std::string bodyName = Named(y, "Body");
    entries.push_back(arena::BlockEntry(bodyName.c_str(), Crc(bodyName), body.Bytes()));
}

void AddZooYards(tools::ColMapData& map) {
    for (const ZooYard& y : Yards()) AddYardFloor(map, y);
}

void AddZooBlocks(std::vector<tools::PakParamEntry>& entries) {
    for (const ZooYard& y : Yards()) AddYardBlock(entries, y);
}

void AddZooObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"EnemyHuman", "EnemyRangedWeapon", "EnemyMeleeWeapon"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& first = arena::RequireArea(Yards()[0].area);
    struct Gun {
        const char* name;
        const char* mesh;
        float interval;
        uint32_t bullet;
    };
    for (const Gun& g : {Gun{kRifle, kRifleMesh, kShotInterval, Crc(kTracer)},
                         Gun{kLauncher, kLauncherMesh, kLauncherInterval, EnemyHuman::kRangerRocketCRC}}) {
        tools::PakGameObj gun = TemplateModel(first, g.name, g.mesh, -4.0f);
        gun.recordWords = {{80, Crc(kRifleSkeleton)}, {84, Crc(g.mesh)}, {88, 1}};
        // A copy hung on the gun hand keeps its template's placement as its place on the bone:
        // the template stands at the origin.
        gun.position[0] = gun.position[1] = gun.position[2] = 0.0f;
        objects.push_back(arena::WithLogic(gun, "EnemyRangedWeapon", GunBlock(g.interval, g.bullet)));
    }
    // The Ranger's rocket, found by the name its rocket pool gives; it shows the missile marker.
    tools::PakGameObj rocket = arena::WithLogic(TemplateModel(first, kRocket, scenedemo::kRocketMesh, -8.0f), "SoldierSIEGERocket",
                                                mines::RocketBlock(kRocketSpeed, true));
    rocket.crc = EnemyHuman::kRangerRocketCRC;
    objects.push_back(rocket);
    objects.push_back(arena::WithLogic(TemplateModel(first, kTracer, kTracerMesh, -6.0f), "SimpleProjectile",
                                       turrets::BulletBlock("BulletTrail", kTracerSpeed)));
    objects.push_back(Club(first));
    tools::PakGameObj marker = TemplateModel(first, kMarker, kMarkerMesh, -12.0f);
    marker.recordWords = {{80, Crc(kPropSkeleton)}, {84, Crc(kMarkerMesh)}};
    objects.push_back(marker);
    for (const ZooYard& y : Yards()) AddYardObjects(objects, y);
}

void AddYardObjects(std::vector<tools::PakGameObj>& objects, const ZooYard& y) {
    const arena::Area& a = arena::RequireArea(y.area);
    const std::string outer = Named(y, "Outer"), inner = Named(y, "Inner"), patrol = Named(y, "Patrol");
    objects.push_back(arena::CrossZone(outer, a, -4.0f, 34.0f, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone(inner, a, -3.0f, 33.0f, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone(patrol, a, 8.0f, 34.0f, 0.0f, kZoneHeight));
    for (const ZooEnemy& e : y.enemies) {
        objects.push_back(Template(y, e));
        tools::ParamBlockBuilder block(DemoSpawnPoint::kOffSpawnTarget + 4);
        block.U32(DemoSpawnPoint::kOffTemplateCRC, Crc(e.name));
        block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
        block.U32(DemoSpawnPoint::kOffZoneCRCs, Crc(inner));
        block.U32(DemoSpawnPoint::kOffZoneCRCs + 4, Crc(outer));
        block.U32(DemoSpawnPoint::kOffZoneCRCs + 8, Crc(patrol));
        block.U32(DemoSpawnPoint::kOffSpawnRecord, 1);
        block.U32(DemoSpawnPoint::kOffSpawnTarget, y.spawnTarget != nullptr ? Crc(y.spawnTarget) : kNone);
        tools::PakGameObj spawn =
            arena::AreaLogic(std::string(e.name) + "Spawn", a, "DemoSpawnPoint", block.Bytes(), e.ahead, e.east);
        enemysentry::FaceStart(spawn);
        objects.push_back(spawn);
    }
    // The yard's patterns are registered once the hero comes into the yard: patterns are chosen
    // by class across the level, and other yards' enemies of the same classes keep their own.
    objects.push_back(arena::AreaLogic(Named(y, "Patterns"), a, "PatternLoader", LoaderBlock(y), 1.0f, -6.0f));
    objects.push_back(arena::Centred(arena::CrossZone(Named(y, "Entry"), a, -4.0f, 34.0f, 0.0f, kZoneHeight)));
    objects.push_back(arena::HeroZoneTrigger(Named(y, "EntryTrigger"), objects.back(),
                                             {{Crc(Named(y, "Patterns")), kAction_RegisterLoaderPatterns, {}}}, {}, true));
}

ZooPatches WriteZooModels(tools::PakWriter& w, const std::vector<enemykinds::KindLook>& extraLooks) {
    ZooPatches p;
    std::vector<enemykinds::KindLook> looks = {{"EnemyGunner", 0x2850C8FFu}, {"EnemyRanger", 0x30A040FFu}, {"EnemyStunner", 0xD8C030FFu}, {"EnemyBasher", 0xC83028FFu}, {"EnemyAndroid", 0xF0F0F0FFu}, {"EnemyCrasher", 0xC8CCD0FFu}, {"EnemyZombie", 0x8CB050FFu}, {"EnemyGhost", 0x40E0F0FFu}};
    for (const enemykinds::KindLook& look : extraLooks) looks.push_back(look);
    p.kinds = enemykinds::WriteEnemyKinds(w, looks);
    // The rifle's bones: its grip and the muzzle the shots leave from.
    tools::ModelHierarchy h;
    tools::ModelBone grip, muzzle;
    grip.name = "ZooRifleGrip";
    muzzle.nameCRC = EnemyRangedWeapon::kDefaultShootBoneCRC;
    muzzle.parent = 0;
    muzzle.local = tools::ModelMatrix::Translation(0.0f, 0.0f, kMuzzleAhead);
    h.bones = {grip, muzzle};
    tools::PakResource skeleton;
    skeleton.name = kRifleSkeleton;
    skeleton.body = tools::HierarchyBody(h);
    tools::ModelHierarchy one;
    tools::ModelBone root;
    root.name = "ZooPropRoot";
    one.bones = {root};
    tools::PakResource prop;
    prop.name = kPropSkeleton;
    prop.body = tools::HierarchyBody(one);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton, prop});
    // The rifle from the grip to the muzzle; the tracer a thin streak along its flight.
    const float rifleLo[3] = {-0.05f, -0.06f, -0.15f}, rifleHi[3] = {0.05f, 0.06f, kMuzzleAhead};
    const float launcherLo[3] = {-0.1f, -0.1f, -0.3f}, launcherHi[3] = {0.1f, 0.1f, kMuzzleAhead};
    const float clubLo[3] = {-0.08f, -0.08f, -0.1f}, clubHi[3] = {0.08f, 0.08f, 1.15f};
    const float markerLo[3] = {-0.6f, 0.0f, -0.6f}, markerHi[3] = {0.6f, 0.04f, 0.6f};
    const float tracerLo[3] = {-0.06f, -0.06f, -0.6f}, tracerHi[3] = {0.06f, 0.06f, 0.6f};
    const float cartLo[3] = {-0.7f, 0.0f, -1.1f}, cartHi[3] = {0.7f, 1.1f, 1.1f};
    arena::WriteMeshes(w,
                       {{kRifleMesh, arena::BoxGeometry("ZooRifleColour", 0xA0A0B0FFu, rifleLo, rifleHi)},
                        {kTracerMesh, arena::BoxGeometry("ZooTracerColour", 0xFFE020FFu, tracerLo, tracerHi)},
                        {kLauncherMesh, arena::BoxGeometry("ZooLauncherColour", 0x707868FFu, launcherLo, launcherHi)},
                        {kClubMesh, arena::BoxGeometry("ZooClubColour", 0x6A4020FFu, clubLo, clubHi)},
                        {kMarkerMesh, arena::BoxGeometry("ZooMarkerColour", 0xE02020FFu, markerLo, markerHi)},
                        {kCartMesh, arena::BoxGeometry("ZooCartColour", 0x8A5A2CFFu, cartLo, cartHi)}},
                       p.meshes);
    return p;
}

void WriteZooModelsStreamed(tools::PakWriter& w, const ZooPatches& patches) {
    enemykinds::WriteEnemyKindsStreamed(w, patches.kinds);
    arena::WriteMeshesStreamed(w, patches.meshes);
}

}  // namespace zoo
