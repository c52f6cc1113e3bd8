// The mine yard.
#include "Tools/MakeDemo/MinesArea.h"

#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/HomingMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SoldierQUELMRocket/SoldierQUELMRocket.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Cannon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"
#include "Tools/MakeDemo/SentriesArea.h"

namespace mines {

namespace {

// Builds the collision, parameter blocks and objects of a yard with two static mines, a homing
// mine and a rocket stand. The pieces find one another by name CRC: an object's logic block names
// a shared block from AddMinesBlocks, and those blocks name effects and objects pushed by
// AddMinesArea. A level therefore needs the output of both, and a renamed string must change on
// each side. The local builders return raw bytes or single objects, which the AddMines functions
// append to the caller's lists. Positions are offsets from the start of the area that Area()
// returns.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFD7FFFFu;

const arena::Area& Area() { return arena::RequireArea("Mines"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }
// Record takes 32-bit words, so a float has to go in as its bit pattern: 1.0f becomes 0x3F800000,
// where a plain conversion would store 1. Copying the bytes with memcpy keeps within the aliasing
// rules.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

tools::PakGameObj Placed(const std::string& name, const char* mesh, float east, float up, float ahead, bool back = false) {
    return arena::PlacedModel(Area(), name, mesh, east, up, ahead, back);
}

// An effect template below the yard.
tools::PakGameObj Effect(const std::string& name, const char* mesh, float full, float east) {
    // Height and distance are fixed, so `east` alone keeps the templates apart: MineBlast takes
    // -10 and RocketTrail -8.
    return arena::EffectTemplate(Area(), name, mesh, full, east, -10.0f, 40.0f);
}

// A mine's design block: detection radius, the explosion's hit definition (type 7), web shots
// setting it off, and the homing values.
std::vector<uint8_t> DesignBlock(float detection, uint32_t damage, float radius, float duration, float maxSpeed, float accel,
                                 float delay) {
    using D = MineDesignArgs;
    tools::ParamBlockBuilder b(D::kSize);
    b.F32(D::kOffDetectionRadius, detection);
    b.U32(D::kOffWebShotExplodes, 1);
    b.U32(D::kOffDetectAI, 0);
    b.F32(D::kOffHomingMaxSpeed, maxSpeed);
    b.F32(D::kOffHomingAccelTime, accel);
    b.F32(D::kOffHomingDelay, delay);
    // The nested block: its 12-byte header, then the fields.
    const size_t hit = b.Record({0, 0, 0, 7, 1, Bits(1.0f), 0, damage, Bits(0.5f), Bits(radius), Bits(duration), 0, 0});
    // The record has the layout that AddMinesBlocks writes field by field for RocketHit: word 7,
    // at byte 28, is the damage and word 9, at byte 36, the radius. A change of layout concerns
    // both places. The record must exist before it can be linked, since Record returns the
    // position that is stored here.
    b.SelfOffset(D::kOffExplosionHit, hit);
    return b.Bytes();
}

// A mine geometry's object block (found by the geometry's name): the blast and, for the seeker,
// its hum, its homing sound and the hum's speed variable.
std::vector<uint8_t> ObjectBlock(bool homing) {
    using O = MineObjectArgs;
    tools::ParamBlockBuilder b(O::kSize, O::kTypeCRC);
    b.U32(O::kOffActivateFX, kNone);
    b.U32(O::kOffExplodeFX, Crc("MineBlast"));
    b.U32(O::kOffOpenFX, kNone);
    b.U32(O::kOffWebShotShield, kNone);
    b.U32(O::kOffUpdateFrequency, 0);
    // The hum is placed at the mine with a short range, so that a seeker idling from level start
    // is not heard in the other yards.
    b.U32(O::kOffIdleSound, homing ? Crc("DemoMineHum") : kNone);
    // A static mine gets kNone in all three sound fields, the value this yard uses for a reference
    // that points at nothing.
    b.U32(O::kOffHomingSound, homing ? Crc("DemoChime") : kNone);
    b.U32(O::kOffSoundSpeedVar, homing ? Crc("Speed") : kNone);
    return b.Bytes();
}

std::vector<uint8_t> LauncherBlock() {
    // The block ends with the highest field written below, plus its 4 bytes; a field at a higher
    // offset needs a larger size here.
    tools::ParamBlockBuilder b(CannonParams::kOffOffTargetBulletType + 4);
    b.F32(BaseCannon::kOffAttackDuration, 60.0f);
    b.F32(BaseCannon::kOffWaitDuration, 0.0f);
    // The damage of a launched rocket is set here, through the RocketHit block, and not in
    // RocketBlock. The bullet type is the CRC of the HomingRocket template object.
    b.U32(CannonParams::kOffHitDefinition, Crc("RocketHit"));
    b.U32(CannonParams::kOffBulletType, Crc("HomingRocket"));
    // With the first shot at 1 s and 3 s between shots, a 60 s attack has room for 20 of them, at
    // 1, 4, 7 and so on up to 58 s.
    b.F32(CannonParams::kOffShotInterval, 3.0f);
    b.U32(CannonParams::kOffAttackFX, kNone);
    b.U32(CannonParams::kOffOffTargetShots, 0);
    b.F32(CannonParams::kOffFirstShotDelay, 1.0f);
    b.U32(CannonParams::kOffMuzzleFX, kNone);
    b.U32(CannonParams::kOffOffTargetBulletType, kNone);
    return b.Bytes();
}

}  // namespace

// The block refers to MineBlast and RocketTrail by CRC, so a yard that uses it for its own rockets
// still depends on the two templates AddMinesArea pushes.
std::vector<uint8_t> RocketBlock(float speed, bool missileMarker) {
    using P = SoldierRocketParams;
    tools::ParamBlockBuilder b(P::kSize);
    b.U32(P::kOffFlightCue, Crc("DemoHum"));
    b.U32(P::kOffLaunchCue, Crc("DemoBeep"));
    b.F32(P::kOffTriggerTime, 0.5f);
    b.F32(P::kOffWebStrikeSpeedFactor, 0.5f);
    b.U32(P::kOffSensorPrim, kNone);
    b.U32(P::kOffBodyPrim, kNone);
    b.F32(P::kOffSpeed, speed);
    b.U32(P::kOffExplosionCue, Crc("DemoThudHeavy"));
    b.U32(P::kOffUseMissileHUD, missileMarker ? 1 : 0);
    // Three header words come first, which puts the effect's CRC at byte 12 of the record.
    b.SelfOffset(P::kOffExplosionFX, b.Record({0, 0, 0, Crc("MineBlast"), kNone}));
    b.SelfOffset(P::kOffTrailFX, b.Record({0, 0, 0, Crc("RocketTrail"), kNone}));
    return b.Bytes();
}

// The slab covers the whole area and its top is at height 0, so an `up` of 0 in Placed stands a
// mine on the ground.
void AddMinesGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "MinesGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddMinesBlocks(std::vector<tools::PakParamEntry>& entries) {
    // A 6 m detection radius around StaticMineA at 14 m spans 8 to 20 m ahead; the seeker's 8 m
    // around 30 m starts at 22 m, so the two do not overlap along the yard. The homing values are
    // zero for the static design.
    entries.push_back(arena::BlockEntry("MineDesignS", Crc("MineDesignS"), DesignBlock(6.0f, 20, 4.0f, 0.3f, 0.0f, 0.0f, 0.0f)));
    entries.push_back(arena::BlockEntry("MineDesignH", Crc("MineDesignH"), DesignBlock(8.0f, 15, 3.0f, 0.2f, 10.0f, 2.0f, 1.5f)));
    // These two are keyed by mesh name, not by a name of their own. StaticMineA and FarMine share
    // the dome mesh and therefore this one object block.
    entries.push_back(arena::BlockEntry(scenedemo::kMineDomeMesh, Crc(scenedemo::kMineDomeMesh), ObjectBlock(false)));
    entries.push_back(arena::BlockEntry(scenedemo::kSeekerMesh, Crc(scenedemo::kSeekerMesh), ObjectBlock(true)));
    // The rockets' hit: type 7, subtype 1, force 1, damage 10 at the edge of 0.5 to 3 m over
    // 0.2 s, 25 at the centre.
    tools::ParamBlockBuilder hit(12 + 40);
    hit.U32(12, 7);
    hit.U32(16, 1);
    hit.F32(20, 1.0f);
    hit.U32(24, 0);
    hit.U32(28, 10);
    hit.F32(32, 0.5f);
    hit.F32(36, 3.0f);
    hit.F32(40, 0.2f);
    hit.U32(44, 25);
    hit.U32(48, 0);
    entries.push_back(arena::BlockEntry("RocketHit", Crc("RocketHit"), hit.Bytes()));
    tools::ParamBlockBuilder stand(BaseStand::kOffIdleAnim + 4);
    // One weapon of 24 bytes. Its own fields start after 12 bytes, and the CRC at +16 ties the
    // stand to the RocketLauncher object.
    const std::vector<size_t> weapons = stand.List(BaseStand::kOffWeapons, 1, 24);
    stand.U32(weapons[0] + 12, Crc("Mount"));
    stand.U32(weapons[0] + 16, Crc("RocketLauncher"));
    stand.SelfOffset(weapons[0] + 20, stand.Record({kNone}));
    // The count sits in the two bytes right behind the offset at +20, which leaves that offset 16
    // bits.
    stand.U16(weapons[0] + 22, 1);
    stand.U32(BaseStand::kOffIdleAnim, kNone);
    entries.push_back(arena::BlockEntry("RocketStandData", Crc("RocketStandData"), stand.Bytes()));
}

void AddMinesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    // Laser, Cannon and BaseStand are also used below but are not added to `classes` by this
    // function.
    for (const char* name : {"StaticMine", "HomingMine", "SoldierSIEGERocket"}) classes.push_back(tools::LogicResource(name));
    objects.push_back(Effect("MineBlast", scenedemo::kMineBlastMesh, 0.3f, -10.0f));
    objects.push_back(Effect("RocketTrail", scenedemo::kRocketTrailMesh, 1000.0f, -8.0f));

    // Both static mines are given this same block, so a change to it alters StaticMineA and
    // FarMine together.
    tools::ParamBlockBuilder staticBlock(HomingMine::kOffMineDesign + 4);
    staticBlock.U32(HomingMine::kOffMineDesign, Crc("MineDesignS"));
    objects.push_back(arena::WithLogic(Placed("StaticMineA", scenedemo::kMineDomeMesh, 0.0f, 0.0f, kStaticAhead), "StaticMine",
                                       staticBlock.Bytes()));
    objects.push_back(
        arena::WithLogic(Placed("FarMine", scenedemo::kMineDomeMesh, 0.0f, 0.0f, kFarAhead), "StaticMine", staticBlock.Bytes()));

    // The laser template the seeker copies (the name CRC its class looks for): a detection laser
    // the seeker drives through its owner record.
    tools::PakGameObj laser = Placed("SeekerLaser", scenedemo::kSeekerBeamMesh, 6.0f, -10.0f, 40.0f);
    // The CRC replaces the one that would follow from the name, and has to be set before the push,
    // because the list holds its own copy.
    laser.crc = HomingMine::kLaserCRC;
    laser.flags = 0;
    objects.push_back(arena::WithLogic(laser, "Laser", sentries::LaserBlock(kNone)));
    tools::ParamBlockBuilder seeker(HomingMine::kOffMineDesign + 4);
    seeker.U32(HomingMine::kOffMineDesign, Crc("MineDesignH"));
    tools::PakGameObj seekerObject = Placed("Seeker", scenedemo::kSeekerMesh, kSeekerEast, kSeekerUp, kSeekerAhead);
    seekerObject.refResources.push_back({12, Crc("DemoMineHum")});  // the hum's sample loaded with the level
    objects.push_back(arena::WithLogic(seekerObject, "HomingMine", seeker.Bytes()));

    // The rocket template lies under the yard; the bullet manager's copies are launched.
    objects.push_back(arena::WithLogic(Placed("HomingRocket", scenedemo::kRocketMesh, 2.0f, -5.0f, 40.0f), "SoldierSIEGERocket",
                                       RocketBlock(6.0f, true)));
    // The launcher is kept under the ground like the rocket; RocketStandData names it, so its name
    // must stay in step with that block.
    objects.push_back(arena::WithLogic(Placed("RocketLauncher", scenedemo::kTurretBarrelMesh, 4.0f, -5.0f, 40.0f), "Cannon",
                                       LauncherBlock()));
    tools::ParamBlockBuilder stand(BaseStand::kOffStartActive + 4);
    stand.U32(BaseStand::kOffStandData, Crc("RocketStandData"));
    // The stand starts inactive, and the RocketPad trigger below sends it the message that
    // activates it.
    stand.U32(BaseStand::kOffStartActive, 0);
    objects.push_back(arena::WithLogic(Placed("RocketStand", scenedemo::kTurretStandMesh, kStandEast, kStandUp, kStandAhead, true),
                                       "BaseStand", stand.Bytes()));
    objects.push_back(arena::Centred(arena::CrossZone("RocketPadArea", a, kPadFrom, kPadTo)));
    // The trigger takes its zone from objects.back(), so nothing may be pushed between the zone
    // and this line.
    objects.push_back(arena::HeroZoneTrigger("RocketPad", objects.back(), {{Crc("RocketStand"), kAction_StandActive, {}}}, {}, true));
}

}  // namespace mines
