// The CEO boss's attacks: the attack states, the rockets and web shots, the web ropes, the body
// contacts that hit or catch the hero, and the animation events and timers behind them.
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Marks "nothing" for the primitive ids, animation cue, resource ids and data CRCs tested here.
// Bones have their own marker, kNoBone.
constexpr uint32_t kAtkNone = 0xFFFFFFFFu;
// Length of the event record itself. A trail event's argument record follows directly behind it,
// so HandleAnimEventCEO refuses anything shorter and HandlePostAnimEvent looks for the arguments
// at this offset.
constexpr uint32_t kCEOEventBytes = 20;

BUVector3 AtkBU(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }
BXVector3 AtkBX(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

// kMsg_WebShotTarget's record as this boss sends it: target, shooter, offset, the bone to home
// on and the target's direction of travel.
struct CEOWebShotTarget {
    // Sent to the shot as a raw pointer, so the order and sizes of these fields are the message's
    // layout and must not change on one side alone.
    GameObjHandle hTarget;
    GameObjHandle hShooter;
    float afOffset[3];
    uint32_t uiBone;
    // Holds a direction rather than a speed: ShootWebShot scales it to length 1, or leaves it at
    // zero for a target that stands still.
    float afVelocity[3];
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

void CEO::LogAttack(uint32_t def) {
    const uint32_t s = GetCurrentState(kMainLayer);
    VK_LOG("boss", "F%u %s attack %s def %u", camlog::Frame(), LogName(), StateName(s), def);
}

// An index at or past the loaded attack count gives a null definition instead of a read past
// maHitDefs. The hit list is not cleared here; the exit functions that call Reset do that.
void CEO::SetDef(uint32_t k) {
    mHitHelper.mhOwner = mhOwnObject;
    mHitHelper.mpCurrentDef = k < mFight.uiAttackCount ? &maHitDefs[k] : nullptr;
    mHitHelper.muiOptions = 1;
    LogAttack(k);
}

// The table follows the main layer's current state, so switching on and switching off reach the
// same primitives only while that state is unchanged.
void CEO::AttackCols(bool on, uint32_t count) {
    const uint32_t s = GetCurrentState(kMainLayer);
    // The 12-entry tables of the first three attacks, else a 6-entry one.
    const uint32_t* table = s == kState_ClawStrike ? suiCols : s == kState_HeavyPounce ? suiCols + 12 : suiCols + 24;
    // The cap fits the 12-entry tables. In a state that uses the 6-entry table the caller must
    // pass 6 or less, as ExitGroundCombo does.
    const uint32_t n = count < 12 ? count : 12;
    for (uint32_t i = 0; i < n; ++i) ActivateAttackCol(on, table[i]);
}

// Takes a byte offset into the boss's body data record, where the CRC of the attack's centre
// object is stored. An unreadable record, the "nothing" CRC or a missing API gives the invalid
// handle, which also replaces the object of an earlier attack.
void CEO::SetAttackObject(uint32_t aiOffset) {
    const void* record = DataRecord(muiBodyDataCRC);
    const camparams::Reader r(record, "CEO");
    const uint32_t crc = r.Valid() ? r.U32(aiOffset, kAtkNone) : kAtkNone;
    mHitHelper.mhAreaCentreObj =
        crc != kAtkNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(264, crc) : kInvalidGameObjHandle;
}

void CEO::SetVelocity(const BXVector3& v) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, AtkBU(v));
}

// The web shot, web zip and stomp call this on entry and give gravity back in their exit
// functions. A new state that calls it needs the same pairing, or the boss stays weightless
// afterwards.
void CEO::SetZeroGravity() { PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f); }

void CEO::EnvFlags(bool add, uint32_t flags) {
    const uint32_t body = muiBodyPrim;
    if (gpAPIPhysic == nullptr || body == kAtkNone) return;
    if (add) gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, body, flags);
    else gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, body, flags);
}

void CEO::BodyPrimFlags(bool add, uint32_t flags) {
    const uint32_t body = muiBodyPrim;
    if (gpAPIPhysic == nullptr || body == kAtkNone) return;
    if (add) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, body, flags);
    else gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, body, flags);
}

void CEO::ShotPrimDisable(bool add, uint32_t flags) {
    const uint32_t shot = muiWebShotPrim;
    if (gpAPIPhysic == nullptr || shot == kAtkNone) return;
    if (add) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, shot, flags);
    else gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, shot, flags);
}

// Brings the boss upright while keeping its heading. With a facing of (0.6, -0.8, 0) the vertical
// part is dropped and (0.6, 0, 0) is scaled to (1, 0, 0).
void CEO::LevelAt() {
    BXVector3 at = AtAxis();
    at.y = 0.0f;
    // A boss facing straight up or down has no heading left once y is zero, so its orientation
    // stays as it is rather than being divided by a zero length.
    if (at.SquaredLength() < 1e-12f || gpAPIGameObj == nullptr) return;
    at.Normalize();
    const BUVector3 up(0.0f, 1.0f, 0.0f), front = AtkBU(at);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, nullptr);
}

void CEO::TurnToward(float dt, const BXVector3& point) { UpdateLookAtPoint(dt, point, 1.0f); }

// The receiver answers by writing into the byte. An object that does not answer, or no object at
// all, therefore counts as not lethal.
bool CEO::AskLethal(GameObjHandle h) const {
    uint8_t lethal = 0;
    // Handle 0 is "nobody" for the grabbed object (never object slot 0).
    if (h != 0 && h != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, kMsg_IsDecoy /* kMsg_QueryLethalGrab */, &lethal);
    return lethal != 0;
}

void CEO::PostSelf(uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, message, data, size, kPostQueue_Auto);
}

GameObjHandle CEO::Target() const {
    return mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
}

// Plays a clip on the grabbed hero in step with the boss's own. The hero is first asked for its
// animation nodes, because the play request has to name the node the clip goes to.
void CEO::SendHeroControl(GameObjHandle h, uint32_t anim, uint32_t flags, float blend) {
    if (h == 0 || h == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The hero's cue (kMsg_GetAnimCueParams), then what it plays.
    uint8_t cue[48] = {};
    AnimCueGetParams node;
    // Each of the three 16-byte slots starts as a default node, so a hero that does not answer
    // still leaves usable values for the copy below.
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(cue + 16 * i, &node, 16);
    gpAPILogic->SendMessage(h, nullptr, kMsg_GetAnimTreeNodes, cue);
    ControllerUpdateMsgData update;
    update.uiFlags = ControllerUpdateMsgData::kFlag_Play;
    update.mPlay.hCueRes = anim;
    update.mPlay.uiFlags = flags;
    update.mPlay.uiTransKind = 2;
    update.mPlay.fTransTime = blend;
    update.mPlay.fSpeed = 1.0f;
    update.mPlay.fFactor = 1.0f;
    // The node is taken from the start of the reply; the rest of the 48 bytes is not used.
    std::memcpy(&update.mPlayNode, cue, sizeof update.mPlayNode);
    gpAPILogic->PostMessage(h, nullptr, kMsg_ControllerUpdate, &update, sizeof update, kPostQueue_Auto);
}

// ---------------------------------------------------------------------------------------------
// Rules

BXVector3 CEO::ZipDirection(const BXVector3& delta, float duration, bool* atOnce) {
    // A clip without duration would give a velocity of 3.4e38 x the curve: the boss goes at once.
    *atOnce = !(duration > 1e-6f);
    if (*atOnce) return BXVector3(0.0f, 0.0f, 0.0f);
    // At a curve value of 1 this velocity covers delta in exactly the clip's length: a delta of
    // (12, 0, -6) over 1.5 s gives (8, 0, -4).
    return delta * (1.0f / duration);
}

// One set of trails runs at a time. The pause must come before the end because both timers are
// started together: a pause at 0.4 s with an end at 0.3 s is refused.
bool CEO::TrailEventStarts(bool active, uint32_t count, float t1, float t2) {
    return !active && count < kTrailCount && t1 < t2;
}

// The record holds two 16-bit values, the offset of the trail ids and their count, then the pause
// and end times as floats. The offset counts from the start of the record. Fields are copied
// bytewise, so the record needs no alignment.
bool CEO::ReadTrailEvent(const uint8_t* args, uint32_t size, TrailEvent& out) {
    out = TrailEvent();
    if (args == nullptr || size < 12) return false;
    uint16_t rel = 0, count = 0;
    std::memcpy(&rel, args, 2);
    std::memcpy(&count, args + 2, 2);
    std::memcpy(&out.fPause, args + 4, 4);
    std::memcpy(&out.fEnd, args + 8, 4);
    out.uiCount = count;
    if (count >= kTrailCount) return true;  // refused by the start rule, nothing read
    // The sum is made in 64 bits so it cannot wrap. An offset of 12 with 3 ids needs 12 + 12 = 24
    // bytes, so a record of 20 is refused before an id is read.
    if (count > 0 && uint64_t(rel) + uint64_t(count) * 4 > size) return false;
    for (uint32_t i = 0; i < count; ++i) std::memcpy(&out.auiTrails[i], args + rel + 4 * i, 4);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Claws, pounce, combo

void CEO::EnterClawStrike(uint32_t) {
    PlayAnim(16, 24, 0.2f);
    TryPlayGrunt(kGrunt_ClawStrike);
    SetDef(1);
    SetAttackObject(0x44);
}
// The three clips chain on their own ends, and the else-if order allows one step per update. The
// attack primitives are not switched on here, unlike in the pounce.
void CEO::UpdateClawStrike(float) {
    if (AnimDone(16)) PlayAnim(17, 24, 0.2f);
    else if (AnimDone(17)) PlayAnim(18, 24, 0.2f);
    else if (AnimDone(18)) SetTransitionState();
}
// The state can also be left in the middle of a clip, so the primitives go off here whatever the
// clip had reached, and the hit helper drops this attack's definition and settings.
void CEO::ExitClawStrike(uint32_t) {
    AttackCols(false, 12);
    mHitHelper.Reset();
}

void CEO::EnterHeavyPounce(uint32_t) {
    PlayAnim(19, 24, 0.2f);
    TryPlayGrunt(kGrunt_HeavyPounce);
    SetDef(0);
    SetAttackObject(0x48);
}
// The attack primitives are live during the middle clip alone: on when 19 ends, off when 20 ends.
// An interruption in between is covered by ExitHeavyPounce.
void CEO::UpdateHeavyPounce(float) {
    if (AnimDone(19)) {
        PlayAnim(20, 24, 0.2f);
        AttackCols(true, 12);
    } else if (AnimDone(20)) {
        PlayAnim(21, 24, 0.2f);
        AttackCols(false, 12);
    } else if (AnimDone(21)) {
        SetTransitionState();
    }
}
void CEO::ExitHeavyPounce(uint32_t) {
    AttackCols(false, 12);
    mHitHelper.Reset();
}

void CEO::EnterHeavyPounceOpening(uint32_t) {
    PlayAnim(37, 24, 0.2f);
    // A timer at -1000 is parked. It keeps counting up with dt but would need more than 1000 s to
    // reach a threshold, so the timed branch cannot fire until a clip's end sets it to 0. Other
    // timed states here use the same device.
    mfStateTimer = -1000.0f;
}
// Clip 37 runs to its end, 38 is held for just over a second by the timer, and 39 closes the
// state. Parking the timer again as 39 starts keeps the timed branch from restarting that clip on
// each update.
void CEO::UpdateHeavyPounceOpening(float dt) {
    mfStateTimer += dt;
    if (AnimDone(37)) {
        mfStateTimer = 0.0f;
        PlayAnim(38, 1, 0.2f);
    } else if (mfStateTimer > 1.0f) {
        mfStateTimer = -1000.0f;
        PlayAnim(39, 24, 0.2f);
    } else if (AnimDone(39)) {
        SetTransitionState();
    }
}
void CEO::ExitHitReset(uint32_t) { mHitHelper.Reset(); }

void CEO::EnterGroundCombo(uint32_t) {
    PlayAnim(22, 24, 0.2f);
    TryPlayGrunt(kGrunt_GroundCombo);
    SetDef(2);
    SetAttackObject(0x4C);
    mbTrackTarget = 1;
}
// The boss turns with its target during the first clip only. From clip 23 on the heading is fixed,
// so a hero who moves aside is no longer followed.
void CEO::UpdateGroundCombo(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    if (AnimDone(22)) {
        mbTrackTarget = 0;
        PlayAnim(23, 24, 0.2f);
    } else if (AnimDone(23)) {
        PlayAnim(24, 24, 0.2f);
    } else if (AnimDone(24)) {
        SetTransitionState();
    }
}
void CEO::ExitGroundCombo(uint32_t) {
    AttackCols(false, 6);
    mHitHelper.Reset();
}

// ---------------------------------------------------------------------------------------------
// Rockets, web shot, energy ray

void CEO::EnterMultiRocket(uint32_t) {
    PlayAnim(25, 24, 0.2f);
    TryPlayGrunt(kGrunt_MultiRocket);
    SetDef(3);
    mfStateTimer = -1000.0f;
}
// Clip 25 winds up, 26 is held for 2 s while the rockets leave, and 27 ends the attack.
void CEO::UpdateMultiRocket(float dt) {
    mfStateTimer += dt;
    if (AnimDone(25)) {
        mbTrackTarget = 0;
        PlayAnim(26, 1, 0.2f);
        mfStateTimer = 0.0f;
        // The launch is requested once, on the update where the wind-up ends. Moving it into the
        // timed hold would repeat it on each update.
        PostSelf(kMsg_CEOShootRocket, nullptr, 0);
    } else if (mfStateTimer > 2.0f) {
        PlayAnim(27, 24, 0.2f);
        mfStateTimer = -1000.0f;
    } else if (AnimDone(27)) {
        SetTransitionState();
    }
}

// Fires one rocket from each armed launcher. The attack's values are read straight from the fight
// data at index 3, so the launch does not depend on what the hit helper holds when it runs.
void CEO::ShootRocket() {
    // Bone indices are looked up on the first launch and kept in suiBones, launchers in row 0 and
    // hands in row 1. The first entry stands for the whole row: while it is unset, all four are
    // looked up again.
    if (gpAPI3dObj != nullptr && suiBones[0][0] == kNoBone) {
        for (uint32_t i = 0; i < 4; ++i) suiBones[0][i] = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kLauncherBoneCRC[i]);
    }
    const CEOAttackArgs def = mFight.uiAttackCount > 3 ? mFight.aAttacks[3] : CEOAttackArgs();
    for (uint32_t i = 0; i < 4; ++i) {
        if (mbLaunchersArmed[i] == 0) continue;
        const GameObjHandle bullet = BulletManager::GetNewBullet(kRocketBulletCRC);
        if (bullet == kInvalidGameObjHandle) {
            VK_LOG("boss", "F%u %s rocket none", camlog::Frame(), LogName());
            // With no bullet to be had, the remaining launchers are given up as well; rockets
            // already launched in this loop keep flying.
            return;
        }
        // The boss's own position is the fallback when the launcher bone is not found. The upward
        // offset below is added in both cases.
        BUVector3 pos = AtkBU(OwnPos());
        if (gpAPI3dObj != nullptr && suiBones[0][i] != kNoBone) {
            gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, suiBones[0][i], nullptr, nullptr, nullptr, &pos);
        }
        pos.y += sfUpAdd;
        // The starting orientation is fixed along world X, whichever way the boss faces. What the
        // rocket is after goes with the launch data as its target.
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(1.0f, 0.0f, 0.0f);
        GOUtil::SafeSetPosAt(bullet, nullptr, &up, &at, &pos);
        SimpleProjectileData launch;
        launch.hShooter = mhOwnObject;
        launch.hTarget = Target();
        launch.uiLaunchFlags = 1;
        launch.bUseHitData = 1;
        launch.oHitData.uiType = def.uiHitType;
        launch.oHitData.uiEffect = def.uiWord2;
        launch.oHitData.uiWord = def.uiWord3;
        launch.oHitData.fForce = def.fForce;
        launch.oHitData.iDamage = int32_t(def.uiDamage);
        launch.oHitData.hAttacker = mhOwnObject;
        // The hit values and these projectile values come from the same attack entry. A missing
        // entry yields the default-constructed one, so the rocket still launches.
        for (uint32_t k = 0; k < 3; ++k) launch.vUserVector[k] = def.afProjectile[k];
        launch.uiUserWord2 = def.uiProjectileWord;
        VK_LOG("boss", "F%u %s rocket %u at %.2f %.2f %.2f", camlog::Frame(), LogName(), i, double(pos.x), double(pos.y),
               double(pos.z));
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(bullet, nullptr, kMsg_LaunchProjectile, &launch);
    }
}

// The primitive flag set and the gravity removed here are undone in ExitWebShot, so both stay
// balanced if the state is interrupted.
void CEO::EnterWebShot(uint32_t) {
    muiEvadeCount = 0;
    PlayAnim(29, 24, 0.2f);
    TryPlayGrunt(kGrunt_WebShot);
    // Definition 10 is for blows by the boss itself during this state. The flying shot carries its
    // own hit data, which ShootWebShot takes from attack 4.
    SetDef(10);
    mHitHelper.muiExtraFlags = 0x4000000u;
    mfStateTimer = -1000.0f;
    ShotPrimDisable(true, 0x20000);
    SetZeroGravity();
}
// The clips run 29, 30 held for 1.5 s, 31, then 32.
void CEO::UpdateWebShot(float dt) {
    mfStateTimer += dt;
    // The timer is positive only during the hold, so the boss tracks its target then and keeps a
    // fixed heading in the clips before and after.
    if (mfStateTimer > 0.0f) UpdateLookAt(dt, 1.0f);
    if (AnimDone(29)) {
        PlayAnim(30, 1, 0.2f);
        mfStateTimer = 0.0f;
    } else if (mfStateTimer > 1.5f) {
        mfStateTimer = -1000.0f;
        PlayAnim(31, 16, 0.08f);
    } else if (AnimDone(31)) {
        PlayAnim(32, 24, 0.2f);
        TryPlayGrunt(kGrunt_AttackEnd);
        // HandlePhysicPrimCol ignores objects already on the hit list. Emptying it between the two
        // clips lets the closing clip hit a hero whom the previous one already struck.
        mHitHelper.ClearList();
    } else if (AnimDone(32)) {
        SetTransitionState();
    }
}
void CEO::ExitWebShot(uint32_t) {
    EnableGravity();
    ShotPrimDisable(false, 0x20000);
    mHitHelper.Reset();
}

// Copies the shot template, hands the copy its target, activates it, places it at the hand and
// launches it last, so that it starts with its target and pose known.
void CEO::ShootWebShot(bool left) {
    // Without a target there is no record to home on: no shot.
    const GameObjHandle target = Target();
    if (mKnowledgeBank.mpTarget == nullptr || target == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u %s web shot: no target", camlog::Frame(), LogName());
        return;
    }
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    if (gpAPI3dObj != nullptr && suiBones[1][0] == kNoBone) {
        suiBones[1][0] = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kLeftHandBoneCRC);
        suiBones[1][1] = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kRightHandBoneCRC);
    }
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(258, kWebShotTemplateCRC);
    // The template object stays untouched and each shot is a fresh copy. Without the template or a
    // successful copy, nothing is fired.
    const GameObjHandle shot = source != kInvalidGameObjHandle ? gpAPIGameObj->Copy(source, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    if (shot == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u %s web shot template %08X not copied", camlog::Frame(), LogName(), kWebShotTemplateCRC);
        return;
    }
    const uint32_t bone = suiBones[1][left ? 0 : 1];
    // These defaults, world X and the boss's own position, stand in when the hand bone cannot be
    // found.
    BUVector3 x(1.0f, 0.0f, 0.0f), p = AtkBU(OwnPos());
    if (gpAPI3dObj != nullptr && bone != kNoBone) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &x, nullptr, nullptr, &p);
    float aim[4] = {65.0f, x.x, x.y, x.z};
    gpAPILogic->SendMessage(shot, nullptr, kMsg_GetProjectileSpeed, aim);
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    gpAPILogic->SendMessage(target, nullptr, kMsg_GetVelocity, velocity);
    // Aims from the hand to the target's aim position. From (0, 2, 0) to (3, 2, 4) the difference
    // has length 5, giving the direction (0.6, 0, 0.8). If both points coincide, the boss's facing
    // is used instead of dividing by zero.
    BXVector3 d = mKnowledgeBank.mvTargetAimPos - AtkBX(p);
    d = d.SquaredLength() > 1e-12f ? d * (1.0f / std::sqrt(d.SquaredLength())) : AtAxis();
    BXVector3 v(velocity[0], velocity[1], velocity[2]);
    // Only the direction of travel is passed on, so the length is removed; a zero velocity is left
    // alone.
    if (v.SquaredLength() > 0.0f) v = v * (1.0f / std::sqrt(v.SquaredLength()));
    CEOWebShotTarget record{target, mhOwnObject, {0.0f, 0.0f, 0.0f}, mKnowledgeBank.mpTarget->uiWord, {v.x, v.y, v.z}};
    gpAPILogic->SendMessage(shot, nullptr, kMsg_WebShotTarget, &record);
    gpAPIGameObj->Activate(shot, nullptr, 1);
    // The up vector is the cross product of the flight direction and the hand's X axis, which
    // makes it perpendicular to both and ties the shot's roll to the hand.
    const BUVector3 at = AtkBU(d), up = AtkBU(d.Cross(AtkBX(x)));
    gpAPIGameObj->SetPos(shot, nullptr, &up, &at, &p);
    const CEOAttackArgs def = mFight.uiAttackCount > 4 ? mFight.aAttacks[4] : CEOAttackArgs();
    SimpleProjectileData launch;
    // Unlike the rockets, this launch data names no target, because the target has already gone to
    // the shot in the record above.
    launch.hShooter = mhOwnObject;
    launch.uiLaunchFlags = 1;
    launch.bUseHitData = 1;
    launch.oHitData.uiType = def.uiHitType;
    launch.oHitData.uiEffect = def.uiWord2;
    launch.oHitData.uiWord = def.uiWord3;
    launch.oHitData.fForce = def.fForce;
    launch.oHitData.iDamage = int32_t(def.uiDamage);
    launch.oHitData.hAttacker = mhOwnObject;
    for (uint32_t k = 0; k < 3; ++k) launch.vUserVector[k] = def.afProjectile[k];
    launch.uiUserWord2 = def.uiProjectileWord;
    VK_LOG("boss", "F%u %s web shot %s", camlog::Frame(), LogName(), left ? "left" : "right");
    gpAPILogic->SendMessage(shot, nullptr, kMsg_LaunchProjectile, &launch);
}

void CEO::EnterEnergyRay(uint32_t) {
    PlayAnim(33, 24, 0.2f);
    TryPlayGrunt(kGrunt_EnergyRay);
    SetDef(5);
    SetAttackObject(0x50);
    mfStateTimer = -1000.0f;
}
// Clip 33 winds up, 34 is held for half a second, then 35 and 36 play out one after the other with
// the timer parked.
void CEO::UpdateEnergyRay(float dt) {
    mfStateTimer += dt;
    if (AnimDone(33)) {
        mbTrackTarget = 0;
        PlayAnim(34, 1, 0.2f);
        mfStateTimer = 0.0f;
    } else if (mfStateTimer > 0.5f) {
        PlayAnim(35, 24, 0.2f);
        mfStateTimer = -1000.0f;
    } else if (AnimDone(35)) {
        PlayAnim(36, 24, 0.2f);
        mfStateTimer = -1000.0f;
    } else if (AnimDone(36)) {
        TryPlayGrunt(kGrunt_AttackEnd);
        SetTransitionState();
    }
}

// ---------------------------------------------------------------------------------------------
// Web zip and perch

void CEO::EnterWebZip(uint32_t) {
    if (mArgs.portalSpots.uiCount != 0) ShowTentacle();
    SendActionList(CEOArgs::kOffWebZipActions);
    PlayAnim(40, 24, 0.2f);
    // Stays 0 if the cue, its animation list or an API is missing. ZipDirection then reports "at
    // once" and the boss is placed at the target instead of flown there.
    mfZipDuration = 0.0f;
    // Clip 41 is the flight, played after the wind-up clip 40. Its length is needed beforehand
    // because the flight speed is distance divided by this duration.
    const uint32_t cue = mhAnims[41];
    if (cue != kAtkNone && gpAPIAnimation != nullptr && gpAPIUtil != nullptr) {
        const uint32_t count = gpAPIAnimation->AnimCueResourceGetAnimsCount(cue);
        if (count != 0 && count < 4096) {
            // The work buffer is given back with the same size it was requested with, also when
            // filling it failed.
            auto* buffer = static_cast<uint32_t*>(gpAPIUtil->GetWorkBuffer(count * 4 + 8));
            if (buffer != nullptr) {
                if (gpAPIAnimation->AnimCueResourceGetAnims(cue, count, buffer) != 0) {
                    // A cue may hold several animations; the first one's length is taken for the
                    // flight.
                    mfZipDuration = gpAPIAnimation->AnimationGetDuration(buffer[0]);
                }
                gpAPIUtil->FreeWorkBuffer(count * 4 + 8, buffer);
            }
        }
    }
    // Only the first zip target in the arguments is used. The handle is kept after this state
    // because UpdatePerch takes its facing from the same object.
    mhZipTarget = mArgs.zipTargets.uiCount != 0 && gpAPIGameObj != nullptr
                      ? gpAPIGameObj->FindGameObjFromCRC(257, mArgs.zipTargets.auiCRC[0])
                      : kInvalidGameObjHandle;
    muiZipCurve = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(27, mFight.uiZipCurveCRC) : kAtkNone;
    mfStateTimer = -1000.0f;
    SetZeroGravity();
    mbTrackTarget = 1;
}

void CEO::UpdateWebZip(float dt) {
    mfStateTimer += dt;
    // Without a zip target the destination is the boss's own position, so the distance is zero and
    // it perches where it stands.
    BXVector3 zip = OwnPos();
    if (mhZipTarget != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(mhZipTarget, nullptr, nullptr, nullptr, nullptr, &zip);
    }
    if (mbTrackTarget) TurnToward(dt, zip);
    if (mfStateTimer > 0.0f) {
        // The curve is read with the seconds flown, capped at 1, and scales the constant velocity.
        // Without a curve the factor is 1 and the speed is even.
        const float x = mfStateTimer < 1.0f ? mfStateTimer : 1.0f;
        const float speed = gpAPICurve != nullptr && muiZipCurve != kAtkNone ? gpAPICurve->GetYFromXPercent(muiZipCurve, x) : 1.0f;
        SetVelocity(mvDirection * speed);
    }
    if (AnimDone(40)) {
        mbTrackTarget = 0;
        bool atOnce = false;
        // The direction is fixed once, when the wind-up ends. With 12 units to go and a clip of
        // 1.5 s, the base speed is 8 units per second.
        mvDirection = ZipDirection(zip - OwnPos(), mfZipDuration, &atOnce);
        if (atOnce && gpAPIGameObj != nullptr) {
            const BUVector3 p = AtkBU(zip);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
            VK_LOG("boss", "F%u %s zip at once: no clip duration", camlog::Frame(), LogName());
        }
        // The flight clip also plays after an instant placement. The direction is zero then, so
        // the velocity set during that clip is zero as well.
        PlayAnim(41, 24, 0.2f);
        mfStateTimer = 0.0f;
    } else if (AnimDone(41)) {
        mfStateTimer = -1000.0f;
        // Gravity is off, so the flight velocity has to be cleared explicitly or the boss would
        // drift past its perch.
        SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
        PlayAnim(42, 16, 0.0f);
    } else if (AnimDone(42)) {
        SetNextState(kState_Perch);
    }
}
void CEO::ExitWebZip(uint32_t) {
    EnableGravity();
    KillWeb();
}

// Coming back from a perch shot, the boss goes straight to clip 44 and skips 43. The end of 43 is
// what stops the turning, so in that case it keeps turning for the whole perch.
void CEO::EnterPerch(uint32_t from) {
    if (from == kState_PerchWebShot) PlayAnim(44, 1, 0.2f);
    else PlayAnim(43, 24, 0.2f);
    SetZeroGravity();
    mbTrackTarget = 1;
    mfStateTimer = 0.0f;
}
// Holds the perch for 3 s and then picks the next attack from the target's state.
void CEO::UpdatePerch(float dt) {
    mfStateTimer += dt;
    if (mfStateTimer <= 3.0f) {
        if (mbTrackTarget && mhZipTarget != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(mhZipTarget, nullptr, nullptr, nullptr, &at, &pos);
            // Looks at a point 10 units in front of the zip target, so the boss faces the way that
            // object faces: at (0, 5, 0) facing (0, 0, 1) the point is (0, 5, 10).
            TurnToward(dt, AtkBX(pos) + AtkBX(at) * 10.0f);
        }
        if (AnimDone(43)) {
            mbTrackTarget = 0;
            PlayAnim(44, 1, 0.2f);
        }
        return;
    }
    // Starts at 0 so that a missing or silent target reads as "bit not set" and leads to the
    // stomp.
    uint32_t flags = 0;
    const GameObjHandle target = Target();
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_GetPlayerStateFlags, &flags);
    if ((flags & 0x40u) == 0) {
        SetNextState(kState_Stomp);
    } else {
        TryPlayGrunt(kGrunt_PerchShot);
        SetNextState(kState_PerchWebShot);
    }
}
void CEO::ExitGravity(uint32_t) { EnableGravity(); }

void CEO::EnterPerchWebShot(uint32_t) {
    mKnowledgeBank.mbTargetReachable = 0;
    mfStateTimer = -1000.0f;
    PlayAnim(45, 24, 0.2f);
    SetZeroGravity();
    SetDef(4);
}
// Clip 45, then 46 held for 2 s, then 47. The state returns to the perch, whose 3 s start again
// before the next choice, so shots can repeat as long as the target's flag stays set.
void CEO::UpdatePerchWebShot(float dt) {
    mfStateTimer += dt;
    if (AnimDone(45)) {
        mfStateTimer = 0.0f;
        PlayAnim(46, 1, 0.2f);
    } else if (mfStateTimer > 2.0f) {
        mfStateTimer = -1000.0f;
        PlayAnim(47, 24, 0.2f);
    } else if (AnimDone(47)) {
        SetNextState(kState_Perch);
    }
}

// ---------------------------------------------------------------------------------------------
// Stomp

namespace {
// Changes one bit of the boss's physics context and keeps the others. It is cleared while the
// stomp is prepared, set at take-off, and set again on exit in case the state ends before
// take-off.
void StompContextBit0(bool on) {
    if (gpAPIPhysic == nullptr) return;
    const uint32_t c = gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr);
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, on ? (c | 1u) : (c & ~1u));
}
}  // namespace

// Prepares the leap only. The flight direction is filled in later by CreateStompWeb, when the web
// animation event arrives during this state.
void CEO::EnterStomp(uint32_t) {
    BodyPrimFlags(true, 0x40);
    mKnowledgeBank.mbTargetReachable = 0;
    mfStateTimer = -1000.0f;
    PlayAnim(48, 24, 0.2f);
    mbStompFlying = 0;
    mbStompCaught = 0;
    mbTrackTarget = 1;
    SetZeroGravity();
    SetDef(6);
    SetAttackObject(0x54);
    StompContextBit0(false);
}

void CEO::UpdateStomp(float dt) {
    // 1.
    mfStateTimer += dt;
    if (mbTrackTarget) TurnToward(dt, mKnowledgeBank.mvTargetPos);
    // 2. The flight along the direction vector at 150.
    if (mbStompFlying) {
        // CreateStompWeb and the catch in HandlePhysicPrimCol both write this vector, at differing
        // lengths, so it is normalised on each update. (0, -6, 8) has length 10 and becomes a
        // velocity of (0, -90, 120). A zero vector leaves velocity and pose alone.
        BXVector3 d = mvDirection;
        const float l = std::sqrt(d.SquaredLength());
        if (l > 1e-6f) {
            d = d * (1.0f / l);
            SetVelocity(d * kStompSpeed);
            // Pitches the body along the flight. If the flight runs along the side axis the cross
            // product vanishes and the old orientation is kept.
            BXVector3 up = d.Cross(SideAxis());
            if (up.SquaredLength() > 1e-12f && gpAPIGameObj != nullptr) {
                up.Normalize();
                const BUVector3 u = AtkBU(up), a = AtkBU(d);
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &u, &a, nullptr);
            }
        }
    }
    // 3.
    if (AnimDone(48)) {
        mfStateTimer = 0.0f;
        PlayAnim(49, 24, 0.2f);
        // The timer was set to 0 just above, so this flag and the 0.75 s limit start together. At
        // a speed of 150 that is roughly 112 units of flight.
        mbStompFlying = 1;
        mbTrackTarget = 0;
        StompContextBit0(true);
        return;
    }
    // 4. Landed (or 0.75 s of flight).
    if (mfStateTimer > 0.75f) {
        // A caught hero does not end the flight early; the outcome is settled here once the time
        // is up. A lethal grab close enough to the object goes to the Grabbed state, with the hero
        // released by message, and other catches go on to the stomp grab.
        if (mbStompCaught) {
            if (AskLethal(mhGrabbed) && CheckCloseToObject(16.0f)) {
                PostSelf(kMsg_CEOReleaseHero, nullptr, 0);
                mbStompFlying = 0;
                SetNextState(kState_Grabbed);
            } else {
                SetNextState(kState_StompGrab);
            }
            return;
        }
        if (CheckCloseToObject(16.0f)) {
            VK_LOG("boss", "F%u %s stomp land at the portal", camlog::Frame(), LogName());
            SetNextState(kState_Grabbed);
            return;
        }
        VK_LOG("boss", "F%u %s stomp land", camlog::Frame(), LogName());
        // The landing ends the flight: without gravity nothing else would stop its 150 m/s.
        SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
        LevelAt();
        // Parks the timer so that this landing branch runs once and the landing clip is not
        // restarted on the next update.
        mfStateTimer = -1000.0f;
        PlayAnim(50, 24, 0.2f);
        KillWeb();
        mbStompFlying = 0;
        return;
    }
    // 5.
    if (AnimDone(50)) {
        // The tentacle strike belongs to fights with portal spots. EnterWebZip showed the tentacle
        // under the same condition, so it is hidden again here.
        if (mArgs.portalSpots.uiCount != 0) {
            DoTentacleAttack();
            HideTentacle();
        }
        SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
        SetTransitionState();
    }
}

void CEO::ExitStomp(uint32_t next) {
    // When the stomp grab follows, these actions wait for ExitStompGrab, so that they are sent
    // once for the stomp and grab together.
    if (next != kState_StompGrab) SendActionList(CEOArgs::kOffStompLeftActions);
    LevelAt();
    KillWeb();
    BodyPrimFlags(false, 0x40);
    SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    mHitHelper.Reset();
    EnableGravity();
    StompContextBit0(true);
}

// Boss and hero play matched clips: variant 0 pairs boss clip 52 with hero clip 1, variant 1 pairs
// 53 with hero clip 2.
void CEO::EnterStompGrab(uint32_t) {
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    // The lowest random bit picks the variant, and an even number selects the alternative.
    mbStompGrabAlt = (r & 1u) == 0 ? 1 : 0;
    PlayAnim(mbStompGrabAlt ? 53 : 52, 24, 0.2f);
    TryPlayGrunt(kGrunt_StompGrab);
    SetDef(8);
    SendHeroControl(mhGrabbed, mhHeroGrabAnims[mbStompGrabAlt ? 2 : 1], 24, 0.05f);
    // The grab camera is left out for a lethal grab.
    if (!AskLethal(mhGrabbed) && mhGrabCamera != kInvalidGameObjHandle) {
        const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
        RegisterCamData data;
        data.hCamera = mhGrabCamera;
        data.uiPriority = 23;
        data.uiLayer = 1;
        if (CameraManager::RegisterCamera(manager, data) && gpAPILogic != nullptr) {
            // The camera is told to follow a bone of the boss, given as the object's handle and
            // the bone's index. This is done only after the registration succeeded.
            uint32_t follow[2] = {mhOwnObject, gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kGrabCameraBoneCRC) : kNoBone};
            gpAPILogic->SendMessage(mhGrabCamera, nullptr, kMsg_SetFocusTarget, follow);
            VK_LOG("boss", "F%u %s grab camera on", camlog::Frame(), LogName());
        }
    }
}

// After the opening clip, a ray picks the finish by whether something stands in front of the boss,
// and the end of that finishing clip ends the state.
void CEO::UpdateStompGrab(float) {
    if (AnimDone(52) || AnimDone(53)) {
        PSRayIntersectionOut out;
        const BXVector3 from = OwnPos() + BXVector3(0.0f, 1.0f, 0.0f);
        // The ray starts one unit above the boss's position and reaches 14 units along its facing.
        const bool hit = PhysicUtil::Raycast(from, AtAxis() * 14.0f, 0.0f, 1, 0x3400101u, kGameObjHandle_Self, out) != 0;
        // The variant chosen on entry is kept through the finish. With an obstacle and the
        // alternative variant, the boss plays 57 and the hero plays entry 6; without the obstacle
        // it would be 55 and 4.
        const uint32_t anim = hit ? (mbStompGrabAlt ? 57 : 56) : (mbStompGrabAlt ? 55 : 54);
        const uint32_t hero = hit ? (mbStompGrabAlt ? 6 : 5) : (mbStompGrabAlt ? 4 : 3);
        PlayAnim(anim, 24, 0.2f);
        SendHeroControl(mhGrabbed, mhHeroGrabAnims[hero], 24, 0.05f);
        VK_LOG("boss", "F%u %s stomp grab finish %u hero %u", camlog::Frame(), LogName(), anim, hero);
    } else if (AnimDone(54) || AnimDone(55) || AnimDone(56) || AnimDone(57)) {
        SetTransitionState();
    }
}

// Undoes the grab whether it finished or was cut short: the follow-up actions, the camera, the
// outside control of a caught hero and the ropes.
void CEO::ExitStompGrab(uint32_t) {
    SendActionList(CEOArgs::kOffStompLeftActions);
    const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
    RegisterCamData data;
    data.hCamera = mhGrabCamera;
    data.uiPriority = 24;
    data.uiLayer = 3;
    if (manager != kInvalidGameObjHandle) CameraManager::UnregisterCamera(manager, data);
    if (mbStompCaught) StopExternalControl();
    KillWeb();
}

// ---------------------------------------------------------------------------------------------
// Web ropes

namespace {

// The start is tied to the hand bone rather than to a fixed point, so the rope follows the boss's
// hand while it moves.
GameObjHandle MakeCEORope(GameObjHandle self, uint32_t handBone, const PositionHelper& end, float tunable) {
    WebRopeData data;
    data.Start = PositionHelper(self, handBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
    data.End = end;
    data.uiFlags = 0x10;
    data.uiTextureCRC = CEO::kWebRopeResourceCRC;
    data.fStretchSpeed = tunable;
    data.fBezierTension = 0.1f;
    return WebRope::CreateRope(&data, true);
}

}  // namespace

namespace {
// Which rope is made next: the first while it is free, else the second (-1: both taken).
int32_t FreeRopeSlot(const GameObjHandle ropes[2]) {
    if (ropes[0] == kInvalidGameObjHandle) return 0;
    if (ropes[1] == kInvalidGameObjHandle) return 1;
    return -1;
}
}  // namespace

// Makes one rope per web event. The first event finds slot 0 free and uses the right hand, the
// second uses the left, and further events do nothing until KillWeb empties the slots.
void CEO::CreateZipWeb() {
    const int32_t i = FreeRopeSlot(mhWebRopes);
    if (i < 0 || mhZipTarget == kInvalidGameObjHandle) return;
    const uint32_t hand = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, i == 0 ? kRightHandBoneCRC : kLeftHandBoneCRC) : kNoBone;
    mhWebRopes[i] = MakeCEORope(mhOwnObject, hand, PositionHelper(mhZipTarget, nullptr, Enums::kPositionOffset_World, nullptr), 150.0f);
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhZipTarget, nullptr, nullptr, nullptr, nullptr, &p);
    VK_LOG("boss", "F%u %s web rope %d to %.2f %.2f %.2f", camlog::Frame(), LogName(), i, double(p.x), double(p.y), double(p.z));
}

void CEO::CreateGrabWeb() {
    const int32_t i = FreeRopeSlot(mhWebRopes);
    const GameObjHandle target = Target();
    if (i < 0 || target == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    const uint32_t hand = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, i == 0 ? kRightHandBoneCRC : kLeftHandBoneCRC);
    // The slot chooses the target's bone as well as the boss's hand, so two ropes hold the hero at
    // different places and move with those bones.
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(target, nullptr, kGrabWebBoneCRC[i]);
    mhWebRopes[i] = MakeCEORope(mhOwnObject, hand, PositionHelper(target, bone, nullptr, Enums::kPositionOffset_Bone, nullptr), 150.0f);
    const BXVector3 p = mKnowledgeBank.mvTargetPos;
    VK_LOG("boss", "F%u %s web rope %d to %.2f %.2f %.2f", camlog::Frame(), LogName(), i, double(p.x), double(p.y), double(p.z));
}

// Besides making the ropes, this sets mvDirection, the course UpdateStomp flies. The web event
// therefore has to arrive before the wind-up clip ends, or the stomp flies along an older
// direction.
void CEO::CreateStompWeb() {
    const BXVector3 start = mKnowledgeBank.mvTargetPos + BXVector3(0.0f, 1.0f, 0.0f);
    PSRayIntersectionOut out;
    BXVector3 g = start;
    g.y = start.y - 30.0f;
    if (PhysicUtil::Raycast(start, BXVector3(0.0f, -30.0f, 0.0f), 0.0f, 1, 0x2400001u, kGameObjHandle_Self, out) != 0) {
        // The fraction tells how much of the 30-unit ray was used. From a start height of 5, a
        // fraction of 0.1 puts the ground at 5 - 3 = 2; without a hit the point stays 30 units
        // below the start.
        g.y = start.y - out.fFraction * 30.0f;
    }
    BUVector3 boneA = AtkBU(OwnPos());
    if (gpAPI3dObj != nullptr && muiBoneA != kNoBone) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiBoneA, nullptr, nullptr, nullptr, &boneA);
    // Measured from 3 units above the bone to the ground point, then raised by 1. With the ground
    // at 0 and the bone at 10, y is 0 - 13 + 1 = -12.
    mvDirection = g - (AtkBX(boneA) + BXVector3(0.0f, 3.0f, 0.0f));
    mvDirection.y += 1.0f;
    // A horizontal vector across the flight, which spreads the rope ends one unit to either side
    // of the ground point. For a vertical flight it is zero and both ropes end at the same spot.
    BXVector3 s = mvDirection.Cross(BXVector3(0.0f, 1.0f, 0.0f));
    if (s.SquaredLength() > 1e-12f) s.Normalize();
    const float tunable[2] = {150.0f, 140.0f};
    const BXVector3 ends[2] = {g - s, g + s};
    // Both ropes at once: the first to G - S, the second to G + S.
    KillWeb();
    for (int32_t i = 0; i < 2; ++i) {
        const uint32_t hand = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, i == 0 ? kRightHandBoneCRC : kLeftHandBoneCRC) : kNoBone;
        const BXVector3 end = ends[i];
        mhWebRopes[i] = MakeCEORope(mhOwnObject, hand, PositionHelper(kInvalidGameObjHandle, &end, Enums::kPositionOffset_World, nullptr), tunable[i]);
        VK_LOG("boss", "F%u %s web rope %d to %.2f %.2f %.2f", camlog::Frame(), LogName(), i, double(end.x), double(end.y), double(end.z));
    }
}

// Clearing the handles frees the slots for FreeRopeSlot and makes repeated calls harmless, which
// matters because landing and exit both call this.
void CEO::KillWeb() {
    for (GameObjHandle& rope : mhWebRopes) {
        if (rope != kInvalidGameObjHandle) WebRope::KillRope(rope);
        rope = kInvalidGameObjHandle;
    }
}

// ---------------------------------------------------------------------------------------------
// Body contacts

bool CEO::HandlePhysicPrimCol(const PhysicPrimCollision_MsgData& msg) {
    const GameObjHandle other = msg.hOther;
    const bool hittable = gpAPIGameObj != nullptr && (gpAPIGameObj->GetGroupMask(other, nullptr) & kHittableGroup) != 0;
    // An object is struck once per list: after it is recorded, further contacts are not fresh
    // until ClearList or Reset.
    const bool fresh = hittable && !mHitHelper.WasHit(other);
    const uint32_t state = GetCurrentState(kMainLayer), next = GetNextState(kMainLayer);
    // 1. An attack primitive.
    if (msg.uiOwnPrimitiveId != muiBodyPrim && msg.uiOwnPrimitiveId != muiWebShotPrim && fresh) {
        // A pending heavy hit stays valid only if the object touched answers as lethal.
        if (mbHeavyHitPending && !AskLethal(other)) mbHeavyHitValid = 0;
        mHitHelper.OnCollisionHit(&msg);
        return true;
    }
    // 2. The stomp catching the hero.
    const uint32_t group = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGroupId(other, nullptr) : 0;
    if (state == kState_Stomp && (next == kState_Stomp || next == 0xFFFFu) && fresh && group == 13) {
        // Contacts before take-off, or after the catch, are left unhandled, so the seize message
        // goes out once per stomp.
        if (!mbStompFlying || mbStompCaught) return false;
        mhGrabbed = other;
        if (AskLethal(other) && CheckCloseToObject(16.0f)) {
            mbStompFlying = 0;
            SetNextState(kState_Grabbed);
            return true;
        }
        const float l = std::sqrt(mvDirection.SquaredLength());
        // The length is removed first so that the drop below always has the same weight. A level
        // (0.6, 0, 0.8) becomes (0.6, -0.5, 0.8), bending the path down by about 27 degrees;
        // UpdateStomp restores the speed.
        if (l > 1e-6f) mvDirection = mvDirection * (1.0f / l);
        mvDirection.y -= 0.5f;
        mbStompCaught = 1;
        char name[40];
        MakeLogName(other, name, sizeof name);
        VK_LOG("boss", "F%u %s stomp caught %s", camlog::Frame(), LogName(), name);
        const uint8_t seize[8] = {};
        PostSelf(kMsg_BossGrabSeize, seize, sizeof seize);
        return true;
    }
    // 3. The web shot's body.
    if (state == kState_WebShot && fresh) {
        mHitHelper.OnCollisionHit(&msg);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Animation events and timers

bool CEO::HandleAnimEventCEO(const void* data, uint32_t size) {
    // An unknown size is accepted as a bare event record; a known size must cover at least that
    // record.
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < kCEOEventBytes)) return false;
    AnimEvent_MsgData ev;
    std::memcpy(&ev, data, sizeof ev);
    switch (ev.uiEventId) {
        case kAnimEvent_GrabBlow: {
            const CEOAttackArgs def = mFight.uiAttackCount > 8 ? mFight.aAttacks[8] : CEOAttackArgs();
            HitData hit;
            hit.uiType = def.uiHitType;
            hit.uiEffect = def.uiWord2;
            hit.uiWord = def.uiWord3;
            hit.fForce = def.fForce;
            hit.iDamage = int32_t(def.uiDamage);
            hit.hAttacker = mhOwnObject;
            // A blow without a grabbed hero counts as handled but hurts nobody.
            if (mhGrabbed == 0 || mhGrabbed == kInvalidGameObjHandle) return true;
            // Records the hero on the hit list, so a body contact during the same grab is not
            // taken as a second fresh hit.
            mHitHelper.AddHit(mhGrabbed);
            uint8_t wire[HitData::kWireSize];
            hit.ToBytes(wire);
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhGrabbed, nullptr, kMsg_HitData, wire, HitData::kWireSize, kPostQueue_Auto);
            return true;
        }
        case kAnimEvent_KillWeb:
        case kAnimEvent_Web:
        case kAnimEvent_WebShot:
        case kAnimEvent_ClearHits:
        case kAnimEvent_Trails: {
            // Run on the main thread: the event record, with its argument record when it came along.
            uint8_t copy[kCEOEventBytes + CEO::kTrailCount * 4 + 64] = {};
            // With an unknown size only the event record is copied, since reading further might
            // run past the data. A trail event sent that way is later refused for its missing
            // arguments.
            uint32_t n = size == GLPostedMessage::kUnknownSize ? kCEOEventBytes : size;
            if (n > sizeof copy) n = sizeof copy;
            std::memcpy(copy, data, n);
            PostSelf(kMsg_PostAnimEvent, copy, n);
            return true;
        }
        default:
            return false;
    }
}

// Does the work for events reposted by HandleAnimEventCEO. The state is read when the message is
// handled, so a web event handled after its state has ended makes no rope.
bool CEO::HandlePostAnimEvent(const void* data, uint32_t size) {
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < kCEOEventBytes)) return false;
    AnimEvent_MsgData ev;
    std::memcpy(&ev, data, sizeof ev);
    const uint32_t state = GetCurrentState(kMainLayer);
    switch (ev.uiEventId) {
        case kAnimEvent_Web:
            if (state == kState_WebZip) CreateZipWeb();
            else if (state == kState_Stomp) CreateStompWeb();
            else if (state == kState_StompGrab) CreateGrabWeb();
            return true;
        case kAnimEvent_Trails: {
            TrailEvent t;
            const uint32_t argBytes = size == GLPostedMessage::kUnknownSize || size < kCEOEventBytes ? 0 : size - kCEOEventBytes;
            if (!ReadTrailEvent(static_cast<const uint8_t*>(data) + kCEOEventBytes, argBytes, t)) {
                VK_LOG("boss", "F%u %s trail event refused: its record is short", camlog::Frame(), LogName());
                return true;
            }
            // The first trail slot doubles as the "trails running" flag. While it is set, a new
            // trail event is dropped without touching the timers.
            if (!TrailEventStarts(miTrailIndices[0] != -1, t.uiCount, t.fPause, t.fEnd)) return true;
            for (uint32_t i = 0; i < t.uiCount; ++i) {
                // Trail ids in the event count from 1 and the engine's from 0, so id 3 drives
                // trail 2.
                const uint32_t id = t.auiTrails[i] - 1;
                if (gpAPI3dObj != nullptr) {
                    gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, true, id);
                    gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, false, id);
                }
                miTrailIndices[i] = int32_t(id);
            }
            if (gpAPIGameObj != nullptr) {
                // Both timers run from now, so the end time is measured from the event and not
                // from the pause.
                gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_TrailPause, t.fPause, true);
                gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_TrailEnd, t.fEnd, true);
            }
            VK_LOG("boss", "F%u %s trails %u", camlog::Frame(), LogName(), t.uiCount);
            return true;
        }
        case kAnimEvent_KillWeb:
            KillWeb();
            return true;
        case kAnimEvent_WebShot:
            // Nonzero event data means the left hand, zero the right.
            ShootWebShot(ev.uiData != 0);
            return true;
        case kAnimEvent_ClearHits:
            mHitHelper.ClearList();
            return true;
        default:
            return false;
    }
}

int32_t CEO::HandleTimer(uint32_t id) {
    switch (id) {
        case kTimer_TrailPause:
            // The running trails sit at the front of the array, so the first -1 ends the loop.
            // They are paused but stay enabled until the end timer.
            for (uint32_t i = 0; i < kTrailCount && miTrailIndices[i] != -1; ++i) {
                if (gpAPI3dObj != nullptr) gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, true, uint32_t(miTrailIndices[i]));
            }
            return 3;
        case kTimer_TrailEnd:
            for (uint32_t i = 0; i < kTrailCount && miTrailIndices[i] != -1; ++i) {
                if (gpAPI3dObj != nullptr) gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, false, uint32_t(miTrailIndices[i]));
                // Freeing the slots, the first one above all, is what lets the next trail event
                // start.
                miTrailIndices[i] = -1;
            }
            return 3;
        default:
            return BaseAI::HandleTimer(id);
    }
}
