// The tendril boss's grab of the hero (pre-grab, seize, bone placement, throw), its teleport, the
// stage sequences of both stages and the trigger actions by which the level drives the fight.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/MultiTentacleManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/BossMonsterTharn/Boss/MonsterTharn.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kGrabBones[3] = {0xB365A708u, 0x54DD8A0Fu, 0x431D337Cu};
// Shared by the throw-direction rays and by the ray that stops the lunge in UpdateGrab, so a
// change here alters both decisions.
constexpr uint32_t kRayMask = 0x3000021u;
constexpr uint32_t kThrowCameraPriority = 23;

BXVector3 BonePos(GameObjHandle h, uint32_t boneCRC) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    // Without the API or a valid handle the result is the world origin, so a caller can't tell a
    // missing tendril from a bone that really lies at zero.
    if (gpAPI3dObj == nullptr || h == kInvalidGameObjHandle) return BXVector3(0.0f, 0.0f, 0.0f);
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(h, nullptr, boneCRC);
    gpAPI3dObj->BoneGetWorldPos(h, nullptr, bone, nullptr, nullptr, nullptr, &p);
    return BXVector3(p.x, p.y, p.z);
}

// Distance of the first hit of a ray along `dir` of length 30 from `from`; false for none.
bool RayHit(const BXVector3& from, const BXVector3& dir, float* dist) {
    PSRayIntersectionOut out;
    // The ray is 30 units long only if `dir` is a unit vector. On a miss *dist keeps its old
    // value, which is why IsBestThrowForward sets its distances to 0 first.
    if (PhysicUtil::Raycast(from, dir * 30.0f, 0.0f, kRayMask, 0, kGameObjHandle_Self, out) == 0) return false;
    *dist = (BXVector3(out.vPoint.x, out.vPoint.y, out.vPoint.z) - from).Length();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hero control

void MonsterTharn::ExternalControlHero(bool start) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The message is laid out by hand: the boss's handle in bytes 0 to 3, the start flag in 4, a
    // constant 1 in 5, then 3 or 0 in 6, and kNoIndex in 12 to 15. The bytes between stay zero.
    uint8_t record[16] = {};
    const GameObjHandle self = mhOwnObject;
    std::memcpy(record, &self, 4);
    record[4] = start ? 1 : 0;
    record[5] = 1;
    record[6] = start ? 3 : 0;
    const uint32_t none = kNoIndex;
    std::memcpy(record + 12, &none, 4);
    gpAPILogic->SendMessage(hero, nullptr, kMsg_ExternalControl, record);
}

// Works in two messages: the hero is first asked for its animation nodes, then told to play
// maHeroAnims[heroAnim] on the first node it named. An index outside the table is dropped without
// a message.
void MonsterTharn::DriveHero(uint32_t heroAnim, uint32_t flags) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr || heroAnim >= kHeroAnims) return;
    // The hero answers three 16-byte cue records (kMsg_GetAnimCueParams); its play node is the first.
    uint8_t cues[48] = {};
    AnimCueGetParams cue;
    // Each record starts as a default cue, so an answer the hero leaves out still reads as a
    // default cue and not as zero bytes. The copies rely on AnimCueGetParams being no larger than
    // the 16-byte stride.
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(cues + 16 * i, &cue, sizeof cue);
    gpAPILogic->SendMessage(hero, nullptr, kMsg_GetAnimTreeNodes, cues);
    // The answer comes back in the same buffer, so the query has to be sent immediately and not
    // posted for later.
    std::memcpy(&cue, cues, sizeof cue);
    ControllerUpdateMsgData update;
    update.uiFlags = ControllerUpdateMsgData::kFlag_Play;
    update.mPlay.hCueRes = maHeroAnims[heroAnim];
    update.mPlay.uiFlags = flags;
    update.mPlayNode = cue;
    gpAPILogic->SendMessage(hero, nullptr, kMsg_ControllerUpdate, &update);
}

// Used in pairs: UpdateGrab registers the camera when the throw row starts, and ThrowRelease or
// ExitGrab takes it off again. Controlled universe 2 is treated as having no camera manager, and
// then nothing happens.
void MonsterTharn::RegisterGrabCamera(bool on) {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    const GameObjHandle manager = universe != 2 ? PlayerData::GetCameraManager(universe) : kInvalidGameObjHandle;
    if (manager == kInvalidGameObjHandle || mhGrabCamera == kInvalidGameObjHandle) return;
    if (!on) {
        CameraManager::UnregisterCamera(manager, mhGrabCamera);
        return;
    }
    RegisterCamData data;
    data.uiPriority = kThrowCameraPriority;
    data.uiLayer = 1;
    data.hCamera = mhGrabCamera;
    CameraManager::RegisterCamera(manager, data);
    if (gpAPILogic != nullptr) {
        // The camera is told which object and which bone to follow after it is registered; the
        // unregister path has nothing to undo for this.
        uint32_t follow[2] = {mhOwnObject, kCameraBoneCRC};
        gpAPILogic->SendMessage(mhGrabCamera, nullptr, kMsg_SetFocusTarget, follow);  // kMsg_CameraFollowTarget
    }
}

// ---------------------------------------------------------------------------------------------
// Pre-grab and grab

bool MonsterTharn::UpdatePreGrab(float dt) {
    // 1. The offset to the hero taken from the positions: straight above the boss the sensed
    // direction is not a unit vector, so direction times distance would square the height.
    const BXVector3 v = TargetOffset();
    // A height and flat distance accepted by PreGrabSkips go straight to the grab, whatever the
    // hold timer says. True is returned when a change to the grab state has been requested.
    if (PreGrabSkips(v.y, FlatDist())) {
        mbPreGrab = 0;
        VK_LOG("boss", "F%u %s pregrab grab", camlog::Frame(), LogName());
        SetNextState(kState_Grab, kMainLayer);
        return true;
    }
    // 2.
    if (Dist() >= 15.0f) {
        // From 15 units on, the warning is called off and its timer starts again from zero at the
        // next approach. The flag keeps StopPreGrab from replaying its animation while the hero
        // stays far away.
        if (mbPreGrab) {
            mfPreGrabTimer = 0.0f;
            StopPreGrab();
            mbPreGrab = 0;
        }
        return false;
    }
    // 3.
    if (!mbPreGrab) {
        // The update that starts the warning adds no time to the hold; counting begins with the
        // next one.
        mfPreGrabTimer = 0.0f;
        StartPreGrab();
        mbPreGrab = 1;
        TryPlayGruntHero(22);
        return false;
    }
    // Between 10 and 15 units the timer stands still but is not reset. A hero who waits at 9 units
    // for 0.5 s, steps back to 12 and then returns to 9 goes on from 0.5 s; one who retreats to 16
    // starts over.
    if (Dist() <= 10.0f) {
        mfPreGrabTimer += dt;
        if (mfPreGrabTimer > mArgs.fPreGrabHold) {
            mbPreGrab = 0;
            VK_LOG("boss", "F%u %s pregrab grab", camlog::Frame(), LogName());
            SetNextState(kState_Grab, kMainLayer);
            return true;
        }
    }
    return false;
}

// Changes the posture, the targeting and the level's actions, but not mbPreGrab or mfPreGrabTimer.
// UpdatePreGrab sets those beside the call and has to keep them in step.
void MonsterTharn::StartPreGrab() {
    VK_LOG("boss", "F%u %s pregrab start", camlog::Frame(), LogName());
    for (uint32_t t = 0; t < 2; ++t) PlayAnimSetTendrils(t, 5, 24, 0.2f, kMainSlot);
    mTargeting.UnregisterTarget(4);
    SendActionList(MonsterTharnArgs::kOffPreGrabStart);
}

void MonsterTharn::StopPreGrab() {
    VK_LOG("boss", "F%u %s pregrab stop", camlog::Frame(), LogName());
    for (uint32_t t = 0; t < 2; ++t) PlayAnimSetTendrils(t, 7, 24, 0.2f, kMainSlot);
    SendActionList(MonsterTharnArgs::kOffPreGrabStop);
}

void MonsterTharn::EnterGrab(uint32_t) {
    mfStateTimer = 0.0f;
    SendActionList(MonsterTharnArgs::kOffGrabEnter);
    mbPreGrab = 0;
    Play(11, 24);
    TryPlayGrunt(7);
    mbGrabRunning = 1;
    // The flags that steer UpdateGrab are cleared together, because mbGrabHalted is a latch: once
    // set, it holds the boss still until the next entry into this state.
    mbHeroHeld = mbGrabWindow = mbGrabHalted = 0;
    mbGrabPointSet = false;
    // A provisional start of the bone blend. If a tendril touches the hero, TryGrab replaces it
    // with the moment of contact.
    mfGrabBlendStart = 1.25f;
    // The blend ends with row 11's clip.
    mfGrabBlendEnd = 2.0f;
    const float duration = GetAnimDuration(0);
    // An unknown or zero clip length leaves the end at 2.0, so the blend still has a finite end.
    if (duration > 0.0f) mfGrabBlendEnd = duration;
    // The second tendril is the one whose bones the grab bends, so the cue in its rest slot is
    // stopped for the duration. ExitGrab fills that slot again with set 9 if the tendril has no
    // hits left.
    if (muiTendrilCount > 1 && mahTendrils[1] != kInvalidGameObjHandle && gpAPIAnimation != nullptr) {
        AnimCueGetParams cue;
        cue.uiId = kRestSlot;
        cue.hTree = 0;  // the object's own tree (the default handle names none)
        gpAPIAnimation->AnimCueStop(mahTendrils[1], nullptr, cue);
    }
    TendrilsColPrimGrab(true);
}

// Runs the grab by finished animation rows. The end of row 10 or 11 means either a miss and
// pursuit, or a throw: backward plays row 14, forward a uiGrabMid row. A finished row 12 or 13
// leads on to row 15, and the end of 14 or 15 returns to pursuit.
void MonsterTharn::UpdateGrab(float dt) {
    // 1.
    mfStateTimer += dt;
    const BXVector3 origin = OwnPos() + BXVector3(0.0f, 1.0f, 0.0f);
    // 2.
    if (FirstPhasePursuit() == 2 && !mbHeroHeld) UpdateLookAtPoint(dt, TargetPos(), 1.0f);
    // 3.
    if (!mbGrabRunning || mbHeroHeld || mbGrabWindow) {
        // The lunge stops for good once the hero is held, the grab window is open or the grab has
        // ended. Otherwise a wall within 6.5 units ahead stops it.
        mbGrabHalted = 1;
    } else {
        PSRayIntersectionOut out;
        if (PhysicUtil::Raycast(origin, OwnForward() * 6.5f, 0.0f, kRayMask, 0, kGameObjHandle_Self, out) != 0) mbGrabHalted = 1;
    }
    const BXVector3 v = TargetOffset();
    if (PreGrabSkips(v.y, FlatDist())) mbGrabHalted = 1;
    // Repeated in each update while halted, since a single reset would not hold against movement
    // added later.
    if (mbGrabHalted && gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    // 4.
    if (mbGrabRunning) {
        // Turning ends once the hero is held, while placing starts after 0.8 s and goes on as long
        // as the grab runs. The turn is posted before the placement, and a change here should keep
        // that order.
        if (!mbHeroHeld) PostSelf(kMsg_TharnGrabOrient);
        if (mfStateTimer > 0.8f) PostSelf(kMsg_TharnGrabPlace);
    }
    // 5.
    TryGrab();
    // 6.
    if (RowCompleted(10) || RowCompleted(11)) {
        // TryGrab has already run in this update, so a touch in the very last frame of the row
        // still counts as a catch. Closing the window here stops later ones.
        mbGrabRunning = mbGrabWindow = 0;
        if (!mbHeroHeld) {
            VK_LOG("boss", "F%u %s grab miss", camlog::Frame(), LogName());
            TryPlayGrunt(9);
            SendActionList(MonsterTharnArgs::kOffGrabMissed);
            SetPursuitState();
            return;
        }
        // The direction is chosen once, at the start of the throw, from the free space before and
        // behind the boss.
        const bool forward = IsBestThrowForward();
        const uint32_t roll = gpAPIUtil != nullptr ? uint32_t(gpAPIUtil->Rand()) : 0u;
        // Without the utility API the roll is 0 and the first forward variant is played.
        Play(forward ? uiGrabMid[roll % 2] : 14, 24);
        VK_LOG("boss", "F%u %s grab throw %s", camlog::Frame(), LogName(), forward ? "fwd" : "back");
        TryPlayGrunt(8);
        DriveHero(2, 24);
        RegisterGrabCamera(true);
        return;
    }
    // 7.
    if ((RowCompleted(12) || RowCompleted(13)) && mbHeroHeld) {
        // Only the forward rows need this second part, in which boss and hero each get their
        // follow-up animation; the backward throw is a single row.
        Play(15, 24);
        DriveHero(4, 24);
        return;
    }
    // 8.
    if (RowCompleted(15) || RowCompleted(14)) SetPursuitState();
}

void MonsterTharn::ExitGrab(uint32_t) {
    TendrilsColPrimGrab(false);
    if (muiTendrilCount > 1 && mauiHitsLeft[1] == 0) PlayAnimSetTendrils(1, 9, 8, 0.0f, kRestSlot);
    // Covers a grab that is broken off while the hero is still held. After a regular throw
    // ThrowRelease has already cleared mbHeroHeld, so the hero is not detached and handed back
    // twice.
    if (mbHeroHeld) {
        const GameObjHandle hero = PlayerData::GetObjControlled();
        if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(hero, nullptr);
        ExternalControlHero(false);
        RegisterGrabCamera(false);
        mbHeroHeld = 0;
    }
    mbGrabRunning = 0;
    mbPreGrab = 0;
    // The next pre-grab has to earn its full hold time again.
    mfPreGrabTimer = 0.0f;
}

bool MonsterTharn::TryGrab() {
    // The first test also stops a second seizure: mbHeroHeld is set below at once, before the
    // posted message has been handled.
    if (mbHeroHeld || !mbGrabWindow) return false;
    if (HeroUnavailable()) return false;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // Stays zero if the hero gives no answer, which counts as unprotected. The answer is read
    // right after the call, so this has to be a send and not a post.
    uint8_t protectedAnswer = 0;  // kMsg_QueryAbilityProtected
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_QueryDamperBlock, &protectedAnswer);
    if (protectedAnswer != 0) return false;
    const BXVector3 aim = mKnowledgeBank.mvTargetAimPos;
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        // The limit is a squared distance, so a tip must come within 0.5 units of the aim point.
        // An offset of (0.3, 0.3, 0.2) gives 0.22 and catches; (0.4, 0.3, 0.1) gives 0.26 and does
        // not.
        if ((BonePos(mahTendrils[t], kTipBoneCRC) - aim).SquaredLength() < 0.25f) {
            mbHeroHeld = 1;
            // From this moment GrabSetBonePosition stops recording the grab point and blends from
            // the last recorded one.
            mfGrabBlendStart = mfStateTimer;
            uint8_t payload[8] = {};
            PostSelf(kMsg_GrabPostureReset, payload, sizeof payload);  // kMsg_BossGrabSeize
            return true;
        }
    }
    return false;
}

void MonsterTharn::Seize(bool attach) {
    // Slow motion ends here whether or not the hero gets attached, and the handle is dropped so
    // that it no longer names a running timer.
    mhSlowMoTimer = kInvalidGameObjHandle;
    SetTimeScale(1.0f);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // If the tendril or an API is unavailable the parenting is skipped, but the hero is still put
    // under external control below.
    if (attach && hero != kInvalidGameObjHandle && muiTendrilCount > 1 && mahTendrils[1] != kInvalidGameObjHandle &&
        gpAPI3dObj != nullptr && gpAPIGameObj != nullptr) {
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(mahTendrils[1], nullptr, kHoldBoneCRC);
        // The hero becomes a child of the hold bone first and is given a zero offset afterwards.
        // Setting the position before the parenting would not place the hero on the bone.
        gpAPI3dObj->AddChild(mahTendrils[1], nullptr, hero, nullptr, bone);
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(1.0f, 0.0f, 0.0f), zero(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &zero);
        VK_LOG("boss", "F%u %s grab seize", camlog::Frame(), LogName());
    }
    ExternalControlHero(true);
    // The hero's reaction depends on flat distance: entry 0 below 6 units, entry 1 from there on.
    if (attach) DriveHero(FlatDist() < 6.0f ? 0 : 1, 1);
}

bool MonsterTharn::IsBestThrowForward() {
    const BXVector3 from = OwnPos() + BXVector3(0.0f, 1.0f, 0.0f);
    const BXVector3 front = OwnForward();
    float fwd = 0.0f, back = 0.0f;
    const bool fwdHit = RayHit(from, front, &fwd);
    // The ray to the rear is cast only if something blocks the front. With a clear front,
    // ThrowForward is told that the rear has no hit, so backHit says nothing about the space
    // behind in that case.
    const bool backHit = fwdHit && RayHit(from, front * -1.0f, &back);
    return ThrowForward(fwdHit, fwd, backHit, back);
}

void MonsterTharn::ThrowRelease() {
    SendActionList(MonsterTharnArgs::kOffThrown);
    // Cleared before the early return below, so ExitGrab will not release the hero again, even if
    // the hero has gone.
    mbHeroHeld = 0;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // Detaching comes before the position is read and set, so that the hero is placed as a free
    // object and the following hit acts on one that is no longer tied to the tendril.
    gpAPIGameObj->LeaveParent(hero, nullptr);
    ExternalControlHero(false);
    // The damage of the throw comes from the first hit definition, with the boss as both attacker
    // and source.
    HitData hit;
    hit.uiType = maHitDefs[0].uiType;
    hit.uiEffect = maHitDefs[0].uiSubtype;
    hit.fForce = maHitDefs[0].fForce;
    hit.uiWord = maHitDefs[0].uiSubtypeParam;
    hit.iDamage = int32_t(maHitDefs[0].uiDamage);
    hit.uiFlags = 2;
    hit.hAttacker = hit.hSource = mhOwnObject;
    // The hero keeps its place and is turned to look against the boss's forward direction.
    const BXVector3 heroPos = ObjectPos(hero), back = OwnForward() * -1.0f;
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(back.x, back.y, back.z), pos(heroPos.x, heroPos.y, heroPos.z);
    gpAPIGameObj->SafeSetPos(hero, nullptr, &up, &front, &pos);
    // Copies 12 bytes, which relies on BXVector3 beginning with three packed floats.
    std::memcpy(hit.afOrigin, &heroPos, 12);
    mHitHelper.AddHit(hero);
    gpAPILogic->PostMessage(hero, nullptr, kMsg_HitData, &hit, uint32_t(HitData::kWireSize), kPostQueue_Auto);
    mHitHelper.ClearList();
    RegisterGrabCamera(false);
}

// Pulls the second tendril toward a point by moving three of its bones in world space. Before the
// blend start the point is the live aim position; afterwards it is the recorded one, so the
// tendril no longer chases the hero. GrabBoneWeight fades the pull over the blend interval.
void MonsterTharn::GrabSetBonePosition() {
    if (muiTendrilCount < 2 || mahTendrils[1] == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    const GameObjHandle tendril = mahTendrils[1];
    // 1.
    const BXVector3 tip = BonePos(tendril, kTipBoneCRC);
    // mbGrabPointSet guards against using a point that has not been recorded in this grab; without
    // one the live aim position serves.
    const BXVector3 held = (mfStateTimer >= mfGrabBlendStart && mbGrabPointSet) ? mvGrabPoint : mKnowledgeBank.mvTargetAimPos;
    BXVector3 offset = held - tip;
    // 2.
    const float dist = (ObjectPos(PlayerData::GetObjControlled()) - OwnPos()).Length();
    // Limits the reach to 10 units by shortening the pull by the excess. With the hero 12 units
    // away and an offset of length 5, the length becomes 3, a factor of 0.6. An offset of 1.5
    // would go below zero and is cut to no pull. A hero within 6 units on the flat is exempt.
    if (dist * dist > 100.0f && FlatDist() > 6.0f) {
        const float length = offset.Length();
        if (length > 1e-6f) offset = offset * (std::fmax(length - (dist - 10.0f), 0.0f) / length);
    }
    // 3.
    offset = offset * (GrabBoneWeight(mfStateTimer, mfGrabBlendStart, mfGrabBlendEnd) / 3.0f);
    // 4.
    for (uint32_t crc : kGrabBones) {
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(tendril, nullptr, crc);
        BUVector3 side, up, at, p(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(tendril, nullptr, bone, &side, &up, &at, &p);
        const BUVector3 moved(p.x + offset.x, p.y + offset.y, p.z + offset.z);
        gpAPI3dObj->BoneSetWorldPos(tendril, nullptr, bone, &up, &at, &moved);
        // Each bone overwrites the point, so the last bone of kGrabBones decides it. Recording
        // ends when the timer reaches the blend start, either at the provisional 1.25 or earlier
        // through a contact.
        if (mfStateTimer < mfGrabBlendStart) {
            mvGrabPoint = BXVector3(moved.x, moved.y, moved.z);
            mbGrabPointSet = true;
        }
    }
}

// Turns the bones about one common axis, perpendicular to both the direction from the first bone
// to the aim point and the boss's forward direction. The angle between the two is shared equally
// among skRotateBoneCount bones.
void MonsterTharn::GrabSetBoneOrientation() {
    if (muiTendrilCount < 2 || mahTendrils[1] == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    const GameObjHandle tendril = mahTendrils[1];
    const BXVector3 base = BonePos(tendril, kGrabBones[0]);
    BXVector3 d = mKnowledgeBank.mvTargetAimPos - base;
    const float length = d.Length();
    // With the aim point on the bone itself there is no direction to normalise.
    if (length < 1e-6f) return;
    d = d * (1.0f / length);
    const BXVector3 front = OwnForward();
    BXVector3 axis = d.Cross(front);
    const float axisLength = axis.Length();
    // The cross product vanishes when the two directions are parallel, and also when they are
    // exactly opposite. Neither case has a defined axis, so the bones stay as they are.
    if (axisLength < 1e-6f) return;
    axis = axis * (1.0f / axisLength);
    // Must be in radians, as std::cos and std::sin take it below. An angle of 0.6 shared by two
    // bones would turn each by 0.3.
    const float angle = MathUtil::Get3DVectorAngle(d, front) / float(skRotateBoneCount);
    // Rodrigues' rotation of the bone's up and front axes.
    const auto rotate = [&](const BXVector3& v) {
        const float c = std::cos(angle), s = std::sin(angle);
        return v * c + axis.Cross(v) * s + axis * (axis.Dot(v) * (1.0f - c));
    };
    for (uint32_t i = 0; i < skRotateBoneCount; ++i) {
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(tendril, nullptr, kGrabBones[i]);
        BUVector3 side, up, at, p;
        gpAPI3dObj->BoneGetWorldPos(tendril, nullptr, bone, &side, &up, &at, &p);
        const BXVector3 newUp = rotate(BXVector3(up.x, up.y, up.z)), newAt = rotate(BXVector3(at.x, at.y, at.z));
        const BUVector3 u(newUp.x, newUp.y, newUp.z), a(newAt.x, newAt.y, newAt.z);
        // The old position is written back with the new axes, so this step only turns; moving is
        // left to GrabSetBonePosition.
        gpAPI3dObj->BoneSetWorldPos(tendril, nullptr, bone, &u, &a, &p);
    }
}

// ---------------------------------------------------------------------------------------------
// Teleport

void MonsterTharn::SaveGroupMoveType(uint32_t current) {
    // A second teleport entered before the first ended keeps the first save (else the group
    // would be restored to the teleport's own type 7).
    if (muiSavedMoveType == kNoIndex) muiSavedMoveType = current;
}

// Reading empties the slot. A second call yields kNoIndex, which ExitTeleport takes as nothing to
// restore, and the next teleport can save a fresh type.
uint32_t MonsterTharn::RestoreGroupMoveType() {
    const uint32_t saved = muiSavedMoveType;
    muiSavedMoveType = kNoIndex;
    return saved;
}

void MonsterTharn::EnterTeleport(uint32_t) {
    SendActionList(MonsterTharnArgs::kOffTeleportEnter);
    // A large negative value marks the time spent waiting for an animation. UpdateTeleport keeps
    // adding dt to it, so tests against zero or 2.0 stay false for about 1000 seconds.
    mfStateTimer = -1000.0f;
    mbPreGrab = 0;
    mfBestPath = kNoPath;
    if (!mbInstantTeleport) {
        Play(29, 24);
        TryPlayGrunt(4);
    }
    // Has to come before the test below, which depends on the current environment and group.
    UpdateNavMeshInformation();
    if (muiNavGroup != kNoIndex && muiNavEnv != kNoIndex) {
        // The old type is read before 7 is written over it, and ExitTeleport puts it back.
        SaveGroupMoveType(PathfindingManager::GetNavMeshGroupIdMovementType(muiNavEnv, muiNavGroup));
        PathfindingManager::SetNavMeshGroupIdMovementType(muiNavEnv, muiNavGroup, 7);
    }
    if (mbInstantTeleport) {
        // The request is good for one teleport. As row 29 is not played on this path, the boss is
        // moved to the world origin here and the timer set to 0, which starts the two-second wait
        // directly.
        mbInstantTeleport = 0;
        BUVector3 x, y, z, p;
        if (gpAPIGameObj != nullptr) {
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &p);
            const BUVector3 origin(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &y, &z, &origin);
        }
        mfStateTimer = 0.0f;
    }
}

// Passes through three stages: row 29 with a negative timer, two seconds parked at the world
// origin, then the jump and row 30 with a negative timer again.
void MonsterTharn::UpdateTeleport(float dt) {
    mfStateTimer += dt;
    // The sign test keeps a finished row 29 from restarting the wait once the timer has been set
    // to 0.
    if (RowCompleted(29) && mfStateTimer < 0.0f) {
        if (gpAPIGameObj != nullptr) {
            BUVector3 x, y, z, p;
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &p);
            const BUVector3 origin(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &y, &z, &origin);
        }
        mfStateTimer = 0.0f;
        TryPlayGruntHero(20);
        return;
    }
    // The timer is negative while row 29 plays and again once the jump has started row 30,
    // whose end is what leaves the state.
    if (mfStateTimer <= 2.0f) {
        if (RowCompleted(30)) SetPursuitState();
        return;
    }
    // Set back before the jump is posted, so the message goes out once per wait: a timer at 1.99
    // with a step of 0.03 reaches 2.02, posts, and is far below the limit in the next update.
    mfStateTimer = -1000.0f;
    PostSelf(kMsg_TharnTeleportNow);
}

void MonsterTharn::ExitTeleport(uint32_t) {
    // The saved type is taken out even if there is no group to write it to, so it can't leak into
    // a later teleport. The environment and group must still be those changed on entry.
    const uint32_t saved = RestoreGroupMoveType();
    if (saved != kNoIndex && muiNavGroup != kNoIndex && muiNavEnv != kNoIndex) {
        PathfindingManager::SetNavMeshGroupIdMovementType(muiNavEnv, muiNavGroup, saved);
    }
}

void MonsterTharn::DoTeleport() {
    // 1.
    SendActionList(MonsterTharnArgs::kOffTeleportJump);
    // 2. A point 30 triangles deep along the hero's front, or near the hero.
    const BXVector3 target = TargetPos();
    // The hero's own position is the last resort, kept if no suitable triangle is found.
    BXVector3 spot = target;
    NavMeshHandle mesh;
    BXVector3 p = target;
    const int32_t tri = PathfindingManager::FindNearestNavIndexFromPointOnAllNavMeshOptimized(p, &mesh, 200.0f, false);
    NavMeshInformation info;
    if (tri >= 0 && PathfindingManager::GetNavMeshInfo(mesh, &info) && info.pTriangles != nullptr) {
        BXVector3 centre = p;
        const int32_t c = PathfindingManager::FindNavMeshClosestOfMoveType(info, uint32_t(tri), 0, 500, &centre, true);
        // mvTargetDir is negated to get the direction for the search; without a target the search
        // goes along +Z.
        const BXVector3 heroFront = mKnowledgeBank.mpTarget != nullptr
                                        ? (mKnowledgeBank.mvTargetDir * -1.0f)
                                        : BXVector3(0.0f, 0.0f, 1.0f);
        const int32_t e = c >= 0 ? PathfindingManager::FindNavMeshNextTriOfDeptMonsterTharn(info, uint32_t(c), 0, 500, &centre, 30, heroFront)
                                 : -1;
        // Prefers the deep triangle and falls back to the near one. If both searches failed, the
        // index is negative and the spot stays at the hero.
        const int32_t pick = e >= 0 ? e : c;
        if (pick >= 0 && uint32_t(pick) < info.uiTriCount) {
            const auto& t = info.pTriangles[pick];
            spot = BXVector3(t.avVertices[0].x, t.avVertices[0].y, t.avVertices[0].z);
        }
    }
    // 3.
    const BXVector3 front = [&] {
        // Height is left out so that the boss lands upright, facing the hero. If the spot is
        // straight above or below the target there is no flat direction, and +Z is used.
        BXVector3 f(target.x - spot.x, 0.0f, target.z - spot.z);
        const float l = f.Length();
        return l > 1e-6f ? f * (1.0f / l) : BXVector3(0.0f, 0.0f, 1.0f);
    }();
    if (gpAPIGameObj != nullptr) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(front.x, front.y, front.z), pos(spot.x, spot.y, spot.z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    }
    VK_LOG("boss", "F%u %s teleport to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(spot.x), double(spot.y),
           double(spot.z));
    // 4.
    if ((spot - target).SquaredLength() < 900.0f) {
        // Reached if the spot is less than 30 units from the hero (900 is the square). The hero's
        // line is played only if a point 1.5 above the spot lies in the first player's view.
        const BXVector3 raised = spot + BXVector3(0.0f, 1.5f, 0.0f);
        const GameObjHandle camera = PlayerData::smPlayerSpecificData[0].hCameraHolder;
        if (camera != kInvalidGameObjHandle && MathUtil::IsInFrustum(camera, camera, raised)) TryPlayGruntHero(21);
    }
    // 5.
    Play(30, 24, 0.0f);
    TryPlayGrunt(5);
}

// ---------------------------------------------------------------------------------------------
// Stage 0: door hold, gas choke, DNA extraction, idle angry

void MonsterTharn::EnterDoorHold(uint32_t) {
    mbPreGrab = 0;
    // Holds off the 10 second limit while row 23 plays; UpdateDoorHold starts the real count when
    // that row ends.
    mfStateTimer = -1000.0f;
    Play(23, 24);
    PlayAnimSetDoor(0);
    RegisterTargettableTendrils();
}
// Boss rows 23, 24, 25 and 26 go with door sets 0, 1, 2 and 3 and have to be started together.
// After row 23, the hold either runs out after 10 seconds into row 26, or DoDoorSuccess starts row
// 25.
void MonsterTharn::UpdateDoorHold(float dt) {
    mfStateTimer += dt;
    if (RowCompleted(23)) {
        mfStateTimer = 0.0f;
        Play(24, 1);
        PlayAnimSetDoor(1);
    } else if (mfStateTimer > 10.0f) {
        // Without this reset the limit would be exceeded in each following update, and row 26
        // would start over and never finish.
        mfStateTimer = -1000.0f;
        Play(26, 24);
        PlayAnimSetDoor(3);
    } else if (RowCompleted(25)) {
        SendActionList(MonsterTharnArgs::kOffDoorSuccess);
        SetNextState(kState_GasChoke, kMainLayer);
    } else if (RowCompleted(26)) {
        SendActionList(MonsterTharnArgs::kOffDoorTimeout);
        SetPursuitState();
    }
}
void MonsterTharn::ExitDoorHold(uint32_t) {
    // The door counts for one hold. The level has to name it again with kAction_TharnSetDoor
    // before kAction_TharnDoorHold has an effect.
    mbDoorKnown = 0;
    ResetTendrils();
}

void MonsterTharn::DoDoorSuccess() {
    // Takes the timer out of reach of the 10 second limit, so the success row can't be cut off by
    // the timeout.
    mfStateTimer = -1000.0f;
    Play(25, 24);
    PlayAnimSetDoor(2);
}

void MonsterTharn::EnterGasChoke(uint32_t previous) {
    SendActionList(MonsterTharnArgs::kOffGasChoke);
    mbPreGrab = 0;
    mfStateTimer = 0.0f;
    mbGasHold = mbGasAction = 0;
    // Coming back from the DNA extraction goes straight to the looping row 20. Rows 19 and 21 are
    // what raise mbGasHold in UpdateGasChoke, so on this path it stays 0 and the prompt is not
    // offered again.
    if (previous == kState_DNAExtraction) {
        Play(20, 1);
        TryPlayGrunt(0);
    } else {
        Play(19, 24);
        TryPlayGrunt(17);
    }
    mbEscapeLatch = (mucAttrs & AttrGasEscape) != 0 ? 1 : 0;
    GasChokeCollision(true);
    // Lasts as long as the state; ExitGasChoke sets the mass back to kMass.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    TendrilsColPrim(true, 0, 0x300, 0x20);
}

// The prompt needs mbGasHold, set when row 19 or 21 ends. If the escape attribute is set on entry,
// the first approach plays row 21 and clears the attribute; the end of that row also clears the
// latch, and from then on the button works.
void MonsterTharn::UpdateGasChoke(float dt) {
    mfStateTimer += dt;
    if (RowCompleted(19)) {
        Play(20, 1);
        // mahPhaseObjs is read only for phases 0 to 3.
        if (muiPhase < 4 && mahPhaseObjs[muiPhase] != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            gpAPIGameObj->Activate(mahPhaseObjs[muiPhase], nullptr, 1);
        }
        mbGasHold = 1;
    } else if (RowCompleted(21)) {
        mbEscapeLatch = 0;
        mbGasHold = 1;
        Play(20, 1);
        if (gpAPIPhysic != nullptr && muiBodyPrim != kNoIndex) {
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, muiBodyPrim, 2);
        }
    }
    if (!mbGasHold) return;
    if (Dist() < 7.0f) {
        if ((mucAttrs & AttrGasEscape) != 0 && mbEscapeLatch) {
            // The first approach makes the boss let go; only the next shows the action.
            if (gpAPIPhysic != nullptr && muiBodyPrim != kNoIndex) {
                gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, muiBodyPrim, 2);
            }
            Play(21, 24);
            TryPlayGrunt(18);
            mbGasHold = 0;
            // Used up with the first release, so a second approach goes on to the prompt.
            mucAttrs = uint8_t(mucAttrs & ~AttrGasEscape);
            return;
        }
        // mbGasAction turns the distance into an edge: one show message when the hero comes within
        // 7 units, one hide message when the hero leaves.
        if (!mbGasAction) {
            mbGasAction = 1;
            PostSelf(kMsg_BossPromptShow);
        }
        // Without the escape attribute the latch is 0 from the start, so the button already counts
        // on the first approach.
        if (!mbEscapeLatch && gpAPIInput != nullptr && gpAPIInput->IsInputDown(80, 384)) {
            PostSelf(kMsg_BossPromptDone);
            SendActionList(MonsterTharnArgs::kOffGasBroken);
            TryPlayGrunt(0);
        }
    } else if (mbGasAction) {
        PostSelf(kMsg_BossPromptHide);
        mbGasAction = 0;
    }
}

void MonsterTharn::ExitGasChoke(uint32_t) {
    // Leaving the state with the prompt still up removes the action directly, as no later update
    // would post the hide message.
    if (mbGasAction) ContextualActionManager::UnregisterAction(4, false);
    mbGasAction = 0;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, kMass);
}

void MonsterTharn::EnterDNAExtraction(uint32_t) {
    Play(22, 24);
    DriveHero(5, 24);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    const GameObjHandle dna = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(258, kDNAObjCRC) : kInvalidGameObjHandle;
    // The animations above run even if the DNA object can't be found; only attaching it to the
    // hero's bone is left out.
    if (dna == kInvalidGameObjHandle || hero == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    gpAPIGameObj->Activate(dna, nullptr, 1);
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(hero, nullptr, kDNABoneCRC);
    gpAPI3dObj->AddChild(hero, nullptr, dna, nullptr, bone);
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(dna, nullptr, &up, &front, &zero);
}
void MonsterTharn::UpdateDNAExtraction(float) {
    // Row 22 sets the length of the state. At its end the boss returns to the gas choke and the
    // hero gets control back.
    if (!RowCompleted(22)) return;
    SendActionList(MonsterTharnArgs::kOffDNADone);
    SetNextState(kState_GasChoke, kMainLayer);
    ExternalControlHero(false);
}
void MonsterTharn::ExitDNAExtraction(uint32_t) {
    const GameObjHandle dna = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(258, kDNAObjCRC) : kInvalidGameObjHandle;
    if (dna != kInvalidGameObjHandle) gpAPIGameObj->Activate(dna, nullptr, 0);
}

void MonsterTharn::EnterIdleAngry(uint32_t) {
    SendActionList(MonsterTharnArgs::kOffIdleAngry);
    Play(31, 1);
    TryPlayGrunt(10);
}
// No condition here ends the state; it lasts until a transition is requested from elsewhere, for
// example by a level action.
void MonsterTharn::UpdateIdleAngry(float) {}
void MonsterTharn::ExitIdleAngry(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// Stage 1: the electrocution cycle, stun, tendril pull, slow walk, swipe

void MonsterTharn::EnterElectrocutedWait(uint32_t) { mfStateTimer = 0.0f; }
void MonsterTharn::UpdateElectrocutedWait(float dt) {
    mfStateTimer += dt;
    if (mfStateTimer > 1.6f) SetNextState(kState_Electrocuted, kMainLayer);
}
void MonsterTharn::ExitElectrocutedWait(uint32_t) {}

void MonsterTharn::EnterElectrocuted(uint32_t) {
    mbFirstElectroHit = 0;
    mbPreGrab = 0;
    SendActionList(MonsterTharnArgs::kOffElectrocuted);
    Play(33, 1);
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        maVortices[t].InitFXPosition(mavElectroVortex[t]);
        maVortices[t].MoveVortexFX();
    }
    TryPlayGrunt(14);
    mfStateTimer = 0.0f;
    // Holds during the electrocution only; ExitElectrocuted returns to SetIgnoreAll.
    SetIgnoreWebOnly();
}
void MonsterTharn::UpdateElectrocuted(float dt) {
    mfStateTimer += dt;
    if (!(mfStateTimer > 10.0f)) return;
    SetNextState(kState_ElectrocutedOut, kMainLayer);
    SendNowOrPost(mhTentacleManager, kMsg_MultiTentacleLoopOut, nullptr, 0);  // kMsg_TentacleElectrocutionEnd
}
void MonsterTharn::ExitElectrocuted(uint32_t) {
    SetIgnoreAll();
    // Takes back one phase, the opposite of EnterTendrilPull. The test keeps the unsigned counter
    // from wrapping below 0, and the attributes are worked out afterwards so that they fit the new
    // phase.
    if (muiPhase > 0) --muiPhase;
    ProcessAttributes();
}

void MonsterTharn::EnterElectrocutedOut(uint32_t) {
    PostSelf(kMsg_BossVortexPuffEnd);
    SendActionList(MonsterTharnArgs::kOffElectroOut);
    const bool nearest = (mucAttrs & AttrNearestPoint) != 0;
    for (uint32_t i = 0; i < mArgs.uiPointCount; ++i) {
        // Without the attribute this picks just the point muiElectroPoint, with it all the others.
        // For three points and muiElectroPoint 1, that is point 1 in the first case and points 0
        // and 2 in the second.
        if ((i == muiElectroPoint) != nearest) SendElementActions(mArgs.auiPointElem[i], MonsterTharnArgs::kPointEnd);
    }
    mbPreGrab = 0;
    Play(34, 24);
}
void MonsterTharn::UpdateElectrocutedOut(float) {
    if (RowCompleted(34)) SetPursuitState();
}
void MonsterTharn::ExitElectrocutedOut(uint32_t) {}

void MonsterTharn::EnterCombatStun(uint32_t) {
    mbPreGrab = 0;
    mfStateTimer = 20.0f;
    SetIgnoreWebOnly();
}
void MonsterTharn::UpdateCombatStun(float) {}
void MonsterTharn::ExitCombatStun(uint32_t) { SetIgnoreAll(); }

void MonsterTharn::EnterStunHurt(uint32_t) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x8000000);
    TryPlayGrunt(19);
}
void MonsterTharn::UpdateStunHurt(float dt) {
    const GameObjHandle away = mArgs.uiStunAwayCRC != kNoIndex && gpAPIGameObj != nullptr
                                   ? gpAPIGameObj->FindGameObjFromCRC(257, mArgs.uiStunAwayCRC)
                                   : kInvalidGameObjHandle;
    if (away != kInvalidGameObjHandle) UpdateLookAtPointOpposite(dt, ObjectPos(away), 0.2f);
    // EnterStunHurt does not start row 37, so it has to be played by whatever requests this state;
    // otherwise the boss stays in it.
    if (RowCompleted(37)) SetPursuitState();
}
void MonsterTharn::ExitStunHurt(uint32_t) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 0x8000000);
}

void MonsterTharn::EnterTendrilPull(uint32_t) {
    // Taken from the phase before it is raised below: phases 0, 1, 2 and 3 switch off tendrils 2,
    // 3, 0 and 1. Swapping the two steps would remove the wrong one.
    const uint32_t t = (muiPhase + 2) % 4;
    if (t < muiTendrilCount && mahTendrils[t] != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(mahTendrils[t], nullptr, 0);
    }
    ++muiPhase;
    ProcessAttributes();
    SendActionList(MonsterTharnArgs::kOffTendrilPull);
}
void MonsterTharn::UpdateTendrilPull(float) {}
void MonsterTharn::ExitTendrilPull(uint32_t) {}

void MonsterTharn::EnterSlowWalk(uint32_t) {
    mfStateTimer = 0.0f;
    SendActionList(MonsterTharnArgs::kOffWalkEnter);
    TryPlayGrunt(6);
    // If the walk loop is already running it goes on undisturbed; otherwise row 41 leads in and
    // row 40 is queued behind it.
    if (!IsCurrentPlayingAnimSet(40, 0)) {
        Play(41, 24);
        Queue(40, 17, 0.0f);
    }
    if ((mucAttrs & AttrTendrilsOff) != 0) {
        SetIgnoreWebOnly();
    } else {
        RegisterTargettableTendrils();
    }
}
void MonsterTharn::UpdateSlowWalk(float dt) {
    // The floor attack is tested first and wins over the other ways out.
    if ((mucAttrs & AttrFloorAttack) != 0 && Dist() > 30.0f) {
        SetNextState(kState_FloorAttack, kMainLayer);
        return;
    }
    UpdateLookAtPoint(dt, TargetPos(), 1.0f);
    if ((mucAttrs & AttrTendrilsOff) == 0) {
        // The flat distance also catches a hero who stands high above the boss: 12 units away in
        // space but 4 on the flat still starts a grab. With tendrils present the swipe and taunt
        // below are not reached.
        if (Dist() < 10.0f || FlatDist() < 6.0f) SetNextState(kState_Grab, kMainLayer);
        return;
    }
    mfStateTimer += dt;
    if (FlatDist() < 5.0f) {
        SetNextState(kState_Swipe, kMainLayer);
    } else if (mfStateTimer > 10.0f) {
        // Ten seconds of walking without a result trigger a hero line, and the count begins again.
        mfStateTimer = 0.0f;
        TryPlayGruntHero(23);
    } else {
        NavMeshHandle mesh;
        BXVector3 at = TargetPos();
        const int32_t tri = PathfindingManager::FindNearestNavIndexFromPointOnAllNavMeshOptimized(at, &mesh, 2.0f, false);
        // Type 7 is the movement type EnterTeleport gives the boss's nav group. A hero standing on
        // such a triangle makes the boss taunt instead of walking on.
        if (tri >= 0 && PathfindingManager::IsNavMeshTriOfType(mesh, uint32_t(tri), 7)) SetNextState(kState_RangeTaunt, kMainLayer);
    }
}
void MonsterTharn::ExitSlowWalk(uint32_t) {}

void MonsterTharn::EnterSwipe(uint32_t) {
    mfStateTimer = 0.0f;
    const float roll = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f;
    // For a Rand range of 0 to 32767, values from 18022 up give row 43, about 45 percent; the rest
    // give row 42. Without the API the roll is 0 and row 42 is played.
    Play(roll > 0.55f ? 43 : 42, 24);
    TryPlayGrunt(12);
    mbSwipeTouched = 0;
    mHitHelper.mpCurrentDef = &maHitDefs[3];
    mHitHelper.mhOwner = mhOwnObject;
}
void MonsterTharn::UpdateSwipe(float dt) {
    mfStateTimer += dt;
    // The boss follows the hero for the first two seconds and then keeps its direction, so the
    // hero can still step aside.
    if (mfStateTimer < 2.0f) UpdateLookAt(dt, 1.0f);
    if (RowCompleted(42) || RowCompleted(43)) {
        if (mbSwipeTouched) TryPlayGrunt(1);
        SetPursuitState();
    }
}
void MonsterTharn::ExitSwipe(uint32_t) {
    // Both attack shapes are switched off here, so an interrupted swipe leaves none of them
    // active.
    ActivateAttackCol(false, kAttackPrimA);
    ActivateAttackCol(false, kAttackPrimC);
    mHitHelper.ClearList();
}

// ---------------------------------------------------------------------------------------------
// Level actions

bool MonsterTharn::ReadScriptedHit(const trigger::Action& action, HitData* out) {
    uint32_t rel = 0;
    if (action.pRecord == nullptr || !action.Word(0, rel)) return false;
    // The record must lie inside the action's record (whose size the action gives).
    constexpr uint32_t kWordAt = 12, kHitBytes = 32;
    // Word 0 holds an offset counted from its own place at byte 12. The sum is made in 64 bits,
    // because in 32 bits an offset of 0xFFFFFFF8 would wrap round to 4 and pass the test below.
    const uint64_t at = uint64_t(kWordAt) + rel;
    // With a size of 64, an offset of 20 gives 32 + 32 = 64 and fits; 21 gives 65 and is refused.
    // Offset 0 means no hit record, and a size of 0 means the extent is unknown.
    if (action.uiSize == 0 || rel == 0 || at + kHitBytes > action.uiSize) return false;
    const uint8_t* p = action.pRecord + at;
    HitData hit;
    // The first 12 of the 32 bytes are not read. The fields are copied bytewise because the offset
    // need not be aligned.
    std::memcpy(&hit.uiType, p + 12, 4);
    std::memcpy(&hit.uiEffect, p + 16, 4);
    std::memcpy(&hit.fForce, p + 20, 4);
    std::memcpy(&hit.uiWord, p + 24, 4);
    std::memcpy(&hit.iDamage, p + 28, 4);
    hit.hAttacker = 0;
    hit.hSource = kInvalidGameObjHandle;
    *out = hit;
    return true;
}

int32_t MonsterTharn::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    // The parameter words are read by the actions that have them: a record of unknown size may
    // end right after its action word, at the end of its block.
    const auto word = [&a](uint32_t i) {
        // A word that can't be read stays kNoIndex, which find below turns into an invalid handle
        // without a search.
        uint32_t w = kNoIndex;
        a.Word(i, w);
        return w;
    };
    const auto find = [](uint32_t type, uint32_t crc) {
        return gpAPIGameObj != nullptr && crc != kNoIndex ? gpAPIGameObj->FindGameObjFromCRC(type, crc) : kInvalidGameObjHandle;
    };
    for (uint32_t ignored : kActionsIgnored) {
        // These actions count as handled, so they don't reach BaseAI.
        if (a.uiAction == ignored) return 1;
    }
    switch (a.uiAction) {
        case kAction_TharnStart:
            mbStartSignal = 1;
            return 1;
        case kAction_BossActivate:
            Activate(true);
            return 1;
        case kAction_BossStartPhase:
            // Stage S13 has one phase fewer; beyond the limit the action is accepted without
            // effect.
            if (muiPhase < (mArgs.uiStageType == kStage_S13 ? 3u : 4u)) StartPhase();
            return 1;
        case kAction_TharnNextPhase:
            ++muiPhase;
            ProcessAttributes();
            return 1;
        case kAction_TharnAddPhaseObject:
            for (uint32_t i = 0; i < muiPhaseObjSlots; ++i) {
                // The object goes into the first free slot; with all slots taken it is dropped.
                if (mahPhaseObjs[i] != kInvalidGameObjHandle) continue;
                mahPhaseObjs[i] = find(258, word(0));
                break;
            }
            return 1;
        case kAction_BossSetTarget:
            // The first call fills slot 0. Once that holds a valid object, later calls all write
            // slot 1, replacing what was there.
            mahFloorTargets[mahFloorTargets[0] == kInvalidGameObjHandle ? 0 : 1] = find(258, word(0));
            return 1;
        case kAction_BossSetTentacleManager: {
            mhTentacleManager = find(257, word(0));
            MultiTentacleAnimSetData anims;
            const uint32_t crcs[6] = {0x40EE66E2u, 0xEE5FC368u, 0x79778803u, 0xCD988285u, 0xC05B591Eu, 0x1AACC985u};
            for (uint32_t i = 0; i < 6; ++i) {
                // The six entries fill two sets of three in order, so entry 4 lands in set 1,
                // place 1.
                anims.aahSets[i / 3][i % 3] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, crcs[i]) : kNoIndex;
            }
            anims.uiCount = 2;
            SendNowOrPost(mhTentacleManager, kMsg_MultiTentacleSetLoopAnims, &anims, MultiTentacleAnimSetData::kSize);
            return 1;
        }
        case kAction_TharnSetDoor:
            mhDoor = find(258, word(0));
            mbDoorKnown = mhDoor != kInvalidGameObjHandle ? 1 : 0;
            return 1;
        case kAction_TharnDoorHold: {
            if (!mbDoorKnown || gpAPIGameObj == nullptr) return 1;
            BUVector3 x, y, z(0.0f, 0.0f, 1.0f), p;
            gpAPIGameObj->GetPos(mhDoor, nullptr, &x, &y, &z, &p);
            // The boss stands 6 units from the door along the door's z axis, looking back at it. A
            // door at (0, 0, 10) facing +Z puts the boss at (0, 0, 16) facing -Z.
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(-z.x, -z.y, -z.z), pos(p.x + 6.0f * z.x, p.y + 6.0f * z.y, p.z + 6.0f * z.z);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
            SetNextState(kState_DoorHold, kMainLayer);
            return 1;
        }
        case kAction_TharnGasChoke:
            SetNextState(kState_GasChoke, kMainLayer);
            return 1;
        case kAction_TharnIdleAngry:
            SetNextState(kState_IdleAngry, kMainLayer);
            return 1;
        case kAction_TharnElectrocute:
            SetNextState(kState_Electrocuted, kMainLayer);
            return 1;
        case kAction_TharnElectrocutedOut:
            ActivatePhaseObjects(false);
            SetNextState(kState_ElectrocutedOut, kMainLayer);
            return 1;
        case kAction_TharnFloorAttackEnd:
            // Row 47 ends the floor attack only if that state is active and not set to repeat.
            if (GetCurrentState(kMainLayer) == kState_FloorAttack && !mbFloorRepeat) Play(47, 24);
            return 1;
        case kAction_TharnInstantTeleport:
            // Only arms the flag; the next EnterTeleport uses it and clears it.
            mbInstantTeleport = 1;
            return 1;
        case kAction_TharnSetNavMesh:
            muiNavEnv = gpAPIEnvironment != nullptr ? gpAPIEnvironment->FindEnvironmentFromCRC(word(0)) : kNoIndex;
            // The group is looked up within the environment, so without one it becomes kNoIndex,
            // and EnterTeleport then leaves the movement types alone.
            muiNavGroup = muiNavEnv != kNoIndex && gpAPINavMesh != nullptr
                              ? uint32_t(gpAPINavMesh->FindGroupIndexFromCRC(muiNavEnv, word(1)))
                              : kNoIndex;
            return 1;
        case kAction_BossTeleport: {
            const GameObjHandle h = find(257, word(0));
            if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 1;
            BUVector3 x, y, z, p;
            gpAPIGameObj->GetPos(h, nullptr, &x, &y, &z, &p);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &y, &z, &p);
            return 1;
        }
        case kAction_TharnAngryWalkOff:
            mfWalkFar = mArgs.fWalkNormal;
            return 1;
        case kAction_TharnAngryWalkOn:
            mfWalkFar = mArgs.fWalkFar;
            return 1;
        case kAction_TharnScriptedHit: {
            HitData hit;
            if (!ReadScriptedHit(a, &hit)) {
                VK_LOG("boss", "F%u %s scripted hit outside its action: none", camlog::Frame(), LogName());
                return 1;
            }
            HitDataResult result;
            HandleHit(hit, result);
            return 1;
        }
        default:
            return BaseAI::HandleAction(data);
    }
}
