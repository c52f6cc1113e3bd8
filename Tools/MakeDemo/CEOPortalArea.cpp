// The portal fight's area.
#include "Tools/MakeDemo/CEOPortalArea.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/ArenaLights.h"
#include "Tools/MakeDemo/DravexYard.h"
#include "Tools/MakeDemo/PoseClips.h"
#include "Tools/MakeDemo/TurretsArea.h"

namespace ceoportal {

namespace {

const arena::Area& PortalArea() { return arena::RequireArea("CEOPortal"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kFloorMask = 0xF7D7FFFFu;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kChestBone = 3;
constexpr uint32_t kWalkEntry = 3, kNoClipEntry = 4;
constexpr uint32_t kGruntCount = 30;

constexpr float kScale = 1.8f;
// The entries the arena's clips cover (its movement); the attack entries past them are ours.
constexpr uint32_t kMovementEntries = 16;
constexpr float kWalkSpeed = 2.0f;
// The list entries whose clips carry the web event: the zip's throw, the stomp's crouch and the
// stomp grab's two first blows.
constexpr uint32_t kZipThrowEntry = 40, kStompCrouchEntry = 48, kStompGrabEntry = 52;
// The touch screen's hardware index, and the touch button's action that presses the finishing
// input (77 and 80).
constexpr uint32_t kTouchIndex = 17;
constexpr uint32_t kAction_TouchFinish = 0xD9A03B4Eu;

// The bones the boss finds by CRC that the hero's skeleton lacks (its hands and the grab web's
// arm bones it has), each on the hero bone it belongs to, then the mover carrying root motion:
// the four rocket launchers on the shoulders and the back, the prompt over the head.
std::vector<tools::ModelBone> FightBones(float scale) {
    auto bone = [scale](uint32_t crc, uint32_t parent, float x, float y, float z) {
        tools::ModelBone b;
        b.nameCRC = crc;
        b.parent = int32_t(parent);
        b.local = tools::ModelMatrix::Translation(scale * x, scale * y, scale * z);
        return b;
    };
    constexpr uint32_t kHead = 4;
    std::vector<tools::ModelBone> bones = {
        bone(CEO::kLauncherBoneCRC[0], kChestBone, -0.3f, 0.3f, 0.0f),
        bone(CEO::kLauncherBoneCRC[1], kChestBone, 0.3f, 0.3f, 0.0f),
        bone(CEO::kLauncherBoneCRC[2], kChestBone, -0.18f, 0.25f, -0.2f),
        bone(CEO::kLauncherBoneCRC[3], kChestBone, 0.18f, 0.25f, -0.2f),
        bone(CEO::kPromptBoneCRC, kHead, 0.0f, 0.45f, 0.0f),
        bone(CEO::kSeizeBoneCRC, kChestBone, 0.0f, 0.1f, 0.4f),
        bone(CEO::kVortexBoneCRC, kChestBone, 0.0f, 0.0f, 0.2f),
        bone(CEO::kGrabCameraBoneCRC, kChestBone, 0.0f, 0.5f, 1.5f),
        bone(CEO::kAfterimageBoneCRC, 0, 0.0f, 0.0f, 0.0f)};
    return bones;
}

std::string EntryClip(uint32_t entry) {
    char name[24];
    std::snprintf(name, sizeof name, "CEOSet%u", entry);
    return name;
}

using poseclips::AboutX;

// One short clip of its own an entry, so each entry's end is its own: the chest bows and rises
// again over 0.8 s; the walk (entry 3) a 1 s loop of swinging thighs with 2 m of root motion.
std::vector<tools::AnimClip> Clips() {
    const std::vector<uint32_t> crcs = tools::HeroBoneCRCs();
    constexpr uint32_t kThighR = 13, kThighL = 16;
    std::vector<tools::AnimClip> clips;
    for (uint32_t entry = 0; entry < CEO::kAnimCount; ++entry) {
        if (entry == kNoClipEntry) continue;
        const bool walk = entry == kWalkEntry;
        tools::AnimClip c;
        c.name = EntryClip(entry);
        c.duration = walk ? 1.0f : 0.8f;
        const uint32_t keys = walk ? 30 : 24;
        auto track = [&](uint32_t crc, float amplitude, float phase) {
            tools::AnimClipBone b;
            b.nameCRC = crc;
            for (uint32_t k = 0; k <= keys; ++k) {
                const float u = float(k) / float(keys);
                b.times.push_back(u * c.duration);
                b.rot.push_back(AboutX(amplitude * std::sin(3.1415927f * (walk ? 2.0f * u + phase : u))));
            }
            return b;
        };
        if (walk) {
            c.bones.push_back(track(crcs[kThighR], 25.0f, 0.0f));
            c.bones.push_back(track(crcs[kThighL], 25.0f, 1.0f));
            tools::AnimClipBone m;
            m.nameCRC = tools::PakCrc("CEOMover");
            for (uint32_t k = 0; k <= keys; ++k) {
                const float u = float(k) / float(keys);
                m.times.push_back(u * c.duration);
                m.pos.push_back({0.0f, 0.0f, kWalkSpeed * u});
                m.rot.push_back({0.0f, 0.0f, 0.0f, 1.0f});
            }
            c.bones.push_back(m);
            c.flags = 0x2;
            c.moveBone = uint32_t(c.bones.size() - 1);  // the mover's track
            c.finalPos = tools::AnimVec3{0.0f, 0.0f, kWalkSpeed};
        } else {
            c.bones.push_back(track(crcs[kChestBone], 20.0f, 0.0f));
        }
        // The web event half-way through the zip's throw, the stomp's crouch and the grab's
        // first blow (their ropes; the stomp's flight aims by it), then the grab's blow itself.
        if (entry == kZipThrowEntry || entry == kStompCrouchEntry || entry == kStompGrabEntry || entry == kStompGrabEntry + 1) {
            tools::AnimClipEvent web;
            web.time = 0.4f, web.name = "CEOWebEvent", web.id = CEO::kAnimEvent_Web;
            c.events.push_back(web);
        }
        if (entry == kStompGrabEntry || entry == kStompGrabEntry + 1) {
            tools::AnimClipEvent blow;
            blow.time = 0.6f, blow.name = "CEOGrabBlowEvent", blow.id = CEO::kAnimEvent_GrabBlow;
            c.events.push_back(blow);
        }
        c.sphere = true;
        clips.push_back(c);
    }
    return clips;
}

std::vector<tools::AnimClip> AttackClips() {
    std::vector<tools::AnimClip> clips = Clips();
    std::vector<tools::AnimClip> attacks;
    for (const tools::AnimClip& c : clips) {
        if (c.name.compare(0, 6, "CEOSet") == 0 && std::stoul(c.name.substr(6)) >= kMovementEntries) attacks.push_back(c);
    }
    return attacks;
}

std::vector<tools::PakResource> Cues() {
    std::vector<tools::PakResource> cues;
    for (uint32_t entry = 0; entry < CEO::kAnimCount; ++entry) {
        if (entry == kNoClipEntry) continue;
        char name[24];
        std::snprintf(name, sizeof name, "CEOAnim%u", entry);
        tools::PakResource cue;
        cue.name = name;
        cue.body = tools::AnimCueBody({{EntryClip(entry), 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    return cues;
}

// The fight: 300 hit points, phases {1.0, 0.6, 0.3}; close by the claws, the pounce and the
// ground combo; in the middle distance the rockets, the web shot and the energy ray; beyond, the
// portal in the first and the last phase and the web zip to the pylon (its perch and its stomp)
// in the middle one. So that a two minutes' fight sees the rockets and the zip, and the hero's
// blows reach the boss's last strength, without a lucky draw, the middle phase chooses by
// distance alone: the ground combo close by (the hero's punches land through it), the rockets in the
// middle distance, the zip beyond. Every attack deals 10.
tools::CEOTuning Fight() {
    tools::CEOTuning t = tools::DemoCEOTuning();
    for (size_t i = 0; i < t.phases.size(); ++i) {
        if (i == 1) {
            t.phases[i].bands = {{{2, 1.0f}}, {{3, 1.0f}}, {{6, 1.0f}}, {{6, 1.0f}}};
        } else {
            t.phases[i].bands = {{{1, 1.0f}, {0, 1.0f}, {2, 1.0f}}, {{3, 1.0f}, {4, 1.0f}, {5, 1.0f}}, {{7, 1.0f}}, {{7, 1.0f}}};
        }
    }
    return t;
}

// A mesh object lit by the courtyard's surface lights. Its box is skinned to bone 0, so it takes
// the boss's skeleton (whose root is at the object's origin): without one it is not drawn.
tools::PakGameObj Lit(const char* name, const arena::Area& a, const char* mesh, float east, float up, float ahead) {
    tools::PakGameObj o = arena::MeshModel(name, a, mesh, east, up, ahead);
    for (auto& [offset, word] : o.recordWords) {
        if (offset == 80) word = tools::PakCrc("CEOSkeleton");
    }
    o.recordWords.push_back({88, arenalights::kArenaSurfaceLightMask});
    return o;
}

tools::PakGameObj Spot(const char* name, const arena::Area& a, float east, float up, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = a.startX + east;
    o.position[1] = up;
    o.position[2] = a.startZ + ahead;
    return o;
}

}  // namespace

std::vector<tools::ModelBone> CEOFightBones(float scale) { return FightBones(scale); }
std::vector<tools::AnimClip> CEOAttackClips() { return AttackClips(); }
std::string CEOAttackClip(uint32_t entry) { return EntryClip(entry); }

void AddCEOPortalYard(tools::ColMapData& map) {
    const arena::Area& a = PortalArea();
    const uint32_t ground = arena::YardMaterial(map, "CEOPortalGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddCEOPortalBlocks(std::vector<tools::PakParamEntry>& entries) {
    entries.push_back(arena::BlockEntry("CEOPortalFight", tools::PakCrc("CEOPortalFight"), tools::CEOFightBlock(Fight())));
    std::vector<tools::CEOGrunt> grunts(kGruntCount);
    for (tools::CEOGrunt& g : grunts) {
        g.uiVoiceA = g.uiVoiceB = tools::PakCrc("DemoGruntHello");
        g.uiSound = tools::PakCrc("DemoBeep");
        g.iWeightA = g.iWeightB = g.iWeightNone = 1;
    }
    entries.push_back(arena::BlockEntry("CEOGrunts", CEO::kGruntTableCRC, tools::CEOGruntBlock(grunts, CEO::kBoneBCRC)));
}

void AddCEOPortalObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("CEO"));  // SimpleProjectile comes with the turrets
    const arena::Area& a = PortalArea();
    tools::CEOObject block;
    block.uiFightCRC = tools::PakCrc("CEOPortalFight");
    block.uiReplacementCRC = tools::PakCrc("CEOSlumped");
    block.uiLaserCRC = tools::PakCrc("CEOLaser");
    block.zipTargets = {tools::PakCrc("CEOZipTarget")};
    block.portalSpots = {tools::PakCrc("CEOPortalSpotA"), tools::PakCrc("CEOPortalSpotB")};
    // The boss yard's body on a look of its own.
    tools::PakGameObj boss = dravexyard::BossObject("CEOBoss", a, "CEO", kBossZ);
    boss = arena::WithLogic(boss, "CEO", tools::CEOObjectBlock(block));
    for (auto& [offset, word] : boss.recordWords) {
        if (offset == 80) word = tools::PakCrc("CEOSkeleton");
        if (offset == 84) word = tools::PakCrc("CEOMesh");
    }
    for (auto& ref : boss.refResources) {
        if (ref.second == tools::PakCrc("DravexMesh")) ref.second = tools::PakCrc("CEOMesh");
    }
    for (const tools::PakResource& cue : Cues()) boss.refResources.push_back({23, tools::PakCrc(cue.name)});
    objects.push_back(boss);

    // The zone: activates the boss, turns its evades off and names its portal.
    const uint32_t bossCRC = tools::PakCrc("CEOBoss");
    const tools::PakGameObj zone = arena::Centred(arena::CrossZone("CEOPortalZone", a, kZoneZ0, kZoneZ1));
    objects.push_back(zone);
    objects.push_back(arena::HeroZoneTrigger("CEOPortalZoneTrigger", zone,
                                             {{bossCRC, CEO::kAction_BossActivate, {1}},
                                              {bossCRC, CEO::kAction_CEODisableEvade, {0}},
                                              {bossCRC, CEO::kAction_BossSetTarget, {tools::PakCrc("CEOPortalRing")}}},
                                             {}, true));

    // Across the portal: the portal shows again at one of its spots once the stomp has hidden it
    // (on every entry; a portal that shows stays where it is).
    const tools::PakGameObj show = arena::Centred(arena::CrossZone("CEOPortalShowZone", a, kShowZ0, kShowZ1));
    objects.push_back(show);
    objects.push_back(arena::HeroZoneTrigger("CEOPortalShowTrigger", show, {{bossCRC, CEO::kAction_CEOShowTentacle, {}}}, {}, false));

    // The portal ring on spot A, the laser beam 3 m above it; spot B across the way.
    objects.push_back(Spot("CEOPortalSpotA", a, kPortalEast, 0.0f, kPortalZ));
    objects.push_back(Spot("CEOPortalSpotB", a, -kPortalEast, 0.0f, kPortalZ));
    objects.push_back(Lit("CEOPortalRing", a, "CEOPortalRingMesh", kPortalEast, 0.0f, kPortalZ));
    tools::PakGameObj laser = Lit("CEOLaser", a, "CEOLaserMesh", kPortalEast, kLaserUp, kPortalZ);
    objects.push_back(laser);

    // The pylon and the zip target at its top.
    objects.push_back(Lit("CEOPylon", a, "CEOPylonMesh", 0.0f, 0.0f, kPylonZ));
    objects.push_back(Spot("CEOZipTarget", a, 0.0f, kZipUp, kPylonZ));

    // The tendrils round the portal.
    const uint32_t tendrilCRC[CEO::kTendrilCount] = {0x8E034244u, 0x99785607u, 0xA0F56AC2u, 0xB78E7E81u};
    for (uint32_t t = 0; t < CEO::kTendrilCount; ++t) {
        char name[24];
        std::snprintf(name, sizeof name, "CEOTendril%u", t);
        const float dx = (t % 2 == 0 ? 1.0f : -1.0f) * 1.8f, dz = (t < 2 ? 1.0f : -1.0f) * 1.8f;
        tools::PakGameObj tendril = Lit(name, a, "CEOTendrilMesh", kPortalEast + dx, 0.0f, kPortalZ + dz);
        tendril.crc = tendrilCRC[t];
        objects.push_back(tendril);
    }

    // The grab camera's place, the slumped boss and the finishing object (inactive until used).
    tools::PakGameObj camera = Spot("CEOGrabCamera", a, 0.0f, 3.0f, kBossZ - 8.0f);
    camera.crc = CEO::kGrabCameraCRC;
    objects.push_back(camera);
    tools::PakGameObj slumped = Lit("CEOSlumped", a, "CEOSlumpedMesh", 0.0f, 0.0f, kBossZ);
    slumped.flags = 0;
    objects.push_back(slumped);
    tools::PakGameObj finish = Lit("CEOFinish", a, "CEOFinishMesh", 0.0f, 0.0f, kBossZ);
    finish.flags = 0;
    objects.push_back(finish);
    // The finishing object: the bottom screen's finishing touch, listening while the prompt shows
    // (the boss activates it); a touch lights the finishing mesh and has the touch button's
    // stand-in press the finishing input.
    tools::TriggerBlock touch;
    touch.name = "CEOFinishTouch";
    touch.mode = DemoTrigger::kMode_Key;
    touch.param = kTouchIndex;
    touch.activeAtLoad = false;
    touch.enterActions = {{tools::PakCrc("CEOFinishButton"), kAction_TouchFinish, {}}};
    touch.enterMessages = {{tools::PakCrc("CEOFinish"), GameMessages::kMsg_Activate, {}}};
    tools::PakGameObj touchObject = arena::AreaLogic(touch.name, a, "DemoTrigger", touch.Bytes(), kBossZ, 2.0f);
    touchObject.crc = CEO::kFinishObjectCRC;
    objects.push_back(touchObject);
    tools::PakGameObj button = arena::AreaLogic("CEOFinishButton", a, "ClickableHUD", {}, kBossZ, 3.0f);
    button.flags = 0;
    objects.push_back(button);

    // The rocket: a bright projectile template under the area's corner; the web shot's template.
    tools::PakGameObj rocket = Lit("CEORocket", a, "CEORocketMesh", 25.0f, -3.0f, -3.0f);
    rocket.flags = 0;
    rocket = arena::WithLogic(rocket, "SimpleProjectile", turrets::BulletBlock("BulletTrail", 18.0f));
    rocket.crc = CEO::kRocketBulletCRC;
    objects.push_back(rocket);
    tools::PakGameObj web = Lit("CEOWebShot", a, "CEOWebShotMesh", 24.0f, -3.0f, -3.0f);
    web.flags = 0;
    web = arena::WithLogic(web, "SimpleProjectile", turrets::BulletBlock("BulletTrail", 14.0f));
    web.crc = CEO::kWebShotTemplateCRC;
    objects.push_back(web);
}

CEOPortalPatches WriteCEOPortalModels(tools::PakWriter& w) {
    CEOPortalPatches p;
    const float ringLo[3] = {-1.6f, 0.05f, -1.6f}, ringHi[3] = {1.6f, 0.3f, 1.6f};
    const float laserLo[3] = {-0.06f, -0.06f, 0.0f}, laserHi[3] = {0.06f, 0.06f, 14.0f};
    const float pylonLo[3] = {-0.4f, 0.0f, -0.4f}, pylonHi[3] = {0.4f, kZipUp, 0.4f};
    const float tendrilLo[3] = {-0.08f, 0.0f, -0.08f}, tendrilHi[3] = {0.08f, 2.5f, 0.08f};
    const float slumpLo[3] = {-0.9f, 0.0f, -0.6f}, slumpHi[3] = {0.9f, 1.2f, 0.6f};
    const float finishLo[3] = {-0.3f, 2.0f, -0.3f}, finishHi[3] = {0.3f, 2.6f, 0.3f};
    const float rocketLo[3] = {-0.12f, -0.12f, -0.3f}, rocketHi[3] = {0.12f, 0.12f, 0.3f};
    const float webLo[3] = {-0.2f, -0.2f, -0.2f}, webHi[3] = {0.2f, 0.2f, 0.2f};
    arena::WriteMeshes(w,
                       {{"CEOPortalRingMesh", arena::BoxGeometry("CEOPortalRingMaterial", 0x9A40F0FFu, ringLo, ringHi)},
                        {"CEOLaserMesh", arena::BoxGeometry("CEOLaserMaterial", 0xFF2020FFu, laserLo, laserHi)},
                        {"CEOPylonMesh", arena::BoxGeometry("CEOPylonMaterial", 0x707880FFu, pylonLo, pylonHi)},
                        {"CEOTendrilMesh", arena::BoxGeometry("CEOTendrilMaterial", 0x8030A0FFu, tendrilLo, tendrilHi)},
                        {"CEOSlumpedMesh", arena::BoxGeometry("CEOSlumpedMaterial", 0x501010FFu, slumpLo, slumpHi)},
                        {"CEOFinishMesh", arena::BoxGeometry("CEOFinishMaterial", 0xFFF060FFu, finishLo, finishHi)},
                        {"CEORocketMesh", arena::BoxGeometry("CEORocketMaterial", 0xFFE080FFu, rocketLo, rocketHi)},
                        {"CEOWebShotMesh", arena::BoxGeometry("CEOWebShotMaterial", 0xF8F8F8FFu, webLo, webHi)}},
                       p.meshes);
    p.clips = tools::WriteHeroLookClips(w, AttackClips());
    return p;
}

void WriteCEOPortalModelsStreamed(tools::PakWriter& w, const CEOPortalPatches& patches) {
    tools::WriteHeroModelStreamed(w, patches.clips);
    arena::WriteMeshesStreamed(w, patches.meshes);
}

}  // namespace ceoportal
