// The enemy kinds' animations and looks.
#include "Tools/MakeDemo/EnemyKindAnims.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreatureMother.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHeavy.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Duskfell.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "Tools/Lib/animwriter/HeroCombatAnims.h"
#include "Tools/MakeDemo/PoseClips.h"

namespace enemykinds {

namespace {

// The hero skeleton's bones the poses turn.
enum Bone : uint32_t {
    kSpine = 2, kChest = 3, kHead = 4, kUpperArmR = 5, kForearmR = 6, kHandR = 7, kUpperArmL = 9, kForearmL = 10,
    kThighR = 13, kShinR = 14, kThighL = 16, kShinL = 17
};
constexpr float kDeg = 0.017453292f;
// The Basher's dive falls less than its leap rose (the take-off's blend keeps some of the rise),
// so that it reaches the ground as the dive ends, not before.
constexpr float kDiveDrop = 2.5f;

using poseclips::AboutX;

// A pose: the angles about x of some bones (positive: arms and thighs forward), at the clip's
// start and end; the bones not named stay at rest.
struct BoneTurn {
    uint32_t bone;
    float from, to;
};
struct PoseDef {
    Pose pose;
    const char* clip;
    float seconds;
    std::vector<BoneTurn> turns;
    float rise = 0.0f;  // root motion up (m) over the clip, on the mover bone
};

const std::vector<PoseDef>& Poses() {
    static const std::vector<PoseDef> poses = {
        {Pose::Stand, "EnemyKindStand", 1.0f, {{kUpperArmR, 8.0f, 8.0f}, {kUpperArmL, 8.0f, 8.0f}}},
        // The gun shouldered: the right arm straight ahead, the left under it.
        {Pose::Aim, "EnemyKindAim", 0.5f, {{kUpperArmR, 30.0f, 85.0f}, {kUpperArmL, 20.0f, 70.0f}, {kForearmL, 10.0f, 25.0f}}},
        // Recoil: the arm kicks up and back down.
        {Pose::Fire, "EnemyKindFire", 0.3f, {{kUpperArmR, 100.0f, 85.0f}, {kUpperArmL, 75.0f, 70.0f}, {kSpine, -6.0f, 0.0f}}},
        {Pose::Crouch, "EnemyKindCrouch", 0.5f, {{kThighR, 0.0f, 60.0f}, {kShinR, 0.0f, -100.0f}, {kThighL, 0.0f, 60.0f},
                                                  {kShinL, 0.0f, -100.0f}, {kChest, 0.0f, 20.0f}}},
        // Rising or sinking on a jump pack: legs together and a little bent, arms out ahead.
        {Pose::Rise, "EnemyKindRise", 0.8f, {{kThighR, 20.0f, 10.0f}, {kShinR, -30.0f, -15.0f}, {kThighL, 20.0f, 10.0f},
                                               {kShinL, -30.0f, -15.0f}, {kUpperArmR, 60.0f, 85.0f}, {kUpperArmL, 60.0f, 70.0f}}},
        {Pose::Lunge, "EnemyKindLunge", 0.5f, {{kUpperArmR, 20.0f, 95.0f}, {kUpperArmL, 20.0f, 95.0f}, {kChest, 0.0f, 25.0f},
                                                 {kThighR, 0.0f, 45.0f}, {kShinL, 0.0f, -30.0f}}},
        {Pose::Roll, "EnemyKindRoll", 0.5f, {{kSpine, 30.0f, 60.0f}, {kChest, 30.0f, 45.0f}, {kThighR, 80.0f, 90.0f},
                                               {kShinR, -120.0f, -130.0f}, {kThighL, 80.0f, 90.0f}, {kShinL, -120.0f, -130.0f}}},
        {Pose::Step, "EnemyKindStep", 0.6f, {{kThighR, 30.0f, -30.0f}, {kThighL, -30.0f, 30.0f}, {kUpperArmR, -20.0f, 20.0f},
                                               {kUpperArmL, 20.0f, -20.0f}, {kHead, 0.0f, 0.0f}}},
        // A missile thrown from the shoulder: both arms up and forward, the shot half-way.
        {Pose::Launch, "EnemyKindLaunch", 0.6f, {{kUpperArmR, 150.0f, 60.0f}, {kUpperArmL, 150.0f, 60.0f}, {kChest, -10.0f, 5.0f}}},
        // A club swung down from overhead: its hit collisions on from a quarter to three quarters.
        {Pose::Swing, "EnemyKindSwing", 0.5f, {{kUpperArmR, 160.0f, 40.0f}, {kUpperArmL, 20.0f, 60.0f}, {kChest, -10.0f, 25.0f}}},
        // The creatures' punch: both arms thrust ahead, the fists' collisions on in its middle.
        {Pose::Punch, "EnemyKindPunch", 0.6f, {{kUpperArmR, 10.0f, 90.0f}, {kUpperArmL, 10.0f, 90.0f}, {kChest, 0.0f, 15.0f}}},
        // The Basher's leap: up to its hover height with the club raised, and the dive back down
        // onto its target with the club swung ahead.
        {Pose::LeapUp, "EnemyKindLeapUp", 0.6f, {{kThighR, 0.0f, 40.0f}, {kShinR, 0.0f, -60.0f}, {kThighL, 0.0f, 40.0f},
                                                   {kShinL, 0.0f, -60.0f}, {kUpperArmR, 30.0f, 160.0f}},
         EnemyHuman::kLeapHoverHeight},
        {Pose::LeapDive, "EnemyKindLeapDive", 0.6f, {{kThighR, 40.0f, 10.0f}, {kShinR, -60.0f, -10.0f}, {kThighL, 40.0f, 10.0f},
                                                       {kShinL, -60.0f, -10.0f}, {kUpperArmR, 160.0f, 60.0f}, {kChest, 0.0f, 25.0f}},
         -kDiveDrop},
    };
    return poses;
}

// The bone that carries the clips' root motion: under the root at the origin, no vertex follows.
tools::ModelBone Mover() {
    tools::ModelBone b;
    b.name = tools::kHeroMoverBone;
    b.parent = 0;
    return b;
}

// The bones the human enemy looks up by CRC beside the hero's (whose chest is its targeting
// bone): the eye in front of the face, the gun hand at the right hip (on the chest, so that a gun
// held there points ahead whatever the arms do) and three markers.
std::vector<tools::ModelBone> ExtraBones() {
    auto bone = [](uint32_t crc, uint32_t parent, float x, float y, float z) {
        tools::ModelBone b;
        b.nameCRC = crc;
        b.parent = int32_t(parent);
        b.local = tools::ModelMatrix::Translation(x, y, z);
        return b;
    };
    return {bone(EnemyHuman::kEyeBoneCRC, kHead, 0.0f, 0.12f, 0.35f), bone(EnemyHuman::kHandBoneCRC, kChest, -0.25f, -0.2f, 0.25f),
            bone(EnemyHuman::kBone2CRC, 1, 0.0f, 0.0f, 0.0f), bone(EnemyHuman::kBone6CRC, kSpine, 0.0f, 0.1f, -0.15f),
            bone(EnemyHuman::kBone9CRC, 11, 0.0f, -0.08f, 0.0f), Mover()};
}

const PoseDef& Def(Pose pose) {
    for (const PoseDef& d : Poses()) {
        if (d.pose == pose) return d;
    }
    return Poses()[0];
}

}  // namespace

Pose EntryPose(uint32_t entry) {
    using H = EnemyHuman;
    switch (entry) {
        case H::kAnimAimReady:
        case 157:
        case 158:
        case 159:
        case 160:
        case H::kAnimRocketFire:
        case H::kAnimHoverLoop:
            return Pose::Aim;
        case H::kAnimFireLoop:
        case H::kAnimFireEnd:
        case H::kAnimStunShotEnd:
            return Pose::Fire;
        case H::kAnimTakeOff:
        case H::kAnimJumpBackIn:
        case H::kAnimJumpIn:  // the Stunner's charge
        case H::kAnimRocketReload:
        case H::kAnimHurtBlock:
        case H::kAnimLeapPrepare:
        case H::kAnimLeapPrepareLoop:
            return Pose::Crouch;
        case H::kAnimHoverRise:
        case H::kAnimHoverLand:
        case H::kAnimJumpBackFly:
        case H::kAnimLeapUp:
        case H::kAnimLeapHover:
        case H::kAnimLeapDive:
            return Pose::Rise;
        case H::kAnimJumpFly:  // the Stunner's dash
        case H::kAnimStunAttack:
        case H::kAnimBash:
            return Pose::Lunge;
        case H::kAnimClubA:
        case H::kAnimClubB:
            return Pose::Swing;
        case H::kAnimStunRollIn:
        case H::kAnimStunRoll:
        case H::kAnimStunRollOut:
            return Pose::Roll;
        case H::kAnimMoveBackIn:
        case H::kAnimMoveBackFly:
        case H::kAnimMoveIn:
        case H::kAnimMoveFly:
            return Pose::Step;
        default:
            return Pose::Stand;
    }
}

Pose RowPose(uint32_t set, uint32_t entry) {
    if (set == AnimationModule::kSet_LightMeleeStick && entry == EnemyHuman::kAnimLeapUp) return Pose::LeapUp;
    if (set == AnimationModule::kSet_LightMeleeStick && entry == EnemyHuman::kAnimLeapDive) return Pose::LeapDive;
    return EntryPose(entry);
}

const char* PoseClipName(Pose pose) { return Def(pose).clip; }
float PoseSeconds(Pose pose) { return Def(pose).seconds; }

std::vector<tools::AnimClip> PoseClips() {
    // Every bone of the kinds' skeleton is keyed, the extra ones at rest (an attached gun follows
    // the hand bone's animated place).
    tools::ModelHierarchy skeleton = tools::HeroSkeleton();
    std::vector<uint32_t> crcs = tools::HeroBoneCRCs();
    for (const tools::ModelBone& b : ExtraBones()) {
        skeleton.bones.push_back(b);
        crcs.push_back(b.nameCRC);
    }
    std::vector<tools::AnimClip> clips;
    for (const PoseDef& d : Poses()) {
        tools::AnimClip c;
        c.name = d.clip;
        c.duration = d.seconds;
        const std::vector<float> t = {0.0f, d.seconds};
        for (uint32_t i = 0; i < skeleton.bones.size(); ++i) {
            const tools::ModelBone& sb = skeleton.bones[i];
            tools::AnimClipBone b;
            if (!sb.name.empty()) b.name = sb.name;
            else b.nameCRC = crcs[i];
            b.times = t;
            float from = 0.0f, to = 0.0f;
            for (const BoneTurn& turn : d.turns) {
                if (turn.bone == i) from = turn.from, to = turn.to;
            }
            for (const float angle : {from, to}) {
                b.pos.push_back({sb.local.m[12], sb.local.m[13], sb.local.m[14]});
                b.rot.push_back(AboutX(angle));
            }
            if (d.rise != 0.0f && sb.name == tools::kHeroMoverBone) {
                b.pos.back().y += d.rise;
                c.flags = 0x2;
                c.moveBone = i;
                c.finalPos = tools::AnimVec3{0.0f, d.rise, 0.0f};
            }
            c.bones.push_back(b);
        }
        if (d.pose == Pose::Launch) c.events = {{0.5f * d.seconds, "EnemyKindShoot", 0, {}, BaseEnemy::kAnimEvent_Shoot}};
        if (d.pose == Pose::Swing) {
            c.events = {{0.25f * d.seconds, "EnemyKindClubOn", 0, {}, BaseEnemy::kAnimEvent_WeaponColOn},
                        {0.75f * d.seconds, "EnemyKindClubOff", 0, {}, BaseEnemy::kAnimEvent_WeaponColOff}};
        }
        if (d.pose == Pose::Punch) {
            for (const uint32_t prim : {EnemyCreature::kAttackPrimACRC, EnemyCreature::kAttackPrimBCRC}) {
                c.events.push_back({0.25f * d.seconds, "EnemyKindFistOn", 0, {prim}, BaseAI::kAnimEvent_AttackColOn});
                c.events.push_back({0.75f * d.seconds, "EnemyKindFistOff", 0, {prim}, BaseAI::kAnimEvent_AttackColOff});
            }
        }
        clips.push_back(c);
    }
    return clips;
}

std::vector<tools::PakResource> EnemyKindCues() {
    uint32_t count = 0;
    const AnimationModule::Row* rows = AnimationModule::Rows(&count);
    std::set<uint32_t> written;
    std::vector<tools::PakResource> cues;
    for (uint32_t i = 0; i < count; ++i) {
        const AnimationModule::Row& r = rows[i];
        if (r.uiCRC == AnimationModule::kNoAnim || !written.insert(r.uiCRC).second) continue;
        tools::PakResource cue;
        if (r.szName[0] != '\0') {
            cue.name = r.szName;
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "EnemyAnim%08X", unsigned(r.uiCRC));
            cue.name = name;
        }
        cue.crc = r.uiCRC;
        // The Crasher's missile loop throws its missile.
        const bool launch = (r.eSet == AnimationModule::kSet_Crasher && r.uiEntry == EnemyHeavy::kAnimMissileLoop) ||
                            // The Duskfell's leap throws her volley, and each hover cycle again.
                            (r.eSet == AnimationModule::kSet_Duskfell &&
                             (r.uiEntry == Enemy_Duskfell::kAnimMissileD || r.uiEntry == Enemy_Duskfell::kAnimMissileHover));
        // The creatures' fists punch.
        const bool punch = (r.eSet == AnimationModule::kSet_LightCreature && (r.uiEntry == EnemyCreature::kAnimFistA || r.uiEntry == EnemyCreature::kAnimFistB)) ||
                           (r.eSet == AnimationModule::kSet_CreatureMother && r.uiEntry >= EnemyCreatureMother::kAnimFistA1 &&
                            r.uiEntry <= EnemyCreatureMother::kAnimFinisher);
        cue.body = tools::AnimCueBody({{PoseClipName(launch ? Pose::Launch : punch ? Pose::Punch : RowPose(r.eSet, r.uiEntry)), 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    return cues;
}

EnemyKindPatches WriteEnemyKinds(tools::PakWriter& w, const std::vector<KindLook>& looks) {
    const std::vector<tools::ModelBone> extra = ExtraBones();
    EnemyKindPatches p;
    for (const KindLook& look : looks) p.looks.push_back(tools::WriteHeroLook(w, look.name, look.colour, extra));
    p.clips = tools::WriteHeroLookClips(w, PoseClips());
    tools::WriteHeroLookAnims(w, EnemyKindCues(), {});
    return p;
}

void WriteEnemyKindsStreamed(tools::PakWriter& w, const EnemyKindPatches& patches) {
    for (const tools::HeroModelPatches& look : patches.looks) tools::WriteHeroModelStreamed(w, look);
    tools::WriteHeroModelStreamed(w, patches.clips);
}

}  // namespace enemykinds
