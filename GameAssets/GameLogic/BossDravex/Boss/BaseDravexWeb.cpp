// The Dravex boss's ranged side: the homing web shot with its aim blend, the web zip to a zip
// point, the two blinded states and the Schmu goo objects it launches, recalls or drops on the
// hero. Writes channel boss: "shot <n> lead <l> from <bone>", "zip to x y z scale sy sz",
// "schmu launch <spot> at x y z" or "schmu launch none", "schmu recall <t>".
#include <cmath>
#include <cstring>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector4.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTiny = 1e-6f;
constexpr float kShotBlend = 0.15f;

// kMsg_WebShotTarget's record: target, shooter, lead, the target's aim word.
struct WebShotTargetRecord {
    GameObjHandle hTarget;
    GameObjHandle hShooter;
    float afLead[3];
    uint32_t uiBone;
};
// Two handles, three floats and one word give 4 + 4 + 12 + 4 = 24 bytes; the message carries only
// a pointer, so the size is pinned here.
static_assert(sizeof(WebShotTargetRecord) == 24);

BUVector3 ToBU(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }
BXVector3 ToBX(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

uint32_t BaseDravex::NextShotCount(uint32_t count, bool antiAir, bool* startTimer) {
    // The timer is asked for only by the first shot of an anti-air series, when the count is still
    // 0; later shots do not restart it.
    if (startTimer != nullptr) *startTimer = antiAir && count == 0;
    // Outside the anti-air case the count jumps to the maximum, which makes ShotLead return zero:
    // such shots are fired without a lead.
    if (!antiAir) return kMaxShotCount;
    return count + 1 < kMaxShotCount ? count + 1 : kMaxShotCount;
}

BXVector3 BaseDravex::ShotLead(const BXVector3& velocity, uint32_t count) {
    const float lengthSq = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    // The negated test also refuses a NaN velocity. The count test matters for the line below,
    // where an unsigned count above the maximum would wrap to a huge lead.
    if (!(lengthSq > 0.0f) || count >= kMaxShotCount) return BXVector3(0.0f, 0.0f, 0.0f);
    // The lead's length is the number of counts left, whatever the target's speed, and only its
    // direction comes from the velocity. One count below the maximum, a velocity of (0, 0, 6)
    // gives a scale of 1/6 and a lead of (0, 0, 1).
    const float scale = float(kMaxShotCount - count) / std::sqrt(lengthSq);
    return BXVector3(velocity.x * scale, velocity.y * scale, velocity.z * scale);
}

// Maps the size of an angle to a blend fade, ignoring its sign: a quarter of pi gives 0.5, and
// half of pi or more gives 1.
float BaseDravex::AimFade(float angle) {
    float a = std::fabs(angle);
    // The negated comparison lets NaN in here along with angles that are too large; NaN is treated
    // as no angle, and the rest is held at half of pi.
    if (!(a <= kHalfPi)) a = std::isnan(angle) ? 0.0f : kHalfPi;
    const float fade = a * 2.0f / 3.1415927f;
    // The fade has a floor of 0.001, so it never becomes exactly zero, even when the aim is level.
    return fade > 0.001f ? fade : 0.001f;
}

float BaseDravex::ZipScale(float wanted, float clip) {
    // A clip that does not move along the axis would give an endless scale: keep 1 there.
    return std::fabs(clip) > kTiny ? wanted / clip : 1.0f;
}

// ---------------------------------------------------------------------------------------------
// The web shot

void BaseDravex::ShootProjectile(const void* args) {
    // 1. The lead counter.
    bool startTimer = false;
    // The counter moves before the lead is worked out, so the first anti-air shot already uses
    // count 1. It also moves when no shot can be copied further down.
    muiShotCount = NextShotCount(muiShotCount, mbAntiAirCounter != 0, &startTimer);
    if (startTimer && gpAPIGameObj != nullptr && maTimers[0] != 0xFFFFFFFFu) {
        gpAPIGameObj->TimerReset(maTimers[0]);
        gpAPIGameObj->TimerSetInterval(maTimers[0], kShotCountWindow);
        gpAPIGameObj->TimerStart(maTimers[0]);
    }
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // 2. The copy of the fight's template.
    const uint32_t templateCRC = mParams.uiFightKind == 2 ? kWebShotTemplateKind2CRC : kWebShotTemplateCRC;
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(258, templateCRC);
    const GameObjHandle shot = source != kInvalidGameObjHandle ? gpAPIGameObj->Copy(source, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    // 3. The muzzle: the selector word of the action's record (ShootProjectileArgs, byte 12).
    uint32_t selector = 0;
    // The selector is copied out byte by byte because args is untyped and may not be aligned. Null
    // args leave it at 0, which picks the standard muzzle.
    if (args != nullptr) std::memcpy(&selector, static_cast<const uint8_t*>(args) + 12, 4);
    const uint32_t boneCRC = selector != 0 ? kMuzzleBoneAltCRC : kMuzzleBoneCRC;
    // The index must name the same bone as the CRC chosen above: the index is used for the
    // position, the CRC only for the log.
    const uint32_t bone = maBones[selector != 0 ? 4 : 3];
    // These are the fallbacks for a missing bone or 3D API: the shot then leaves from the boss's
    // own position with the world's x axis as its right.
    BUVector3 right(1.0f, 0.0f, 0.0f), muzzle = ToBU(OwnPos());
    if (gpAPI3dObj != nullptr && bone != kNoBone) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &right, nullptr, nullptr, &muzzle);
    // 4. The aim point and the aim record (kMsg_WebShotAim, the table's kMsg_GetProjectileSpeed).
    const BXVector3 aim = mKnowledgeBank.mvTargetAimPos;
    float aimRecord[4] = {kWebShotAimWord, right.x, right.y, right.z};
    const GameObjHandle target = mDefaultTarget.hTarget;
    // Despite the name of the message, the record carries the aim word and the muzzle's right axis
    // to the shot, and nothing is read back from it.
    if (shot != kInvalidGameObjHandle) gpAPILogic->SendMessage(shot, nullptr, kMsg_GetProjectileSpeed, aimRecord);
    // 5. The target's velocity (zero unanswered).
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    if (target != kInvalidGameObjHandle) gpAPILogic->SendMessage(target, nullptr, kMsg_GetVelocity, velocity);
    // 6. The shot's frame.
    BXVector3 d = aim - ToBX(muzzle);
    const float length = d.Length();
    // With the aim point on the muzzle there is no direction to normalise, so the shot faces along
    // the world's z axis.
    d = length > kTiny ? d * (1.0f / length) : BXVector3(0.0f, 0.0f, 1.0f);
    // The order of the cross product decides the sign: a front of (0, 0, 1) and a right of (1, 0,
    // 0) give (0, 1, 0), while the reverse order would turn the shot upside down.
    const BXVector3 up = d.Cross(ToBX(right));
    // 7. The lead.
    const BXVector3 lead = ShotLead(BXVector3(velocity[0], velocity[1], velocity[2]), muiShotCount);
    VK_LOG("boss", "F%u %s shot %u lead %.2f from 0x%08X", camlog::Frame(), LogName(), muiShotCount, double(lead.Length()), boneCRC);
    // A failed copy is handled this late so that the counter and the shot's log line are the same
    // with or without a projectile.
    if (shot == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u %s shot template 0x%08X not copied", camlog::Frame(), LogName(), templateCRC);
        return;
    }
    // The lead is not added to the shot's front. The projectile is set facing the plain aim point
    // and receives the lead in this record.
    WebShotTargetRecord record{target, mhSelf, {lead.x, lead.y, lead.z}, mDefaultTarget.uiWord};
    gpAPILogic->SendMessage(shot, nullptr, kMsg_WebShotTarget, &record);
    // 8. Placed and launched (kMsg_ProjectileLaunch, the table's kMsg_LaunchProjectile).
    gpAPIGameObj->Activate(shot, nullptr, 1);
    const BUVector3 upBU = ToBU(up), front = ToBU(d);
    // The frame and muzzle position are set before the launch message, so the shot already stands
    // in place, facing its target, when it is told to fly.
    gpAPIGameObj->SetPos(shot, nullptr, &upBU, &front, &muzzle);
    SimpleProjectileData launch;
    launch.hShooter = mhSelf;
    gpAPILogic->SendMessage(shot, nullptr, kMsg_LaunchProjectile, &launch);
}

void BaseDravex::UpdateWebShotBlend() {
    const BXVector3 v = TargetPos() - OwnPos();
    BUVector3 right(1.0f, 0.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, nullptr, &front, nullptr);
    // The boss's right axis is passed as the reference here, where TurnRateTo passes the world's
    // up. AimFade drops the sign, so angles of equal size on either side give the same fade.
    const float angle = MathUtil::Get2DVectorAngle(v, ToBX(front), ToBX(right));
    if (gpAPIAnimation == nullptr) return;
    BlenderGetParams blender;
    blender.hTree = kAnimTreeCRC;
    blender.uiId = kBlenderNodeCRC;
    BlenderFadeParams fade;
    fade.fTarget = AimFade(angle);
    gpAPIAnimation->BlenderSetFade(kGameObjHandle_Self, nullptr, blender, fade);
}

void BaseDravex::PlayAdditiveWebShotHit(const HitData* hit) {
    // The side reaction on the additive node 3: set 11 from the right, else set 10. PlayAnimSet
    // plays only on the main node, so the request stays without effect (kept for the node's
    // animation data).
    BUVector3 right(1.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, nullptr, nullptr, nullptr);
    // The side is the sign of the hit direction along the boss's right axis: right (1, 0, 0) and
    // direction (0.5, 0, 0.8) give 0.5 and set 11. Without hit data, or with exactly 0, set 10 is
    // taken.
    const bool fromRight = hit != nullptr &&
                           hit->afDirection[0] * right.x + hit->afDirection[1] * right.y + hit->afDirection[2] * right.z > 0.0f;
    PlayAnimSet(fromRight ? 11 : 10, 0, 0.0f, 3, 2, 1.0f, 0.0f, false, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The Schmu goo

void BaseDravex::LaunchSchmu() {
    // This limit also guards the write to maSpawnedFX at the end, which uses the count as its
    // index.
    if (muiSpawnedFXCount >= kSpawnedFXCount || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    GameObjHandle spot = kInvalidGameObjHandle;
    // The controller answers by writing into spot; if it stays invalid there is nowhere to send
    // the goo, and nothing is copied.
    SendToController(kMsg_GetSchmuSpot, &spot);
    if (spot == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u %s schmu launch none", camlog::Frame(), LogName());
        return;
    }
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(264, kSchmuTemplateCRC);
    const GameObjHandle goo = source != kInvalidGameObjHandle ? gpAPIGameObj->Copy(source, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    // A failed copy is neither kept nor counted.
    if (goo == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u %s schmu launch none", camlog::Frame(), LogName());
        return;
    }
    gpAPIGameObj->Activate(goo, nullptr, 1);
    // The goo starts at the head bone, or at the boss's own position when that bone is missing.
    BUVector3 head = ToBU(OwnPos());
    if (gpAPI3dObj != nullptr && maBones[1] != kNoBone) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, maBones[1], nullptr, nullptr, nullptr, &head);
    gpAPIGameObj->SetPos(goo, nullptr, nullptr, nullptr, &head);
    VK_LOG("boss", "F%u %s schmu launch %s at %.2f %.2f %.2f", camlog::Frame(), LogName(), camlog::Name(spot).szText,
           double(head.x), double(head.y), double(head.z));
    // kMsg_SchmuFlyToSpot (the table's kMsg_SchmuSpotLaunch); kMsg_SchmuKind2Notice is the
    // table's kMsg_SchmuSpotLowThreshold.
    GameObjHandle fly[2] = {spot, mhSelf};
    gpAPILogic->SendMessage(goo, nullptr, kMsg_SchmuSpotLaunch, fly);
    GameObjHandle launched = goo;
    SendToController(kMsg_SchmuLaunched, &launched);
    if (mParams.uiFightKind == 2) gpAPILogic->SendMessage(goo, nullptr, kMsg_SchmuSpotLowThreshold, nullptr);
    // Stored last, after every early return, so each counted slot holds a goo that was really
    // launched and that RecallSchmu can reach.
    maSpawnedFX[muiSpawnedFXCount++] = goo;
}

void BaseDravex::RecallSchmu() {
    // The delay is the length of the recall set 72 less a fixed lead. Each goo and the controller
    // get the same value, so they work to one time.
    float t = AnimUtil::GetFirstDuration(ResolveAnimSet(72)) - kSchmuRecallLead;
    VK_LOG("boss", "F%u %s schmu recall %.2f", camlog::Frame(), LogName(), double(t));
    // kMsg_SchmuRecall (the table's kMsg_SchmuSpotRecall).
    for (uint32_t i = 0; i < muiSpawnedFXCount && i < kSpawnedFXCount; ++i) {
        if (maSpawnedFX[i] != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(maSpawnedFX[i], nullptr, kMsg_SchmuSpotRecall, &t);
        }
        // Emptying the slots and then the count lets LaunchSchmu fill the array from index 0
        // again. The goo made by StartSchmuGameplay is not kept in this array and so is not
        // recalled here.
        maSpawnedFX[i] = kInvalidGameObjHandle;
    }
    SendToController(kMsg_SchmuSpotRecall, &t);
    muiSpawnedFXCount = 0;
}

void BaseDravex::StartSchmuGameplay() {
    // The flag allows one trap at a time: while it is set, further calls do nothing.
    if (mbHeroTrapped || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(264, kSchmuTemplateCRC);
    const GameObjHandle goo = source != kInvalidGameObjHandle ? gpAPIGameObj->Copy(source, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    if (goo != kInvalidGameObjHandle) {
        gpAPIGameObj->Activate(goo, nullptr, 1);
        // kMsg_SchmuStartGameplay (the table's kMsg_SchmuSpotStartTrap).
        GameObjHandle owner = mhSelf;
        gpAPILogic->SendMessage(goo, nullptr, kMsg_SchmuSpotStartTrap, &owner);
        if (mParams.uiFightKind == 2) gpAPILogic->SendMessage(goo, nullptr, kMsg_SchmuSpotLowThreshold, nullptr);
    }
    // Set whether or not the goo could be copied, so the grunts below are not repeated by the next
    // call.
    mbHeroTrapped = 1;
    TryPlayGrunt(kGrunt_SchmuTrap);
    if (mParams.uiFightKind != 2) TryPlayVKGrunt(kVKGrunt_SchmuTrap);
}

// ---------------------------------------------------------------------------------------------
// States

void BaseDravex::RegisterWebStates() {
// The name is pasted behind Update, Enter and Exit, so a state listed here needs all three methods
// under exactly that name. The possessed states are registered here as well, although their
// methods sit with the possession code.
#define VK_DRAVEX_WEB_STATE(id, Name)                                                                                 \
    SetStateFn(id, UpdateFn(&BaseDravex::Update##Name), StateFn(&BaseDravex::Enter##Name), StateFn(&BaseDravex::Exit##Name), \
               nullptr, nullptr, nullptr, kState_Active)
    VK_DRAVEX_WEB_STATE(kState_WebShot, WebShot);
    VK_DRAVEX_WEB_STATE(kState_WebZip, WebZip);
    VK_DRAVEX_WEB_STATE(kState_WebBlinded, WebBlinded);
    VK_DRAVEX_WEB_STATE(kState_BlindedRun, BlindedRun);
    VK_DRAVEX_WEB_STATE(kState_Possessed, Possessed);
    VK_DRAVEX_WEB_STATE(kState_WeakPossessed, WeakPossessed);
    VK_DRAVEX_WEB_STATE(kState_PossessedShort, PossessedShort);
#undef VK_DRAVEX_WEB_STATE
}

namespace {

// The aim sets of WebShot and their raised-aim partners on node 1.
void PlayShotSet(BaseDravex& boss, uint32_t set) {
    // Clears the mark of the last ended animation before the new set starts; otherwise the end of
    // the previous set could be taken for the end of this one.
    boss.mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    boss.PlayAnimSet(set, BaseDravex::kPlayNotifyEnd, kShotBlend, 0, 2, 1.0f, 0.0f, false, nullptr);
    // The raised-aim set on node 1 (flags 8): PlayAnimSet plays only on the main node, so this
    // request stays without effect; the blend's fade is still set for the node.
    boss.PlayAnimSet(set + 1, 8, kShotBlend, 1, 2, 1.0f, 0.0f, false, nullptr);
    // The fade is set once at the start of each of the three shot sets; UpdateWebShot itself does
    // not refresh it.
    boss.UpdateWebShotBlend();
}

}  // namespace

void BaseDravex::EnterWebShot(uint32_t) {
    PlaySet(47, 0);
    // This prepares the same blender, named by tree and node, whose fade UpdateWebShotBlend sets,
    // so it comes before PlayShotSet.
    if (gpAPIAnimation != nullptr) {
        BlenderGetParams blender;
        blender.hTree = kAnimTreeCRC;
        blender.uiId = kBlenderNodeCRC;
        gpAPIAnimation->BlenderSetUpdateChildren(kGameObjHandle_Self, nullptr, blender, 0xFF);
        gpAPIAnimation->BlenderSetMoveChildren(kGameObjHandle_Self, nullptr, blender, 0xFF00);
    }
    PlayShotSet(*this, 48);
    TryPlayGrunt(kGrunt_WebShot);
}

void BaseDravex::UpdateWebShot(float dt) {
    UpdateLookAt(dt, 5.0f);
    // The state runs through the sets 48, 51 and 54 and then decides anew. The else branches allow
    // one step per update. No projectile is launched here; that is left to ShootProjectile.
    if (SetCompleted(48)) {
        PlayShotSet(*this, 51);
    } else if (SetCompleted(51)) {
        PlayShotSet(*this, 54);
    } else if (SetCompleted(54)) {
        Decide();
    }
}

// Stopping the blend animations on exit covers a shot that is interrupted as well as one that ran
// to its end.
void BaseDravex::ExitWebShot(uint32_t) { StopAllBlendAnims(); }

namespace {

// Turns the boss's front about the world up by `angle` radians.
void TurnBy(float angle) {
    // UpdateWebZip calls this on each update while turning is on, and a rate of zero ends here
    // without touching the boss's frame.
    if (gpAPIGameObj == nullptr || angle == 0.0f) return;
    BUVector3 front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, &pos);
    const float c = std::cos(angle), s = std::sin(angle);
    // A positive angle turns z towards x: the front (0, 0, 1) turned by half of pi becomes (1, 0,
    // 0). The height part of the front is kept.
    const BUVector3 turned(front.x * c + front.z * s, front.y, -front.x * s + front.z * c);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &turned, &pos);
}

float FirstDuration(const BaseDravex& boss, uint32_t set) {
    return AnimUtil::GetFirstDuration(boss.ResolveAnimSet(set));
}

BXVector3 FirstDisplacement(const BaseDravex& boss, uint32_t set) {
    BXVector3 move(0.0f, 0.0f, 0.0f);
    BXVector4 rotation;
    // A set without a move counts as standing still. ZipScale then answers 1, and the zip's
    // destination keeps the height of the point.
    if (AnimUtil::GetFirstMoveByAnimDisplacement(boss.ResolveAnimSet(set), &move, &rotation) == 0) return BXVector3(0.0f, 0.0f, 0.0f);
    return move;
}

// The rate that turns the front onto `to` (flat) over `duration`.
float TurnRateTo(const BXVector3& front, const BXVector3& to, float duration) {
    // A missing or zero-length clip gives a rate of 0, so the boss does not turn, instead of a
    // division by zero.
    if (!(duration > 0.0f)) return 0.0f;
    // The height of the target direction is dropped, so only the heading is turned. An angle of
    // 1.5 over 0.5 seconds gives a rate of 3, which UpdateWebZip multiplies by dt.
    return MathUtil::Get2DVectorAngle(front, BXVector3(to.x, 0.0f, to.z), BXVector3(0.0f, 1.0f, 0.0f)) / duration;
}

}  // namespace

void BaseDravex::EnterWebZip(uint32_t) {
    PlaySet(102, 0);
    mbZipLanded = 0;
    if (mhZipPoint == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 point(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhZipPoint, nullptr, nullptr, nullptr, nullptr, &point);
    mvZipDest = ToBX(point);
    // The landing set 104 still moves the boss vertically, so the flight has to end that much
    // lower: for a point at height 10 and a landing that rises 1.5, the flight aims at 8.5.
    mvZipDest.y -= FirstDisplacement(*this, 104).y;
    // The turn is spread over the length of set 102, so the boss faces the zip point about when
    // the flight set begins.
    mfZipTurnRate = TurnRateTo(Forward(), mvZipDest - OwnPos(), FirstDuration(*this, 102));
    mbZipTurning = 1;
    // Gravity would pull the boss off the path given by the animation; ExitWebZip turns it on
    // again.
    EnableGravity(false);
    EnableMoveByAnimYVel(true);
    EnableStagedCam(false, 1);
}

void BaseDravex::UpdateWebZip(float dt) {
    // The turn of the alignment (no travel: the animation carries the boss).
    if (mbZipTurning) TurnBy(mfZipTurnRate * dt);
    if (SetPlaying(103)) UpdateInstantLookAtPoint(mvZipDest);
    if (SetCompleted(102)) {
        PlaySet(103, 0);
        const BXVector3 v = mvZipDest - OwnPos();
        const BXVector3 flat(v.x, 0.0f, v.z);
        // Takes up what the gradual turn left over. A destination straight above or below has no
        // flat direction, and the front is then left alone.
        if (flat.Length() > kTiny && gpAPIGameObj != nullptr) {
            const BUVector3 front = ToBU(flat * (1.0f / flat.Length())), up(0.0f, 1.0f, 0.0f);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, nullptr);
        }
        // Turning stays enabled, but a rate of zero makes TurnBy return at once during the flight.
        mfZipTurnRate = 0.0f;
        const BXVector3 clip = FirstDisplacement(*this, 103);
        // Set 103's own move is stretched to the zip: height to the height difference, forward
        // travel to the full length of v. For v = (0, 3, 4) and a clip move of (0, 1, 2.5) the
        // scales are 3 and 2.
        const BXVector3 scale(1.0f, ZipScale(v.y, clip.y), ZipScale(v.Length(), clip.z));
        const BXVector3 zero(0.0f, 0.0f, 0.0f);
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
        VK_LOG("boss", "F%u %s zip to %.2f %.2f %.2f scale %.3f %.3f", camlog::Frame(), LogName(), double(mvZipDest.x),
               double(mvZipDest.y), double(mvZipDest.z), double(scale.y), double(scale.z));
    } else if (SetCompleted(103)) {
        const BUVector3 still(0.0f, 0.0f, 0.0f);
        // Speed left from the flight would otherwise carry on into the landing.
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, still);
        mfZipTurnRate = TurnRateTo(Forward(), TargetPos() - OwnPos(), FirstDuration(*this, 104));
        mbZipTurning = 1;
        const BUVector3 dest = ToBU(mvZipDest);
        // The boss is put exactly on the destination, which removes any error left by the scaled
        // animation before the landing begins.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &dest);
        // The landing keeps its vertical move unscaled, which EnterWebZip has already subtracted
        // from the destination, and loses its sideways and forward moves.
        const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(0.0f, 1.0f, 0.0f);
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
        PlaySet(104, 0);
    } else if (SetCompleted(104)) {
        mbZipTurning = 0;
        // Set before Decide, so the flag is up while the next action is chosen; ExitWebZip clears
        // it.
        mbZipLanded = 1;
        Decide();
    }
}

void BaseDravex::ExitWebZip(uint32_t) {
    mbZipLanded = mbZipTurning = 0;
    EnableGravity(true);
    const BXVector3 zero(0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f);
    // The scales belong to this one zip, so they go back to 1; otherwise later animations would
    // move the boss by stretched distances.
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &one);
    EnableStagedCam(false, 1);
    // The point is used up with the zip. Without a new one, EnterWebZip returns before it sets a
    // destination or turns gravity off.
    mhZipPoint = kInvalidGameObjHandle;
}

void BaseDravex::EnterWebBlinded(uint32_t) {
    const BUVector3 still(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, still);
    PlaySet(56, 1);
    // The length of this state comes from the timer alone; the end of set 56 is not checked.
    mfStateTimer = mParams.fWebBlindedTime;
    TryPlayGrunt(kGrunt_Blinded);
}

void BaseDravex::UpdateWebBlinded(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer < 0.0f) Decide();
}

// Clearing on exit, whatever state follows, makes the next count of web hits start from zero.
void BaseDravex::ExitWebBlinded(uint32_t) { muiWebHitCount = 0; }

void BaseDravex::EnterBlindedRun(uint32_t) {
    // Slow motion belongs to fight kinds 1 and 2; in kind 0 the state runs at normal speed and
    // leads to the special dizzy state.
    if (mParams.uiFightKind == 1 || mParams.uiFightKind == 2) {
        TimeScaleManager::StartTimeScale(mParams.fSlowMoScale, mhSelf, Enums::TimeScalePriority_e(4), 2, mParams.fSlowMoIn,
                                         mParams.fSlowMoHold, mParams.fSlowMoOut, kInvalidGameObjHandle, mParams.fSlowMoExtra);
    }
    mfStateTimer = 0.0f;
    // The run's reactions on nodes 4 (set 31) and 3 (set 32): PlayAnimSet plays only on the main
    // node, so these requests stay without effect; the state lasts one update.
    PlayAnimSet(31, 0, 0.1f, 4, 2, 1.0f, 0.0f, false, nullptr);
    PlayAnimSet(32, 0, 0.1f, 3, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseDravex::UpdateBlindedRun(float dt) {
    mfStateTimer += dt;
    // The change does not depend on the timer, so the state is left on its first update.
    SetNextState(mParams.uiFightKind == 0 ? kState_SpecialDizzy : kState_Dizzy);
}

void BaseDravex::ExitBlindedRun(uint32_t next) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 0x20000);
    // The staged camera is kept running into kState_Dizzy; every other follower,
    // kState_SpecialDizzy included, has it switched off here.
    if (next != kState_Dizzy) EnableStagedCam(false, 1);
}
