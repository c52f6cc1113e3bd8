// The patrol stand.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/PatrolStand.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/BaseCannon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kPatrolSplineType = 0x107;
constexpr uint32_t kPatrolGlowMaterials[2] = {0xC09FDA0Au, 0xD4880EAEu};
// On the first material: glow on, glow off; on the second: glow off, glow on.
constexpr uint32_t kPatrolGlowAnims[4] = {0x3AC11783u, 0xF1EF92ADu, 0x03D5A61Cu, 0x916608C9u};
// The reset, activation and death lists differ in length and order, and each call passes its count
// by hand. Changing a list means changing the count at its call too.
constexpr uint32_t kPatrolResetTypes[2] = {4, 0};
constexpr uint32_t kPatrolTypes[3] = {4, 0, 3};
constexpr uint32_t kPatrolDeadTypes[2] = {0, 4};
constexpr float kPatrolDegToRad = 0.017453292f;
constexpr float kPatrolPi = 3.14159265f;
const char* const kPatrolStateNames[PatrolStand::kPatrolStateCount] = {
    "Off", "Active", "PopIn", "PopOut", "Scanning", "PreActive", "LostHero", "HeroSmoothPaused",
    "WebBlind", "WebBlindIn", "WebBlindLoop", "WebBlindOut", "Dead"};
}  // namespace

// Follows two links, from the parameters to the patrol data and from there to the stand data. If
// either is missing mStandData stays empty, and BaseStand::Init then kills the object.
PatrolStand::PatrolStand(void* paramData) : BaseStand(kPatrolStateCount, paramData) {
    mPatrolData = trigger::Block(tentacle::FindBlock(mParams.U32(kOffPatrolData, tentacle::kNone)));
    mStandData = trigger::Block(mPatrolData.Present() ? tentacle::FindBlock(mPatrolData.U32(kDataStandData, tentacle::kNone)) : nullptr);
    // The glow's handles keep the last six entries of the weapon array.
    muiWeaponLimit = kMaxWeapons - 6;
    SetStateFn(kState_PopIn, nullptr, StateFn(&PatrolStand::EnterPopIn), nullptr);
    SetStateFn(kState_PopOut, nullptr, StateFn(&PatrolStand::EnterPopOut), nullptr);
    SetStateFn(kState_Scanning, UpdateFn(&PatrolStand::UpdateScanning), StateFn(&PatrolStand::EnterScanning),
               StateFn(&PatrolStand::ExitScanning));
    SetStateFn(kState_PreActive, UpdateFn(&PatrolStand::UpdatePreActive), StateFn(&PatrolStand::EnterPreActive),
               StateFn(&PatrolStand::ExitPreActive));
    SetStateFn(kState_LostHero, UpdateFn(&PatrolStand::UpdateLostHero), StateFn(&PatrolStand::EnterLostHero), nullptr);
    SetStateFn(kState_HeroSmoothPaused, UpdateFn(&PatrolStand::UpdateHeroSmoothPaused), nullptr, nullptr);
    SetStateFn(kState_WebBlind, nullptr, StateFn(&PatrolStand::EnterWebBlind), StateFn(&PatrolStand::ExitWebBlind), nullptr,
               UpdateFn(&PatrolStand::PreUpdateWebBlind));
    // The three blindness phases name kState_WebBlind as their last argument, and no code here
    // goes to that state itself. Its functions hold what the phases share: the glow, the cocoon
    // and the patrol that goes on meanwhile.
    SetStateFn(kState_WebBlindIn, UpdateFn(&PatrolStand::UpdateWebBlindIn), StateFn(&PatrolStand::EnterWebBlindIn), nullptr,
               nullptr, nullptr, nullptr, kState_WebBlind);
    SetStateFn(kState_WebBlindLoop, UpdateFn(&PatrolStand::UpdateWebBlindLoop), StateFn(&PatrolStand::EnterWebBlindLoop),
               nullptr, nullptr, nullptr, nullptr, kState_WebBlind);
    SetStateFn(kState_WebBlindOut, nullptr, StateFn(&PatrolStand::EnterWebBlindOut), nullptr, nullptr, nullptr, nullptr,
               kState_WebBlind);
    SetStateFn(kState_Dead, nullptr, StateFn(&PatrolStand::EnterDead), nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x1000020);
    mVisualData = sentry::VisualData();
    // Starting as popped out makes the first Reset go straight to Scanning, without the pop-out
    // animation.
    mucPatrolFlags |= kFlag_PoppedOut;
}

PatrolStand::~PatrolStand() { mCocoon.Kill(); }

const char* PatrolStand::StateName(uint32_t state) const { return state < kPatrolStateCount ? kPatrolStateNames[state] : nullptr; }

// The bones are looked up first, because the scan effect, the laser origin and later the aiming
// depend on them. A stand without a pitch bone uses its own origin instead.
void PatrolStand::Init() {
    if (mPatrolData.Present() && gpAPI3dObj != nullptr) {
        muiYawBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mPatrolData.U32(kDataYawBone, tentacle::kNone));
        muiPitchBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mPatrolData.U32(kDataPitchBone, tentacle::kNone));
    }
    const GameObjHandle scan = tentacle::Find(tentacle::kAnyType, mParams.U32(kOffScanFX, tentacle::kNone));
    if (scan != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        mhScanFX = gpAPIGameObj->Copy(scan, nullptr, nullptr, 0);
        if (mhScanFX != kInvalidGameObjHandle) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->SetPos(mhScanFX, nullptr, &up, &at, &zero);
            if (muiPitchBone != sentry::kNoBone) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhScanFX, nullptr, muiPitchBone);
            else gpAPIGameObj->AddChild(kGameObjHandle_Self, nullptr, mhScanFX, nullptr);
            // The effect stays inactive until EnterScanning activates it.
            gpAPIGameObj->Activate(mhScanFX, nullptr, 0);
        }
    }
    InitTargetSplineData();
    if (muiPitchBone != sentry::kNoBone && gpAPI3dObj != nullptr) {
        // InitDetectionLaserData places the laser copies at this point, so it has to be read
        // before PostInit.
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiPitchBone, nullptr, nullptr, nullptr, &mvLaserOrigin);
    } else if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &mvLaserOrigin);
    }
    // Kept so that Reset can give a destroyed stand its first look back.
    if (gpAPI3dObj != nullptr) mhOriginalGeometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
    InitMatAnims();
    BaseStand::Init();
    // Must follow BaseStand::Init, whose InitPhysic sets both distances to 10; here they become 0.
    if (gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) {
        PSUpdateFrequencyParams frequency;
        frequency.fDistance0 = 0.0f;
        frequency.fDistance1 = 0.0f;
        gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
    }
    // Set after BaseStand::Init, which stores Active. Activating a patrol stand thus starts the
    // search and not the firing.
    muiActivationState = kState_Scanning;
}

void PatrolStand::InitTargetSplineData() {
    mhSpline = tentacle::kNone;
    const uint32_t crc = mParams.U32(kOffPatrolSpline, tentacle::kNone);
    if (crc == tentacle::kNone || gpAPIGameObj == nullptr || gpAPIBSpline == nullptr) return;
    mhSpline = gpAPIGameObj->FindGameObjFromCRC(kPatrolSplineType, crc);
    if (mhSpline == kInvalidGameObjHandle) return;
    const float length = gpAPIBSpline->GetLength(mhSpline, nullptr);
    const float speed = mParams.F32(kOffPatrolSpeed);
    // Positions on the spline run from 0 to 1, so the speed is divided by the length: speed 2 on a
    // spline of length 40 gives 0.05 per second, 20 seconds from end to end. A zero length or a
    // non-finite value gives 0, and the stand keeps its place.
    mfSplineSpeed = length > 0.0f && std::isfinite(speed) && std::isfinite(length) ? speed / length : 0.0f;
    if (gpAPIBSpline->GetCircular(mhSpline, nullptr)) mucPatrolFlags |= kFlag_Circular;
    muiNodeCount = gpAPIBSpline->GetNodeCount(mhSpline, nullptr);
}

void PatrolStand::InitMatAnims() {
    for (uint32_t i = 0; i < 2; ++i) maiGlowMaterial[i] = sentry::Material(kPatrolGlowMaterials[i]);
    // i / 2 pairs animations 0 and 1 with the first material, 2 and 3 with the second.
    for (uint32_t i = 0; i < 4; ++i) mauiGlowAnim[i] = sentry::MatAnim(maiGlowMaterial[i / 2], kPatrolGlowAnims[i]);
    miShieldMaterial = sentry::Material(mPatrolData.U32(kDataShieldMaterial, tentacle::kNone));
    mhShieldOff = sentry::MatAnim(miShieldMaterial, mPatrolData.U32(kDataShieldOff, tentacle::kNone));
    mhShieldLoop = sentry::MatAnim(miShieldMaterial, mPatrolData.U32(kDataShieldLoop, tentacle::kNone));
    mhShieldOn = sentry::MatAnim(miShieldMaterial, mPatrolData.U32(kDataShieldOn, tentacle::kNone));
}

void PatrolStand::InitAnims() {
    // The base version clears mpAnimTable, so the table can be set only after this call.
    BaseStand::InitAnims();
    sentry::InitStandAnims(mauiAnims);
    mpAnimTable = mauiAnims;
}

void PatrolStand::PostInit() {
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(kGameObjHandle_Self, nullptr)) return;
    // The lasers and the cocoon must be ready before BaseStand::PostInit, because its Reset asks
    // for a state that may start the lasers.
    InitDetectionLaserData();
    mCocoon.Init(mPatrolData.U32(kDataCocoonBoneA, tentacle::kNone), mPatrolData.U32(kDataCocoonBoneB, tentacle::kNone));
    BaseStand::PostInit();
}

void PatrolStand::InitDetectionLaserData() {
    const GameObjHandle templ = tentacle::Find(tentacle::kAnyType, mParams.U32(kOffDetectionLaser, tentacle::kNone));
    for (uint32_t i = 0; i < kLaserCount; ++i) {
        if (templ == kInvalidGameObjHandle || gpAPIGameObj == nullptr) break;
        mahDetectionLasers[i] = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->SetPos(mahDetectionLasers[i], nullptr, &up, &at, &mvLaserOrigin);
        CannonOwnerData owner;
        owner.hOwner = mhSelf;
        owner.ucOwnerMode = (mucFlags & kFlag_OwnerMode) != 0 ? 1 : 0;
        // Tells the laser that its owner drives it. UpdateDetectionLaser then sends
        // kMsg_WeaponUpdate with the time step to each laser that is on.
        owner.bOwnerUpdates = 1;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mahDetectionLasers[i], nullptr, kMsg_WeaponSetOwnerData, &owner);
    }
}

// Replaces the base Reset without calling it, so uiStartActive plays no part here. It runs from
// PostInit and again on kMsg_LevelRespawned, and so has to restore everything a fight changes:
// geometry, hit points, targeting and the place on the spline.
void PatrolStand::Reset() {
    if ((mucPatrolFlags & kFlag_Dead) != 0 && gpAPI3dObj != nullptr) gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, mhOriginalGeometry);
    mucPatrolFlags &= uint8_t(~kFlag_Dead);
    TakeControlledHero();
    muiHitPoints = mPatrolData.U32(kDataHitPoints);
    sentry::RegisterTargets(mTargeting, muiYawBone, kPatrolResetTypes, 2);
    mfSplinePos = 0.0f;
    mfSplineDir = 1.0f;
    mfWaitTimer = 0.0f;
    // 2.0943952 radians is a third of a turn, so lasers 0, 1 and 2 start at 0, 120 and 240 degrees
    // around the cone.
    for (uint32_t i = 0; i < kLaserCount; ++i) mafLaserPhase[i] = 2.0943952f * float(i);
    // The patrol starts at position 0, where node 0 lies, so the first node to reach is 1.
    SetNextWaitNode(1);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    // A stand that popped in before the reset must play its way out first; AnimEnded then takes it
    // to Scanning.
    GoTo((mucPatrolFlags & kFlag_PoppedOut) != 0 ? kState_Scanning : kState_PopOut);
}

float PatrolStand::WarmUpTime() const {
    const float w = mStandData.F32(kOffWarmUpTime);
    return std::isfinite(w) ? w : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Patrol along the spline

void PatrolStand::SetNextWaitNode(uint32_t node) {
    // Caches the position and the waiting time of the node ahead, so that the update compares
    // plain numbers. Both are cleared first, so a missing spline or a node out of range leaves
    // position 0 and no wait.
    muiNextWaitNode = node;
    mfNextNodeWait = 0.0f;
    mfNextNodePos = 0.0f;
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr || node >= muiNodeCount) return;
    mfNextNodePos = gpAPIBSpline->GetNodePosInSpline(mhSpline, nullptr, node);
    const trigger::Block data(gpAPIBSpline->GetNodeData(mhSpline, nullptr, node));
    const float wait = data.F32(12);
    // A negative or non-finite wait from the node data counts as none.
    mfNextNodeWait = std::isfinite(wait) && wait > 0.0f ? wait : 0.0f;
}

void PatrolStand::CheckNextWaitNode() {
    if (muiNodeCount == 0) return;
    if ((mucPatrolFlags & kFlag_Circular) != 0 && muiNextWaitNode == 0) {
        // Node 0 of a circular spline waits for the wrap.
        if (mfSplinePos < 1.0f) return;
        // Takes off one lap and keeps the rest: 1.02 becomes 0.02, which is past node 0 at
        // position 0, so the node counts as reached below.
        mfSplinePos -= 1.0f;
    }
    const bool forward = mfSplineDir > 0.0f;
    // Moving backwards, a node is reached when the position falls to it or under it, hence the two
    // comparisons.
    const bool passed = forward ? mfSplinePos >= mfNextNodePos : mfSplinePos <= mfNextNodePos;
    if (!passed) return;
    mfWaitTimer = mfNextNodeWait;
    // With a wait the stand stops exactly on the node. Without one it keeps the little it
    // overshot, so the speed stays even.
    if (mfWaitTimer > 0.0f) mfSplinePos = mfNextNodePos;
    // The node number wraps at both ends. With four nodes, 3 is followed by 0 going forward, and 0
    // by 3 going backward.
    const uint32_t next = forward ? (muiNextWaitNode + 1) % muiNodeCount : (muiNextWaitNode == 0 ? muiNodeCount - 1 : muiNextWaitNode - 1);
    SetNextWaitNode(next);
}

void PatrolStand::UpdateTargetSplinePos(float dt) {
    if (mhSyncGroup != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Starts as 1, so a group that gives no answer does not stop the patrol. When the group
        // answers 0 the stand stands still, and a running node wait stands still with it.
        uint8_t all = 1;
        gpAPILogic->SendMessage(mhSyncGroup, nullptr, kMsg_SyncGroupAllActive, &all);
        if (all == 0) return;
    }
    if (mfWaitTimer > 0.0f) {
        // The wait counts down before any movement, so the point does not move on the frame in
        // which the wait ends.
        mfWaitTimer -= dt;
        return;
    }
    if (mhSpline == kInvalidGameObjHandle) return;
    mfSplinePos += dt * mfSplineSpeed * mfSplineDir;
    // An open spline is walked back and forth. At 1.02 the direction turns, and the last node is
    // not yet reached going backward; the position is then clamped to 1. The next step falls below
    // 1, which reaches the node and starts its wait.
    if ((mucPatrolFlags & kFlag_Circular) == 0 && (mfSplinePos < 0.0f || mfSplinePos > 1.0f)) mfSplineDir = -mfSplineDir;
    CheckNextWaitNode();
    // The clamp comes after CheckNextWaitNode, because a circular spline needs to see a position
    // of 1 or more to wrap.
    mfSplinePos = mfSplinePos < 0.0f ? 0.0f : (mfSplinePos > 1.0f ? 1.0f : mfSplinePos);
    if (gpAPIBSpline != nullptr) gpAPIBSpline->GetPos(mhSpline, nullptr, mfSplinePos, &mvSplinePoint, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Aiming and the detection lasers

void PatrolStand::UpdateMovement(float dt) {
    float yaw = 0.0f, pitch = 0.0f;
    sentry::TurnStand(muiYawBone, muiPitchBone, mvAimPoint, mfYawSpeed, mfPitchSpeed, dt, yaw, pitch);
    auto sound = [](float step, uint32_t& handle, uint32_t crc) {
        // A step of 0.001 or less counts as standing still and stops the sound. Otherwise the cue
        // starts only when no handle is held, or a new one would begin on every frame.
        if (step <= 0.001f) FXUtil::StopSoundEvent(&handle, 0);
        else if (handle == sentry::kNone) handle = sentry::PlayCue(crc);
    };
    sound(yaw, mhTurnSound, mParams.U32(kOffTurnCue, tentacle::kNone));
    sound(pitch, mhTiltSound, mParams.U32(kOffTiltCue, tentacle::kNone));
}

// Turns the lasers around the pitch bone's forward axis so that they draw a cone. It is driven by
// the posted kMsg_PatrolLaserUpdate and not called by the state updates directly.
void PatrolStand::UpdateDetectionLaser(float dt) {
    if (gpAPIGameObj == nullptr) return;
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (muiPitchBone != sentry::kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiPitchBone, &side, &up, &at, &pos);
    } else {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    }
    if (mhScanFX != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        float length = 0.0f;
        gpAPILogic->SendMessage(mahDetectionLasers[0], nullptr, kMsg_LaserGetLength, &length);
        // The scan effect sits one unit short of where laser 0 ends: a length of 12 puts it 11
        // units ahead of the bone. A length that is not finite puts it at the bone.
        const BUVector3 fxPos = pos + at * (std::isfinite(length) ? length - 1.0f : 0.0f);
        gpAPIGameObj->SetPos(mhScanFX, nullptr, &up, &at, &fxPos);
    }
    for (uint32_t i = 0; i < kLaserCount; ++i) {
        if (!mabLaserOn[i]) continue;
        // Half a turn per second, so a laser goes once round the cone in two seconds. Taking off a
        // full turn keeps the angle small.
        mafLaserPhase[i] += kPatrolPi * dt;
        if (mafLaserPhase[i] > 2.0f * kPatrolPi) mafLaserPhase[i] -= 2.0f * kPatrolPi;
        BXVector3 dir(at);
        // First tilts the forward axis by the cone angle, then swings it around that same axis by
        // the phase. The order matters: an untilted axis would not be moved by the second turn. At
        // a cone angle of 0 every laser lies on the axis.
        dir.Rotate(BXVector3(side), mfConeAngle);
        dir.Rotate(BXVector3(at), mafLaserPhase[i]);
        gpAPIGameObj->SetPosAt(mahDetectionLasers[i], nullptr, &up, &dir, &pos);
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mahDetectionLasers[i], nullptr, kMsg_WeaponUpdate, &dt);
    }
}

// The except index is the laser to leave as it is. Passing kLaserCount matches none, so all of
// them are switched. mabLaserOn also decides which lasers UpdateDetectionLaser turns.
void PatrolStand::ActivateDetectionLasers(bool on, uint32_t except) {
    for (uint32_t i = 0; i < kLaserCount; ++i) {
        if (i == except) continue;
        mabLaserOn[i] = on;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mahDetectionLasers[i], nullptr, on ? kMsg_WeaponStart : kMsg_WeaponStop, nullptr);
    }
}

// Sends a 12-byte record: a byte set to 1 at offset 0, the skip count at 4 and a float at 8. It is
// on while the stand only scans and off once it has noticed the hero, from when the cone closes on
// him.
void PatrolStand::ActivateLaserOptimisation(bool on) {
    uint8_t record[12] = {};
    record[0] = 1;
    const int32_t skip = on ? kOptimisedSkip : 0;
    const float extra = on ? 1.0f : 0.0f;
    std::memcpy(record + 4, &skip, 4);
    std::memcpy(record + 8, &extra, 4);
    for (uint32_t i = 0; i < kLaserCount && gpAPILogic != nullptr; ++i) {
        gpAPILogic->SendMessage(mahDetectionLasers[i], nullptr, kMsg_LaserOptimisation, record);
    }
}

// Asks for PreActive once the hero is inside the cone and in plain sight. The angle test comes
// first, as it is cheap; the ray of CanSeeTarget is cast only for a hero already in the cone.
bool PatrolStand::CheckActivation() {
    if (mhTarget == kInvalidGameObjHandle || gpAPIGameObj == nullptr || TargetMainAbilityActive()) return false;
    BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (muiPitchBone != sentry::kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiPitchBone, nullptr, nullptr, &at, &pos);
    } else {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, &pos);
    }
    // The two bones are looked up on the first check and kept. With no controlled universe both
    // are marked as missing, and the loop below skips them.
    if (!mbHeroBonesTaken) {
        const uint32_t u = UniverseManager::smuiControlledUniverse;
        mauiHeroBones[0] = u < 2 ? PlayerData::GetHeroAimBone(u) : sentry::kNoBone;
        mauiHeroBones[1] = u < 2 ? PlayerData::GetHeroAimTipBone(u) : sentry::kNoBone;
        mbHeroBonesTaken = true;
    }
    const float cone = mParams.F32(kOffDetectionAngle) * kPatrolDegToRad;
    BUVector3 hero(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhTarget, nullptr, nullptr, nullptr, nullptr, &hero);
    // The object's position is tried first, then each bone until one lies in the cone, so a hero
    // who is only partly inside is noticed too. If the angle parameter is not a number, the
    // comparison is false and nobody is seen.
    bool seen = MathUtil::Get3DVectorAngle(BXVector3(at), BXVector3(hero - pos)) < cone;
    for (uint32_t i = 0; i < 2 && !seen && gpAPI3dObj != nullptr; ++i) {
        if (mauiHeroBones[i] == sentry::kNoBone) continue;
        gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, mauiHeroBones[i], nullptr, nullptr, nullptr, &hero);
        seen = MathUtil::Get3DVectorAngle(BXVector3(at), BXVector3(hero - pos)) < cone;
    }
    if (!seen || !CanSeeTarget()) return false;
    GoTo(kState_PreActive);
    return true;
}

// ---------------------------------------------------------------------------------------------
// States

void PatrolStand::PlayStandAnim(uint32_t index, uint32_t mode) {
    // A missing animation would never report its end and the state would hang, so it is treated as
    // ended at once.
    if (mauiAnims[index] == sentry::kNone) {
        AnimEnded(index);
        return;
    }
    PlayAnim(index, mode);
}

// The index is the place in mauiAnims: 0 ends popping in, 1 popping out, 2 the start of blindness
// and 4 its end. Index 3 has no follow-up, because the blind loop is left by its timer.
void PatrolStand::AnimEnded(uint32_t index) {
    if (index == 2) GoTo(kState_WebBlindLoop);
    else if (index == 4 || index == 1) GoTo(kState_Scanning);
    else if (index == 0) GoTo(kState_Off);
}

void PatrolStand::HandleAnimEnd(AnimCueEnd_MsgData* message) {
    if (message == nullptr) return;
    for (uint32_t i = 0; i < 5; ++i) {
        // The sentry::kNone test keeps an empty entry from matching a message that carries no
        // resource.
        if (mauiAnims[i] != sentry::kNone && message->hResource == mauiAnims[i]) AnimEnded(i);
    }
}

// Clears the flag at the start, so a Reset during the animation already sees the stand as popped
// in and plays the way out.
void PatrolStand::EnterPopIn(uint32_t) {
    mucPatrolFlags &= uint8_t(~kFlag_PoppedOut);
    ActivateDetectionLasers(false, kLaserCount);
    PlayGlow(false);
    FXUtil::StopSoundEvent(&mhScanSound, 3);
    PlayStandAnim(0, 16);
}

void PatrolStand::EnterPopOut(uint32_t) {
    mucPatrolFlags |= kFlag_PoppedOut;
    PlayStandAnim(1, 16);
}

void PatrolStand::EnterScanning(uint32_t) {
    if (mhScanFX != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        gpAPIGameObj->Activate(mhScanFX, nullptr, 1);
        gpAPILogic->SendMessage(mhScanFX, nullptr, kMsg_Activate, nullptr);
    }
    // The handle is kept because the cue runs on while scanning; ExitScanning, EnterPopIn and
    // EnterDead each stop it.
    mhScanSound = sentry::PlayCue(mParams.U32(kOffScanCue, tentacle::kNone));
    mfYawSpeed = mPatrolData.F32(kDataScanYawSpeed);
    mfPitchSpeed = mPatrolData.F32(kDataScanPitchSpeed);
    // Opens the cone fully again, since the last warm-up may have shrunk it to 0. A negative or
    // non-finite angle becomes 0.
    mfConeAngle = mParams.F32(kOffDetectionAngle) * kPatrolDegToRad;
    if (!std::isfinite(mfConeAngle) || mfConeAngle < 0.0f) mfConeAngle = 0.0f;
    ActivateDetectionLasers(true, kLaserCount);
    ActivateLaserOptimisation(true);
    // The shield stays up through Scanning and PreActive and is dropped by ExitPreActive, so the
    // stand can be blinded or damaged only after it has finished or broken off a warm-up.
    ActivateShield(true);
    PlayGlow(false);
    mParams.SendList(kOffScanStartActions);
}

// Moves the patrol point, aims at it, then posts the laser update and looks for the hero. The
// posted message comes back through HandleMessage to UpdateDetectionLaser.
void PatrolStand::UpdateScanning(float dt) {
    UpdateTargetSplinePos(dt);
    mvAimPoint = mvSplinePoint;
    UpdateMovement(dt);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_PatrolLaserUpdate, &dt, 4, kPostQueue_Auto);
    CheckActivation();
}

void PatrolStand::ExitScanning(uint32_t) {
    if (mhScanFX != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhScanFX, nullptr, kMsg_Deactivate, nullptr);
    FXUtil::StopSoundEvent(&mhScanSound, 3);
    mParams.SendList(kOffScanEndActions);
}

// Writes the cone angle in degrees at most once per second of added steps; force writes at once
// and restarts the clock.
void PatrolStand::LogCone(float dt, bool force) {
    mfConeLogClock += dt;
    if (!force && mfConeLogClock < 1.0f) return;
    mfConeLogClock = 0.0f;
    VK_LOG("turret", "F%u %s cone %.1f", camlog::Frame(), mszName, double(mfConeAngle / kPatrolDegToRad));
}

void PatrolStand::EnterPreActive(uint32_t) {
    const float warm = WarmUpTime();
    mfWarmUpTimer = warm;
    const float angle = mParams.F32(kOffDetectionAngle) * kPatrolDegToRad;
    // The cone closes one second before the warm-up ends. With 3 s of warm-up and 20 degrees it
    // shrinks by 10 degrees per second and is shut after 2 s. The lower bound of 0.1 avoids
    // dividing by zero or less when the warm-up is a second or shorter.
    mfConeShrink = (std::isfinite(angle) ? angle : 0.0f) / std::fmax(warm - 1.0f, 0.1f);
    PlayGlow(true);
    ActivateLaserOptimisation(false);
    LogCone(0.0f, true);
}

void PatrolStand::UpdatePreActive(float dt) {
    // Read before the other tests because it also fills mvTargetPoint, which the aiming below
    // uses.
    const bool target = ReadTargetPoint(mvTargetPoint);
    if (!target || TargetMainAbilityActive() || !CanSeeTarget()) {
        GoTo(kState_LostHero);
        return;
    }
    // The patrol point moves on while the stand looks at the hero, so a return to Scanning aims at
    // where the patrol has got to, not where it was left.
    UpdateTargetSplinePos(dt);
    mvAimPoint = mvTargetPoint;
    UpdateMovement(dt);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_PatrolLaserUpdate, &dt, 4, kPostQueue_Auto);
    mfWarmUpTimer -= dt;
    if (mfConeAngle > 0.0f) {
        mfConeAngle -= mfConeShrink * dt;
        if (mfConeAngle <= 0.0f) {
            mfConeAngle = 0.0f;
            LogCone(dt, true);
            // When the cone shuts, the lasers lie on one line, so all but laser 2 go out. That one
            // is told to turn red and is given the warm-up time left, about a second in the
            // example of EnterPreActive.
            ActivateDetectionLasers(false, 2);
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mahDetectionLasers[2], nullptr, kMsg_LaserTurnRed, &mfWarmUpTimer, 4, kPostQueue_Auto);
        } else {
            LogCone(dt, false);
        }
    }
    // Both must be over. With a warm-up of 0 the timer is negative at once, but the cone still
    // takes 0.1 s to shut.
    if (mfConeAngle <= 0.0f && mfWarmUpTimer < 0.0f) GoTo(kState_Active);
}

void PatrolStand::ExitPreActive(uint32_t) {
    ActivateDetectionLasers(false, kLaserCount);
    ActivateShield(false);
}

void PatrolStand::EnterActiveImp(uint32_t previous) {
    // The firing speeds have to be in place before the base version starts the weapons and the
    // movement.
    mfYawSpeed = mPatrolData.F32(kDataFireYawSpeed);
    mfPitchSpeed = mPatrolData.F32(kDataFirePitchSpeed);
    BaseStand::EnterActiveImp(previous);
}

// Replaces the base update, so mfPauseTimer does not hold this stand. Each way out of here leaves
// the Active state, and ExitActiveImp then stops the weapons.
void PatrolStand::UpdateActiveImp(float dt) {
    if (EnemyGroupManager::smbHeroIsSmoothPaused) {
        GoTo(kState_HeroSmoothPaused);
        return;
    }
    if (!ReadTargetPoint(mvTargetPoint) || !CanSeeTarget()) {
        GoTo(kState_LostHero);
        return;
    }
    UpdateTargetSplinePos(dt);
    mvAimPoint = mvTargetPoint;
    UpdateMovement(dt);
}

void PatrolStand::ExitActiveImp(uint32_t next) { BaseStand::ExitActiveImp(next); }

void PatrolStand::UpdateHeroSmoothPaused(float) {
    // Goes to LostHero and not straight back to Active, so the stand spends kLostHeroTime there
    // before it may fire again.
    if (!EnemyGroupManager::smbHeroIsSmoothPaused) GoTo(kState_LostHero);
}

void PatrolStand::EnterLostHero(uint32_t) {
    mfStateTimer = kLostHeroTime;
    sentry::PlayCue(mPatrolData.U32(kDataLostCue, tentacle::kNone));
    sentry::PlayCue(mPatrolData.U32(kDataBeepCue, tentacle::kNone));
    mfBeepTimer = kBeepInterval;
}

void PatrolStand::UpdateLostHero(float dt) {
    mfBeepTimer -= dt;
    if (mfBeepTimer <= 0.0f) {
        sentry::PlayCue(mPatrolData.U32(kDataBeepCue, tentacle::kNone));
        mfBeepTimer = kBeepInterval;
    }
    mfStateTimer -= dt;
    if (mfStateTimer > 0.0f) return;
    // A hero in sight when the time is up is fired at directly, with no new warm-up and with the
    // shield still down. Otherwise the stand scans again, which raises the shield.
    GoTo(CanSeeTarget() ? uint32_t(kState_Active) : uint32_t(kState_Scanning));
}

void PatrolStand::EnterWebBlind(uint32_t) {
    if ((mucPatrolFlags & kFlag_Glow) != 0) PlayGlow(false);
    mhWebBlindSound = sentry::BeginWebBlind(mParams, kOffWebBlindActions, kOffWebBlindCue, mCocoon);
}

void PatrolStand::PreUpdateWebBlind(float dt) {
    // The patrol goes on while the stand is blind, and the cocoon follows the stand's bones.
    UpdateTargetSplinePos(dt);
    mCocoon.Follow();
}

void PatrolStand::ExitWebBlind(uint32_t) { mCocoon.Kill(); }

void PatrolStand::EnterWebBlindIn(uint32_t) { PlayStandAnim(2, 16); }
void PatrolStand::UpdateWebBlindIn(float) {}
// Uses PlayAnim directly: a missing loop animation needs no substitute ending, because mfBlindTime
// ends this state.
void PatrolStand::EnterWebBlindLoop(uint32_t) { PlayAnim(3, 1); }

void PatrolStand::UpdateWebBlindLoop(float dt) {
    // The time counts down only in the loop, so the opening animation does not shorten the
    // blindness. A further web shot in this state raises mfBlindTime and so prolongs it.
    mfBlindTime -= dt;
    if (mfBlindTime < 0.0f) GoTo(kState_WebBlindOut);
}

void PatrolStand::EnterWebBlindOut(uint32_t) {
    sentry::EndWebBlind(mParams, kOffWebBlindOutCue, mCocoon, &mhWebBlindSound);
    PlayStandAnim(4, 16);
}

void PatrolStand::EnterDead(uint32_t) {
    // Stops every sound whose handle the stand keeps, since the states that would normally stop
    // them may not run again, and takes the stand off the target lists.
    mParams.SendList(kOffDeathActions);
    FXUtil::StopSoundEvent(&mhTurnSound, 0);
    FXUtil::StopSoundEvent(&mhTiltSound, 0);
    FXUtil::StopSoundEvent(&mhWebBlindSound, 3);
    FXUtil::StopSoundEvent(&mhScanSound, 3);
    sentry::UnregisterTargets(mTargeting, kPatrolDeadTypes, 2);
}

// ---------------------------------------------------------------------------------------------
// Shield, glow, hits and death

void PatrolStand::ActivateShield(bool on) {
    // Only the switch-on animation is played here. When it ends, kMsg_MaterialAnimEnded starts the
    // loop.
    if (on) sentry::PlayMatAnim(miShieldMaterial, mhShieldOn, 4, true);
    else sentry::PlayMatAnim(miShieldMaterial, mhShieldOff, 0, false);
    mucPatrolFlags = on ? uint8_t(mucPatrolFlags | kFlag_Shield) : uint8_t(mucPatrolFlags & ~kFlag_Shield);
}

void PatrolStand::PlayGlow(bool on) {
    const float warm = WarmUpTime();
    if (on) {
        // Switching on passes the warm-up time, which ties the glow to the countdown to firing.
        // Switching off leaves that argument out.
        sentry::PlayMatAnim(maiGlowMaterial[0], mauiGlowAnim[0], 0, false, warm);
        sentry::PlayMatAnim(maiGlowMaterial[1], mauiGlowAnim[3], 0, false, warm);
        mucPatrolFlags |= kFlag_Glow;
    } else {
        sentry::PlayMatAnim(maiGlowMaterial[0], mauiGlowAnim[1], 0, false);
        sentry::PlayMatAnim(maiGlowMaterial[1], mauiGlowAnim[2], 0, false);
        mucPatrolFlags &= uint8_t(~kFlag_Glow);
    }
}

bool PatrolStand::InWebBlind() const {
    const uint32_t s = GetCurrentState();
    // Relies on the four web states standing next to each other in the enum, as they do in
    // kPatrolStateNames. A state inserted between them would count as blind.
    return s >= kState_WebBlind && s <= kState_WebBlindOut;
}

// Decides in order: a dead stand takes nothing, a shielded one only registers web shots, and an
// open one accepts hits from the controlled hero alone. The answer starts as not taken, so each
// early return refuses the hit.
void PatrolStand::HandleHit(const HitData& hit, HitDataResult& result) {
    result.uiWord = hit.uiTagValue;
    result.ucCode = HitDataResult::kCode_NotTaken;
    if ((mucPatrolFlags & kFlag_Dead) != 0) return;
    const BUVector3 origin(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
    // An origin of exactly (0,0,0) means that none was given. The impact effect is then skipped,
    // as it would appear at the world's origin.
    const bool hasOrigin = origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f;
    auto take = [&] {
        result.ucCode = HitDataResult::kCode_Taken;
        std::memcpy(result.afPosition, hit.afOrigin, 12);
        std::memcpy(result.afDirection, hit.afDirection, 12);
        if (hasOrigin) sentry::Impact(mVisualData, origin);
    };
    if ((mucPatrolFlags & kFlag_Shield) != 0) {
        // The shield shows the impact of a web shot and reports it as taken, but neither blindness
        // nor damage follows.
        if (hit.uiType == sentry::kWebShotType && hasOrigin) take();
        return;
    }
    if (hit.hAttacker != PlayerData::GetObjControlled() || hit.hAttacker == kInvalidGameObjHandle) return;
    if (hit.uiType == sentry::kWebShotType) {
        const bool blind = InWebBlind();
        float most = mPatrolData.F32(kDataMaxBlind);
        if (!std::isfinite(most)) most = 0.0f;
        // Grows from the remaining time if the stand is already blind and from 0 otherwise, so
        // leftovers of an earlier blindness do not count. The patrol data sets the most it can
        // reach.
        mfBlindTime = turret::GrowBlindness(blind ? mfBlindTime : 0.0f, kBlindStep, hit.uiTagValue > kStrongWebTag, most);
        result.ucCode = HitDataResult::kCode_Taken;
        VK_LOG("turret", "F%u %s blind %.2f", camlog::Frame(), mszName, double(mfBlindTime));
        // A stand already blind gets only the longer time; its opening animation and cocoon are
        // not started again.
        if (!blind) GoTo(kState_WebBlindIn);
        return;
    }
    take();
    const uint32_t damage = hit.iDamage > 0 ? uint32_t(hit.iDamage) : 0;
    // The comparison is strict: with 10 points left a hit of 10 leaves 0 and the stand stands,
    // while 11 destroys it. It also keeps the unsigned subtraction below from wrapping.
    if (damage > muiHitPoints) {
        Explode();
        return;
    }
    muiHitPoints -= damage;
    VK_LOG("turret", "F%u %s damage %u left %u", camlog::Frame(), mszName, damage, muiHitPoints);
}

void PatrolStand::Explode() {
    muiHitPoints = 0;
    // Set before the state change, so that a second hit arriving before Dead is entered is already
    // refused by HandleHit.
    mucPatrolFlags |= kFlag_Dead;
    VK_LOG("turret", "F%u %s explode", camlog::Frame(), mszName);
    sentry::Explode(muiYawBone, mParams.U32(kOffExplosionFX, tentacle::kNone), mVisualData);
    GoTo(kState_Dead);
}

void PatrolStand::HandleAutoDeactivation(bool active) {
    // The base version switches only the weapons. The lasers are separate objects that belong to
    // scanning, so they follow the distance only in that state.
    if (GetCurrentState() == kState_Scanning) ActivateDetectionLasers(active, kLaserCount);
    BaseStand::HandleAutoDeactivation(active);
}

// ---------------------------------------------------------------------------------------------
// Messages and actions

int32_t PatrolStand::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    // A size of 0xFFFFFFFF counts as unknown and passes, so only null data or a known shorter
    // message is refused.
    auto fits = [size, data](uint32_t need) { return data != nullptr && (size == 0xFFFFFFFFu || size >= need); };
    switch (message) {
    case kMsg_MaterialAnimEnded:
        if (fits(4)) {
            uint32_t anim = 0;
            std::memcpy(&anim, data, 4);
            // Only the end of the shield's switch-on starts its loop. The sentry::kNone test keeps
            // a stand without that animation from matching an empty handle.
            if (anim == mhShieldOn && anim != sentry::kNone) sentry::PlayMatAnim(miShieldMaterial, mhShieldLoop, 1, false);
        }
        return 1;
    case kMsg_PatrolLaserUpdate:
        if (fits(4)) {
            float dt = 0.0f;
            std::memcpy(&dt, data, 4);
            // A step that is not finite would spoil the laser phases for good, because they add up
            // from frame to frame.
            if (std::isfinite(dt)) UpdateDetectionLaser(dt);
        }
        return 1;
    case kMsg_UniverseChanged:
        TakeControlledHero();
        return 1;
    case kMsg_GetTargetBone:
        // The yaw bone is also the one passed to RegisterTargets, so whoever asks aims at the same
        // place as the targeting.
        if (data != nullptr) std::memcpy(data, &muiYawBone, 4);
        return 1;
    case kMsg_HitData: {
        // A hit shorter than its record is refused.
        if (!fits(HitData::kWireSize)) return 1;
        const HitData hit = HitData::FromBytes(data, HitData::kWireSize);
        HitDataResult result;
        HandleHit(hit, result);
        // Sent for refused hits as well, so the sender learns the outcome either way.
        sentry::ForwardHitResult(result, hit, mhSelf);
        return 1;
    }
    default:
        return BaseStand::HandleMessage(message, data);
    }
}

int32_t PatrolStand::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseStand::HandleAction(data);
    switch (a.uiAction) {
    case kAction_StandActive:
        // Passes through PopOut instead of going to Active as the base does: the stand pops out,
        // scans and must find the hero before it fires.
        GoTo(kState_PopOut);
        return 1;
    case kAction_StandOff:
        GoTo(kState_PopIn);
        return 1;
    case kAction_Activate:
        // Registers before the base version activates the object and asks for Scanning. The
        // deactivate action takes the same three types off again.
        sentry::RegisterTargets(mTargeting, muiYawBone, kPatrolTypes, 3);
        return BaseStand::HandleAction(data);
    case kAction_Deactivate: {
        const uint32_t types[3] = {0, 4, 3};
        sentry::UnregisterTargets(mTargeting, types, 3);
        // The lasers are objects of their own and would otherwise stay on after the stand is
        // switched off; the base version below does not know of them.
        ActivateDetectionLasers(false, kLaserCount);
        return BaseStand::HandleAction(data);
    }
    default:
        return BaseStand::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(PatrolStand)
