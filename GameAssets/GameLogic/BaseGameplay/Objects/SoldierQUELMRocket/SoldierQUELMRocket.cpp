// The soldier rocket.
#include "GameAssets/GameLogic/BaseGameplay/Objects/SoldierQUELMRocket/SoldierQUELMRocket.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace rocket {
constexpr uint32_t kCueType = 12;
// Stands for a message size that can't be known because there is no logic API. The length checks
// in HandleMessage let it through, so only a size that was really reported can refuse a record.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr uint32_t kMissileHUDElement = 27;
constexpr uint32_t kForceFieldSurface = 13;

// NaN and infinity become 0 here, so a bad block or launch value can't spread into the speed,
// timer and blast arithmetic.
float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

ResourceHandle FindCue(uint32_t crc) {
    return crc != tentacle::kNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCueType, crc) : tentacle::kNone;
}

// A draw of 32767 gives 1. Without the utility API the result is 0, which makes the turn factor in
// Launch exactly 0.75.
float Rand01() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f; }
// + when the draw is even, − when odd.
float RandSign() { return gpAPIUtil != nullptr && (gpAPIUtil->Rand() & 1) != 0 ? -1.0f : 1.0f; }

// Below a length of 1e-6 the division would blow up, so the fallback comes back unchanged, not
// normalised. The steering code passes the current front, so a rocket sitting on its aim point
// keeps its heading.
BUVector3 Unit(const BUVector3& v, const BUVector3& fallback) {
    const float l = v.Length();
    return l > 1e-6f ? v * (1.0f / l) : fallback;
}

// The copy numbers handed out per template, in the order copies are made.
uint32_t NextCopyNumber(uint32_t templateCRC) {
    // The tables are static, so the numbering is shared by all rockets and runs on for the whole
    // program. A template's first copy gets 0 and leaves its count at 1, the second copy then gets
    // 1, and so on.
    static uint32_t templates[32], counts[32], used = 0;
    for (uint32_t i = 0; i < used; ++i) {
        if (templates[i] == templateCRC) return counts[i]++;
    }
    // With 32 templates recorded, copies of a further template all get 0. The number only goes
    // into the log name.
    if (used == 32) return 0;
    templates[used] = templateCRC;
    counts[used++] = 1;
    return 0;
}
}  // namespace rocket

// One permission shared by all rockets: 1 lets an evaded rocket enter miss mode, 0 holds the
// others back. The rocket that takes it sets mbHoldsMissPermission, so that Explode, Reset and the
// destructor can hand it back.
uint8_t SoldierQUELMRocket::smbCanExplodeInFront = 1;
// A shooter named here has his rockets blown up on their next attack update. Launch clears it when
// that shooter fires again, otherwise the new rocket would explode as soon as it started homing.
GameObjHandle SoldierQUELMRocket::smbAttackerHandleToBlowUp = kInvalidGameObjHandle;

// Values are copied out of the block once, at construction. A field outside the block gives its
// default, kNone for the CRCs read here.
SoldierRocketParams SoldierRocketParams::Read(const void* data) {
    const trigger::Block b(data);
    SoldierRocketParams p;
    // An effect field holds a 16-bit offset counted from the field itself, with 0 for no effect.
    // For a field at 0x10 holding 0x40, the effect block starts at 0x50, its emitter CRC is at
    // 0x5C and its bone CRC at 0x60. On an early return both outputs keep their defaults.
    auto fx = [&b](uint32_t field, uint32_t& emitter, uint32_t& bone) {
        if (!b.Has(field, 2)) return;
        uint16_t offset = 0;
        std::memcpy(&offset, b.Begin() + field, 2);
        const uint32_t at = field + offset;
        // The whole effect block must lie inside the parameter block, not just the two words read
        // from it.
        if (offset == 0 || !b.Has(at, kFXBlockSize)) return;
        emitter = b.U32(at + 12, tentacle::kNone);
        bone = b.U32(at + 16, tentacle::kNone);
    };
    fx(kOffExplosionFX, p.uiExplosionFXCRC, p.uiExplosionBoneCRC);
    fx(kOffTrailFX, p.uiTrailFXCRC, p.uiTrailBoneCRC);
    p.uiFlightCueCRC = b.U32(kOffFlightCue, tentacle::kNone);
    p.uiLaunchCueCRC = b.U32(kOffLaunchCue, tentacle::kNone);
    p.fTriggerTime = rocket::Finite(b.F32(kOffTriggerTime));
    p.fWebStrikeSpeedFactor = rocket::Finite(b.F32(kOffWebStrikeSpeedFactor));
    p.uiSensorPrimCRC = b.U32(kOffSensorPrim, tentacle::kNone);
    p.uiBodyPrimCRC = b.U32(kOffBodyPrim, tentacle::kNone);
    p.fSpeed = rocket::Finite(b.F32(kOffSpeed));
    p.uiExplosionCueCRC = b.U32(kOffExplosionCue, tentacle::kNone);
    p.bUseMissileHUD = b.Flag(kOffUseMissileHUD);
    return p;
}

SoldierQUELMRocket::SoldierQUELMRocket(void* paramBlock)
    : BaseLogic(kStateCount, paramBlock), mParams(SoldierRocketParams::Read(paramBlock)) {
    // The functions are passed in the order update, enter, exit. Inactive has no update, so a
    // parked rocket does no work of its own, and Attack relies on what EnterTrigger has set up.
    SetStateFn(kState_Inactive, nullptr, StateFn(&SoldierQUELMRocket::EnterInactive), nullptr);
    SetStateFn(kState_Trigger, UpdateFn(&SoldierQUELMRocket::UpdateTrigger), StateFn(&SoldierQUELMRocket::EnterTrigger),
               StateFn(&SoldierQUELMRocket::ExitTrigger));
    SetStateFn(kState_Attack, UpdateFn(&SoldierQUELMRocket::UpdateAttack), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) {
        // The resolved handle is kept because it goes into hit, area and ray records handled
        // outside this object, where the self constant would not name this rocket.
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2002000);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    }
    mucFlags &= uint8_t(~(kFlag_Pooled | 0x20));
    // This is the name for a placed template. Init replaces it once the object turns out to be a
    // copy.
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(mhSelf).szText);
}

// Repeats the clean-up of Reset for a rocket destroyed without one. A permission left taken would
// keep later rockets out of miss mode, and a HUD entry left behind would point at a dead rocket.
SoldierQUELMRocket::~SoldierQUELMRocket() {
    FXUtil::StopSoundEvent(&mhFlightSound, 3);
    StopTrail();
    RemoveActiveRocket();
    ReleaseMissPermission();
}

// True also means that gpAPIPhysic and gpAPIGameObj are not null, so code behind this test uses
// both without checking again.
bool SoldierQUELMRocket::HasBody() const {
    return gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
}

void SoldierQUELMRocket::Init() {
    BaseLogic::Init();
    // An object without a CRC of its own is taken for a spawned copy. Reset kills only such
    // copies, so the template in the level survives.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) == tentacle::kNone) {
        mbCopy = true;
        const GameObjHandle source = gpAPIGameObj->GetSourceGameObj(kGameObjHandle_Self, nullptr);
        const uint32_t crc = source != kInvalidGameObjHandle ? gpAPIGameObj->GetGameObjCRC(source, nullptr) : tentacle::kNone;
        std::snprintf(mszName, sizeof mszName, "%s#%u", camlog::Name(source).szText, rocket::NextCopyNumber(crc));
    }
    if (HasBody()) {
        const GameObjHandle s = kGameObjHandle_Self;
        // A negative index means there is no such primitive, and its flags are then left alone.
        // UpdateAttack and the timer look the body primitive up again by the same CRC.
        const int32_t body = mParams.uiBodyPrimCRC != tentacle::kNone ? gpAPIPhysic->ColPrimFindIndexFromCRC(s, nullptr, mParams.uiBodyPrimCRC) : -1;
        if (body >= 0) {
            const uint32_t i = uint32_t(body);
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(s, nullptr, i, 0x41);
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(s, nullptr, i, 0x2000);
            gpAPIPhysic->ColPrimNoCRFlagsObjAdd(s, nullptr, i, 0x100);
            gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(s, nullptr, i, 0x2000001);
            gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(s, nullptr, i, 0x2000001);
            gpAPIPhysic->ColPrimFlagsAdd(s, nullptr, i, 0x52);
        }
        const int32_t sensor =
            mParams.uiSensorPrimCRC != tentacle::kNone ? gpAPIPhysic->ColPrimFindIndexFromCRC(s, nullptr, mParams.uiSensorPrimCRC) : -1;
        if (sensor >= 0) {
            const uint32_t i = uint32_t(sensor);
            // Flag 1 comes off the sensor here and goes back on all primitives when EnterTrigger
            // runs.
            gpAPIPhysic->ColPrimFlagsRemove(s, nullptr, i, 1);
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(s, nullptr, i, 0x20);
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(s, nullptr, i, 0x2000);
            gpAPIPhysic->ColPrimFlagsAdd(s, nullptr, i, 0x10);
        }
        PSPhysicParams params;
        // The current parameters are read first and written back whole, so that only gravity
        // changes. With no gravity, a rocket that has stopped homing keeps flying straight at its
        // last velocity.
        gpAPIPhysic->GetPhysicParams(s, nullptr, params);
        params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetPhysicParams(s, nullptr, params);
        gpAPIPhysic->SetMass(s, nullptr, 5.0f);
        gpAPIPhysic->AddFlags(s, nullptr, 4);
        gpAPIPhysic->SetBodyActivationState(s, nullptr, PSActivationState_e(0));
    }
    if (gpAPILogic != nullptr) {
        UpdateFrequencyParams freq;
        // Both curves get the same values, so visibility makes no difference to the update rate.
        // The delay is 0 at distance 50, 0.1 at 100 and 1 at 200, so dt can be large far away and
        // the motion code has to scale by it.
        for (UpdateFrequencyCurve* c : {&freq.mVisible, &freq.mHidden}) {
            c->fNearDistance = 50.0f, c->fNearDelay = 0.0f;
            c->fMiddleDistance = 100.0f, c->fMiddleDelay = 0.1f;
            c->fFarDistance = 200.0f, c->fFarDelay = 1.0f;
            c->fMaxDistance = 0.0f;
        }
        gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, freq);
    }
    // A rocket starts parked. Only Launch takes it from here into Trigger.
    SetNextState(kState_Inactive);
}

// Null pointers skip the parts a caller doesn't need. Without the object API the outputs stay
// untouched, which is why callers fill them with default axes beforehand.
void SoldierQUELMRocket::Frame(BUVector3* side, BUVector3* up, BUVector3* front, BUVector3* pos) const {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, side, up, front, pos);
}

// Without a target this is the world origin, so UpdateTrigger tests the handle first. Otherwise a
// rocket with no target would turn towards the origin.
BUVector3 SoldierQUELMRocket::TargetPoint() const {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (mhTarget != kInvalidGameObjHandle) GOUtil::SafeBoneGetWorldPos(mhTarget, nullptr, muiTargetBone, nullptr, nullptr, nullptr, &p);
    return p;
}

// The message is posted rather than sent, so the running function finishes before HandleMessage
// acts on it. Explode depends on this, because the answer to its message is Reset.
void SoldierQUELMRocket::PostSelf(uint32_t message) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

// The reply byte starts at 0, so an invalid handle, a missing API or an object that doesn't answer
// the question all count as no.
uint8_t SoldierQUELMRocket::Ask(GameObjHandle object, uint32_t message) const {
    uint8_t reply = 0;
    if (object != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(object, nullptr, message, &reply);
    return reply;
}

void SoldierQUELMRocket::PostMissileHUD(uint32_t message, GameObjHandle handle) {
    const HUDElementData* element = HUDManager::GetElementData(rocket::kMissileHUDElement);
    if (element == nullptr || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(element->hElement, nullptr, message, &handle, 4, kPostQueue_Auto);
}

void SoldierQUELMRocket::StopTrail() {
    const GameObjHandle trail = mTrailFX.Get();
    // The emitter may have ended by itself, so it is only told to stop while alive. The slot is
    // emptied either way, leaving it free for the trail of the next flight.
    if (tentacle::Alive(trail) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(trail, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mTrailFX.Forget();
}

void SoldierQUELMRocket::ReleaseMissPermission() {
    // Only the holder may free the permission. Without this test, any rocket that exploded would
    // release one that another rocket is still using.
    if (!mbHoldsMissPermission) return;
    mbHoldsMissPermission = false;
    smbCanExplodeInFront = 1;
}

void SoldierQUELMRocket::Launch(const SimpleProjectileData& data) {
    // For this class the target travels in uiUserWord; hTarget of the record is not read.
    mhTarget = data.uiUserWord;
    // 255 stands until the target answers with a bone index of its own.
    muiTargetBone = 255;
    if (mhTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_GetTargetBone, &muiTargetBone);
    mLaunchHit = data.oHitData;
    // Explode uses these as start radius, full radius and duration of the blast, in that order.
    for (int i = 0; i < 3; ++i) mafBlast[i] = rocket::Finite(data.vUserVector[i]);
    // Upper damage limit of the blast. The lower one is the damage in the launch hit.
    muiMaxDamage = data.uiUserWord2;
    // Bit 1 of the launch flags decides how the rocket reacts to an evading target: set, it may
    // jump ahead of it; clear, it may go into miss mode. It is written both ways because a pooled
    // rocket still carries the flag of its last flight.
    mucFlags = (data.uiLaunchFlags & 1u) != 0 ? uint8_t(mucFlags | kFlag_InFrontPermitted) : uint8_t(mucFlags & ~kFlag_InFrontPermitted);
    FXUtil::StartSoundEvent(mhSelf, nullptr, rocket::FindCue(mParams.uiLaunchCueCRC), 2, tentacle::kNone, false, 0, true,
                            BUVector3(0.0f, 0.0f, 0.0f));
    // A reused rocket may still hold a flight sound, and its handle would be lost when the next
    // line overwrites it.
    FXUtil::StopSoundEvent(&mhFlightSound, 0);
    mhFlightSound = FXUtil::StartSoundEvent(mhSelf, nullptr, rocket::FindCue(mParams.uiFlightCueCRC), 2, tentacle::kNone, false, 0, false,
                                            BUVector3(0.0f, 0.0f, 0.0f));
    mhShooter = data.hShooter;
    BUVector3 from(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, nullptr, &from);
    char shooter[48];
    projectile::LogNameOf(mhShooter, shooter);
    VK_LOG("projectile", "F%u %s launch by %s target %s at %.2f %.2f %.2f", camlog::Frame(), mszName, shooter,
           camlog::Name(mhTarget).szText, double(from.x), double(from.y), double(from.z));
    if (mhShooter == smbAttackerHandleToBlowUp) smbAttackerHandleToBlowUp = kInvalidGameObjHandle;
    // Ranges from 0.75 for a draw of 0 to 1.25 for a full draw, so rockets fired together turn at
    // different rates and don't fly as one.
    mfTurnFactor = 0.75f + 0.5f * rocket::Rand01();
    // A zero offset makes the rocket home on the target bone itself until an evasion moves it.
    mvAim = BUVector3(0.0f, 0.0f, 0.0f);
    SetNextState(kState_Trigger);
    PostSelf(kMsg_Activate);
}

// Undone by kMsg_Activate, which Launch posts to its own rocket.
void SoldierQUELMRocket::EnterInactive(uint32_t) { trigger::ActivateSelf(false); }

// Sets up everything that belongs to a single flight, so that a pooled rocket starts like a new
// one. Launch must have stored the target before this runs.
void SoldierQUELMRocket::EnterTrigger(uint32_t) {
    // Detached first, because from here on the rocket sets its own world position and velocity.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
    StopTrail();
    const GameObjHandle trail = tentacle::Find(tentacle::kEmitterType, mParams.uiTrailFXCRC);
    if (trail != kInvalidGameObjHandle) {
        // Bone 0 is used when no bone is named, and also below when the lookup gives 255.
        const uint32_t bone = gpAPI3dObj != nullptr && mParams.uiTrailBoneCRC != tentacle::kNone
                                  ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mParams.uiTrailBoneCRC)
                                  : 0;
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhSelf, nullptr, trail, bone == 255 ? 0 : bone, nullptr, nullptr, nullptr, false, false,
                                                   &mTrailFX);
    }
    if (gpAPI3dObj != nullptr) {
        // Counts down to index 0. The counter is unsigned, so the loop tests n and uses n - 1.
        for (uint32_t n = gpAPI3dObj->MotionTrailGetCount(kGameObjHandle_Self, nullptr); n > 0; --n) {
            gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, true, n - 1);
        }
    }
    // This timer has two uses: it counts up through Trigger here, and later counts down to the
    // next burst in ExplodeVantor.
    mfBurstTimer = 0.0f;
    // The fuse, in seconds. Only UpdateAttack counts it down, so the time spent in Trigger doesn't
    // shorten it.
    mfExplodeTimer = 8.0f;
    mfSpeedLog = 0.0f;
    if (HasBody()) gpAPIPhysic->ColPrimFlagsAddToAllPrimitives(kGameObjHandle_Self, nullptr, 1);
    mfBoost = 0.0f;
    mfInFrontDuration = 2.0f;
    // kFlag_InFrontPermitted is left out because Launch has just set it for this flight.
    // kFlag_Exploded is left to Reset.
    mucFlags &= uint8_t(~(kFlag_MissMode | kFlag_InFrontRun | kFlag_NoTarget | kFlag_BodyPaused));
    VK_LOG("rocket", "F%u %s trigger", camlog::Frame(), mszName);
    if (mhTarget == kInvalidGameObjHandle) {
        mucFlags |= kFlag_NoTarget;
        return;
    }
    const uint8_t decoy = Ask(mhTarget, kMsg_IsDecoy);
    const uint8_t ability = Ask(trigger::ControlledHero(), kMsg_HeroAbilityQuery);
    // The HUD entry is left out only when the target is a decoy and the controlled hero answers
    // the ability query too. A decoy with no such answer still gets one. mbHUDRegistered prevents
    // a second entry and tells RemoveActiveRocket that there is one to take away.
    if (!(decoy != 0 && ability != 0) && mParams.bUseMissileHUD && !mbHUDRegistered) {
        PostMissileHUD(kMsg_MissileHUDAdd, mhSelf);
        mbHUDRegistered = true;
    }
    if (mParams.bUseMissileHUD) PostMissileHUD(kMsg_MissileHUDSetTarget, mhTarget);
}

// With a body, physics carries the rocket on between calls. Without one, the call itself is the
// movement: 20 units a second with a dt of 0.05 moves it 1 unit, and a dt of 0 leaves it in place.
// So a rocket without a body needs this on each update.
void SoldierQUELMRocket::SetVelocity(const BUVector3& velocity, float dt) {
    if (HasBody()) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, velocity);
        return;
    }
    if (gpAPIGameObj == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, nullptr, &pos);
    pos += velocity * dt;
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
}

// Turns the rocket towards its target at the constant block speed for fTriggerTime, then hands
// over to Attack. Without a target the wanted direction is the current one, so it flies straight.
void SoldierQUELMRocket::UpdateTrigger(float dt) {
    mfBurstTimer += dt;
    BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    Frame(nullptr, &up, &front, &pos);
    const BUVector3 wanted = mhTarget != kInvalidGameObjHandle ? rocket::Unit(TargetPoint() - pos, front) : front;
    const BXVector3 next = MathUtil::DoLinearVector3Interpolation(mParams.fTriggerTime, BXVector3(front.x, front.y, front.z),
                                                                  BXVector3(wanted.x, wanted.y, wanted.z), dt);
    // A blend of two unit vectors is shorter than 1. Without normalising, the rocket would slow
    // down in a turn.
    front = rocket::Unit(BUVector3(next.x, next.y, next.z), front);
    GOUtil::SafeSetPosAt(kGameObjHandle_Self, nullptr, &up, &front, &pos);
    mfSpeed = mParams.fSpeed;
    SetVelocity(front * mParams.fSpeed, dt);
    // With a trigger time of 0 this is true on the first update that has a positive dt.
    if (mfBurstTimer > mParams.fTriggerTime) {
        VK_LOG("rocket", "F%u %s attack", camlog::Frame(), mszName);
        SetNextState(kState_Attack);
    }
}

void SoldierQUELMRocket::ExitTrigger(uint32_t) {
    if (!HasBody()) return;
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
    // Spin left over from the launch would work against the headings UpdateAttack sets.
    gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

// The rocket is fast when far away and slows as it closes in, but not below minSpeed. With a
// minimum of 25 and a target moving at 20, a distance of 30 gives 30 + 3 = 33, while a distance of
// 5 gives 8 and so 25.
float SoldierQUELMRocket::AttackSpeed(float distance, float targetSpeed, float minSpeed) {
    const float s = distance + 0.15f * targetSpeed;
    return s > minSpeed ? s : minSpeed;
}

// The factor comes before the cap, so even one above 1 can't push the speed past kMaxSpeed. There
// is no lower limit here: a factor below 1 may take the rocket under its block speed.
float SoldierQUELMRocket::CappedSpeed(float speed, bool webStriking, float webStrikeFactor) {
    if (webStriking) speed *= webStrikeFactor;
    return speed < kMaxSpeed ? speed : kMaxSpeed;
}

void SoldierQUELMRocket::LogSpeed(float dt) {
    mfSpeedLog += dt;
    // The small tolerance accepts a sum of float steps that ends just short of the interval.
    // Subtracting the interval, not clearing the timer, carries the rest over and keeps the log
    // rate even.
    if (mfSpeedLog + 1e-4f < kLogInterval) return;
    mfSpeedLog -= kLogInterval;
    VK_LOG("rocket", "F%u %s speed %.2f", camlog::Frame(), mszName, double(mfSpeed));
}

// Each update runs down the fuse, picks the aim point, turns, asks the target whether it is
// evading, sets the speed and warns what lies ahead. The order matters: the turn uses the aim
// point of the last update, because evasion moves mvAim only afterwards.
void SoldierQUELMRocket::UpdateAttack(float dt) {
    // After an in-front run the explosion goes on over several updates. After a normal one there
    // is nothing left to do but wait for kMsg_RemoveExploded.
    if ((mucFlags & kFlag_Exploded) != 0 && (mucFlags & kFlag_InFrontRun) != 0) {
        ExplodeVantor(dt);
        return;
    }
    if ((mucFlags & kFlag_Exploded) != 0) return;
    mfExplodeTimer -= dt;
    // kMsg_Explode writes the same timer, so a requested explosion also happens here, on an attack
    // update.
    if (mfExplodeTimer < 0.0f || mhShooter == smbAttackerHandleToBlowUp) {
        Explode();
        return;
    }
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    Frame(&side, &up, &front, &pos);
    // The fuse has already been counted down above, so a rocket that has lost its target still
    // explodes in time.
    if ((mucFlags & kFlag_NoTarget) != 0) {
        // Homing is over: the rocket keeps its velocity (a rocket without body carries itself).
        if (!HasBody()) SetVelocity(front * mfSpeed, dt);
        LogSpeed(dt);
        return;
    }
    BUVector3 tx(1.0f, 0.0f, 0.0f), ty(0.0f, 1.0f, 0.0f), tz(0.0f, 0.0f, 1.0f), tpos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhTarget, nullptr, &tx, &ty, &tz, &tpos);
    const bool inFront = (mucFlags & kFlag_InFrontRun) != 0;
    const BUVector3 bonePoint = TargetPoint();
    // mvAim has two meanings: a fixed world point during an in-front run, otherwise an offset
    // added to the target's bone.
    const BUVector3 aimPoint = inFront ? mvAim : bonePoint + BUVector3(tx.Dot(mvAim), ty.Dot(mvAim), tz.Dot(mvAim));
    const BUVector3 toAim = aimPoint - pos;
    const float d = toAim.Length();
    const BUVector3 dir = rocket::Unit(toAim, front);
    // Beyond 15 units half of the time is given back, so the fuse burns at half rate: with a dt of
    // 0.1 it loses 0.05. Long chases therefore last longer.
    if (d > 15.0f) mfExplodeTimer += 0.5f * dt;
    // Against a target in a web-strike chain the body primitive loses flag 1 for 1.5 seconds, and
    // the timer with id 1 restores it in HandleMessage. kFlag_BodyPaused prevents a new timer from
    // being started on each update meanwhile.
    if ((mucFlags & kFlag_BodyPaused) == 0 && Ask(mhTarget, kMsg_IsInWebStrikeChain) != 0) {
        if (HasBody() && mParams.uiBodyPrimCRC != tentacle::kNone) {
            const int32_t body = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mParams.uiBodyPrimCRC);
            if (body >= 0) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(body), 1);
        }
        mucFlags |= kFlag_BodyPaused;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 1, 1.5f, true);
    }
    // The first argument, a time in UpdateTrigger, shrinks with the distance here: at a factor of
    // 0.75 it is 15 from 20 units away and 3 from 4 units.
    const BXVector3 next = MathUtil::DoLinearVector3Interpolation(mfTurnFactor * d, BXVector3(front.x, front.y, front.z),
                                                                  BXVector3(dir.x, dir.y, dir.z), dt);
    front = rocket::Unit(BUVector3(next.x, next.y, next.z), front);
    GOUtil::SafeSetPosAt(kGameObjHandle_Self, nullptr, &up, &front, &pos);
    BUVector3 targetVelocity(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhTarget, nullptr, targetVelocity);
    float speed = AttackSpeed(d, targetVelocity.Length(), mParams.fSpeed);
    // Byte 0 takes the answer and bytes 4 to 7 carry the rocket's speed. That is still the speed
    // of the last update, as the new one isn't set until the end.
    uint8_t evade[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(evade + 4, &mfSpeed, 4);
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_IsWebSwinging, evade);
    uint8_t r = evade[0];
    uint8_t w = 0;
    // Asked only when the target isn't swinging, so the web-strike factor doesn't apply to a
    // swinging target.
    if (r == 0) w = Ask(mhTarget, kMsg_IsInWebStrikeChain);
    // Once boost has built up, a player state flag can keep the evasion going after the swing
    // ends. With no boost yet, that flag alone doesn't start one.
    if (r == 0 && mfBoost > 0.01f && gpAPILogic != nullptr) {
        uint32_t flags = 0;
        gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_GetPlayerStateFlags, &flags);
        r = (flags & 4u) != 0 ? 1 : 0;
    }
    // Miss mode lasts for the rest of the flight. The aim point wanders by 25 units a second up or
    // down and to either side, which is 0.5 units per axis at a dt of 0.02.
    if ((mucFlags & kFlag_MissMode) != 0) {
        speed += 2.0f;
        mvAim += ty * (rocket::RandSign() * 25.0f * dt);
        mvAim += tx * (rocket::RandSign() * 25.0f * dt);
    } else if (r != 0 && !inFront) {
        speed += mfBoost;
        // Grows by 12 a second up to fWebSwingMaxSpeed, so a target has to evade for about 0.17
        // seconds before the boost passes the 2 needed for miss mode. The speed above uses the
        // value from before this step.
        mfBoost = std::fmin(mfBoost + 12.0f * dt, fWebSwingMaxSpeed);
        if ((mucFlags & kFlag_InFrontPermitted) == 0) {
            if (mfBoost > 2.0f && smbCanExplodeInFront != 0) {
                mucFlags |= kFlag_MissMode;
                // Taken for this rocket. Others that are evaded keep chasing until it is free
                // again.
                smbCanExplodeInFront = 0;
                mbHoldsMissPermission = true;
                // A first jump of 3 units on each axis puts the aim clearly beside the target
                // before the wandering starts.
                mvAim += ty * (rocket::RandSign() * 3.0f);
                mvAim += tx * (rocket::RandSign() * 3.0f);
                VK_LOG("rocket", "F%u %s evade miss", camlog::Frame(), mszName);
            }
        } else if (d > 3.0f && gpAPI3dObj != nullptr && gpAPICamera != nullptr &&
                   !gpAPI3dObj->IsVisibleInCam(kGameObjHandle_Self, nullptr, gpAPICamera->GetRenderCam(0), nullptr)) {
            // Reached only while the rocket is more than 3 units from its aim and out of view of
            // the render camera, so that the player doesn't see it jump.
            InFrontSetup(tpos, tz);
            VK_LOG("rocket", "F%u %s evade infront", camlog::Frame(), mszName);
            // The position and front read above are out of date after the jump, so the new course
            // waits for the next update.
            return;
        }
    } else if (inFront) {
        // This usually goes far above the limit, and CappedSpeed then brings it back to kMaxSpeed.
        speed *= 15.0f;
        if (d < 2.0f) {
            // Stopped first, because a body would drift on while the bursts play.
            SetVelocity(BUVector3(0.0f, 0.0f, 0.0f), dt);
            smbCanExplodeInFront = 1;
            mbHoldsMissPermission = false;
            mucFlags |= kFlag_InFrontPermitted;
            // At 0 the first burst comes in the call just below, without waiting.
            mfBurstTimer = 0.0f;
            ExplodeVantor(dt);
            return;
        }
    } else {
        // When the evasion ends, the boost is dropped at once and must be built up again from 0.
        mfBoost = 0.0f;
    }
    mfSpeed = CappedSpeed(speed, w != 0, mParams.fWebStrikeSpeedFactor);
    const BUVector3 velocity = front * mfSpeed;
    SetVelocity(velocity, dt);
    LogSpeed(dt);
    if (gpAPIPhysic != nullptr) {
        PSRayIntersectionIn in;
        // Looks ahead along one second of flight with a radius of 0.5. What it finds comes back as
        // kMsg_RayHitObject, where the object hit is sent a rocket warning.
        in.vOrigin = pos;
        in.vDelta = velocity;
        in.fRadius = 0.5f;
        in.uiFlags = 0x400;
        in.uiObjMask = 0x20;
        in.hIgnored = mhSelf;
        in.hRequester = mhSelf;
        // A standing rocket has no direction to look in, so no ray is requested.
        if (velocity.LengthSq() > 1e-6f) gpAPIPhysic->RayIntersectRequest(in);
    }
    // Without a body nothing reports the touch: reaching the target's bone is the contact.
    if (!HasBody() && !inFront && (bonePoint - pos).Length() < kReachDistance) ObjectContact(mhTarget);
}

// Moves the unseen rocket to just behind the camera and sends it past the player to a point ahead
// of the target, where ExplodeVantor takes over.
void SoldierQUELMRocket::InFrontSetup(const BUVector3& targetPos, const BUVector3& targetFront) {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    // Camera holders are looked up only for universes 0 and 1. Otherwise the start is worked out
    // from the default axes at the world origin.
    const GameObjHandle holder = u < 2 ? PlayerData::GetCameraHolderID(u) : kInvalidGameObjHandle;
    BUVector3 cx(1.0f, 0.0f, 0.0f), cy(0.0f, 1.0f, 0.0f), cz(0.0f, 0.0f, 1.0f), cp(0.0f, 0.0f, 0.0f);
    if (holder != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(holder, nullptr, &cx, &cy, &cz, &cp);
    // Two units above or below the camera holder and one unit behind it.
    const BUVector3 start = cp + cy * (2.0f * rocket::RandSign()) - cz;
    // The permission is used up by the jump, and kFlag_InFrontRun makes UpdateAttack read mvAim as
    // a world point.
    mucFlags = uint8_t((mucFlags & ~kFlag_InFrontPermitted) | kFlag_InFrontRun);
    // A fresh fuse, so that the old one can't run out on the way.
    mfExplodeTimer = 10.0f;
    const bool odd = gpAPIUtil != nullptr && (gpAPIUtil->Rand() & 1) != 0;
    // 50 or 70 units in front of the target, shifted sideways by -1 to 1. A draw of 0.5 gives no
    // shift.
    mvAim = targetPos + targetFront * (odd ? 70.0f : 50.0f) + cx * (-1.0f + 2.0f * rocket::Rand01());
    const BUVector3 up(0.0f, 1.0f, 0.0f), at = mvAim - start;
    GOUtil::SafeSetPosAt(kGameObjHandle_Self, nullptr, &up, &at, &start);
    PSRayIntersectionIn in;
    in.vOrigin = start;
    in.vDelta = at;
    in.uiEnvMask = 0x2000001;
    in.uiDisableMask = 1;
    in.uiEnvExcludedMask = 0x41000;
    in.hRequester = mhSelf;
    PSRayIntersectionOut out;
    // If the level blocks the way, the aim moves to the point hit, so the rocket bursts at the
    // obstacle and not behind it.
    if (gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0 && out.iResult != 0) mvAim = out.vPoint;
}

// The long explosion of an in-front run. UpdateAttack calls it once on arrival and then on each
// update until mfInFrontDuration, 2 seconds from EnterTrigger, has run out.
void SoldierQUELMRocket::ExplodeVantor(float dt) {
    mfInFrontDuration -= dt;
    // Makes later contacts return early and leads UpdateAttack straight back here.
    mucFlags |= kFlag_Exploded;
    mfBurstTimer -= dt;
    if (mfBurstTimer <= 0.0f) {
        StopTrail();
        StartExplosionFX();
        // A new burst each half second, so about four in the 2 seconds.
        mfBurstTimer = 0.5f;
    }
    BUVector3 tpos(0.0f, 0.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && mhTarget != kInvalidGameObjHandle) gpAPIGameObj->GetPos(mhTarget, nullptr, nullptr, nullptr, nullptr, &tpos);
    Frame(nullptr, nullptr, nullptr, &pos);
    // The squared distance of 25 means within 5 units of the aim point. A target that has turned
    // away before reaching it takes no hit.
    if (mhTarget != kInvalidGameObjHandle && (tpos - mvAim).LengthSq() < 25.0f && gpAPILogic != nullptr) {
        HitData hit;
        hit.uiType = mLaunchHit.uiType;
        hit.uiEffect = mLaunchHit.uiEffect;
        hit.iDamage = mLaunchHit.iDamage;
        hit.uiWord = 0;
        hit.fForce = 1.0f;
        hit.uiTagValue = 0;
        hit.uiFlags = 0x1A;
        hit.hAttacker = mhShooter;
        hit.hSource = mhSelf;
        std::memcpy(hit.afOrigin, &pos, 12);
        const BUVector3 direction = tpos - mvAim;
        std::memcpy(hit.afDirection, &direction, 12);
        gpAPILogic->PostMessage(mhTarget, nullptr, kMsg_HitData, &hit, HitData::kWireSize, kPostQueue_Auto);
    }
    if (mfInFrontDuration <= 0.0f) PostSelf(kMsg_RemoveExploded);
}

// Placed where the explosion bone is now: a pooled rocket is parked before a posted request
// would read its position.
void SoldierQUELMRocket::StartExplosionFX() {
    uint32_t bone = 255;
    if (gpAPI3dObj != nullptr && mParams.uiExplosionBoneCRC != tentacle::kNone) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mParams.uiExplosionBoneCRC);
    }
    BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    GOUtil::SafeBoneGetWorldPos(mhSelf, nullptr, bone, nullptr, &up, &front, &pos);
    FXUtil::StartFxEventPosInWorldThreadSafe(tentacle::Find(tentacle::kEmitterType, mParams.uiExplosionFXCRC), &pos, &up, &front, false,
                                             false, nullptr);
}

// Ends a flight in one blast: effect, sound, log and area hit, then a posted message that leads to
// Reset.
void SoldierQUELMRocket::Explode() {
    // A contact, the fuse and a timer can all fall in the same frame. Only the first one counts.
    if ((mucFlags & kFlag_Exploded) != 0) return;
    FXUtil::StopSoundEvent(&mhFlightSound, 3);
    StopTrail();
    mucFlags |= kFlag_Exploded;
    ReleaseMissPermission();
    StartExplosionFX();
    // Stored before the area hit is built, so that the log and the blast share one centre.
    Frame(nullptr, nullptr, nullptr, &mvExplosionPos);
    FXUtil::StartSoundEvent(mhSelf, nullptr, rocket::FindCue(mParams.uiExplosionCueCRC), 2, tentacle::kNone, false, 0, true,
                            BUVector3(0.0f, 0.0f, 0.0f));
    VK_LOG("rocket", "F%u %s explode at %.2f %.2f %.2f", camlog::Frame(), mszName, double(mvExplosionPos.x), double(mvExplosionPos.y),
           double(mvExplosionPos.z));
    VK_LOG("projectile", "F%u %s end", camlog::Frame(), mszName);
    // Stops a body where it exploded. With a dt of 0, a rocket without one isn't moved either.
    SetVelocity(BUVector3(0.0f, 0.0f, 0.0f), 0.0f);
    AoeDataIn aoe;
    aoe.cast.hRequester = mhSelf;
    aoe.cast.vCentre = mvExplosionPos;
    aoe.cast.fRadius = mafBlast[1];
    aoe.cast.uiObjMask = 0x41;
    aoe.cast.uiUser = 0;
    // The blast's size and time come from the launch vector, its lower damage from the launch hit
    // and its upper damage from uiUserWord2, so the shooter decides them and not the rocket's
    // block.
    aoe.fStartRadius = mafBlast[0];
    aoe.fDuration = mafBlast[2];
    aoe.uiOptions = AoeDataIn::kOption_AskAttacker;
    aoe.uiType = mLaunchHit.uiType;
    aoe.uiSubtype = mLaunchHit.uiEffect;
    aoe.uiMinDamage = uint32_t(mLaunchHit.iDamage);
    aoe.uiMaxDamage = muiMaxDamage;
    aoe.uiHitFlags = 0x1A;
    aoe.hHitAttacker = mhShooter;
    aoe.hHitSource = mhSelf;
    AoeManager::ExecuteAoe(aoe);
    PostSelf(kMsg_RemoveExploded);
}

void SoldierQUELMRocket::HandleAoeHit(AoePreHitQueryData* query) {
    if (query == nullptr || query->uiUserWord != 0 || query->pHit == nullptr) return;
    const GameObjHandle hero = trigger::ControlledHero();
    // When a rocket chasing the controlled hero hits somebody else, the hit is credited to the
    // hero. The record is changed in place.
    if (query->hObject != hero && mhTarget == hero && hero != kInvalidGameObjHandle) query->pHit->hAttacker = hero;
}

// The flag is cleared afterwards, so calls from Reset, from a lost target and from the destructor
// post a single removal.
void SoldierQUELMRocket::RemoveActiveRocket() {
    if (mParams.bUseMissileHUD && mbHUDRegistered) PostMissileHUD(kMsg_MissileHUDRemove, mhSelf);
    mbHUDRegistered = false;
}

// Ends a flight for good. A pooled rocket is parked, an unpooled copy is killed, and a placed
// template that isn't pooled merely has its flight state cleared.
void SoldierQUELMRocket::Reset() {
    mvAim = BUVector3(0.0f, 0.0f, 0.0f);
    // Without this a pooled rocket would ignore contacts and do nothing in Attack on its next
    // flight.
    mucFlags &= uint8_t(~kFlag_Exploded);
    FXUtil::StopSoundEvent(&mhFlightSound, 3);
    StopTrail();
    ReleaseMissPermission();
    if ((mucFlags & kFlag_Pooled) != 0) {
        SetNextState(kState_Inactive);
    } else if (mbCopy && gpAPIGameObj != nullptr) {
        gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
    }
    RemoveActiveRocket();
}

// An invalid handle stands for a wall. The place logged is the rocket's own position, not the
// contact point.
void SoldierQUELMRocket::LogContact(GameObjHandle other) {
    BUVector3 at(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, nullptr, &at);
    if (other != kInvalidGameObjHandle) {
        VK_LOG("projectile", "F%u %s hit %s at %.2f %.2f %.2f", camlog::Frame(), mszName, camlog::Name(other).szText, double(at.x),
               double(at.y), double(at.z));
    } else {
        VK_LOG("projectile", "F%u %s wall at %.2f %.2f %.2f", camlog::Frame(), mszName, double(at.x), double(at.y), double(at.z));
    }
}

// Has three outcomes: an ordinary object makes the rocket explode, one that answers the damper
// query lets it through, and a decoy gets a plain hit. After the last two, homing is over and the
// rocket flies straight on.
void SoldierQUELMRocket::ObjectContact(GameObjHandle other) {
    // While it leaves the launcher the rocket may touch its own shooter. In Attack the shooter
    // counts like anyone else.
    if (GetCurrentState() == kState_Trigger && other == mhShooter) return;
    if ((mucFlags & kFlag_Exploded) != 0) return;
    const uint8_t decoy = Ask(other, kMsg_IsDecoy);
    const uint8_t ability = Ask(other, kMsg_QueryDamperBlock);
    if (decoy == 0 && ability == 0) {
        LogContact(other);
        Explode();
        return;
    }
    if (decoy == 0) {
        // The flag set at the end limits this line to the first such contact, and the decoy hit
        // below likewise.
        if ((mucFlags & kFlag_NoTarget) == 0) VK_LOG("rocket", "F%u %s pass %s", camlog::Frame(), mszName, camlog::Name(other).szText);
    } else if ((mucFlags & kFlag_NoTarget) == 0 && gpAPILogic != nullptr) {
        HitData hit;
        // Apart from the attacker, the hit keeps its default values. The damage meant for the real
        // target isn't passed on to a decoy.
        hit.hAttacker = mhSelf;
        VK_LOG("rocket", "F%u %s decoy hit %s", camlog::Frame(), mszName, camlog::Name(other).szText);
        gpAPILogic->PostMessage(other, nullptr, kMsg_HitData, &hit, HitData::kWireSize, kPostQueue_Auto);
    }
    RemoveActiveRocket();
    mucFlags |= kFlag_NoTarget;
}

void SoldierQUELMRocket::EnvContact(const PhysicPrimCollisionWithEnv_MsgData& contact) {
    if ((mucFlags & kFlag_Exploded) != 0) return;
    // Only the force-field surface is treated specially; other surfaces set the rocket off.
    if (contact.uiSurfaceId != rocket::kForceFieldSurface) {
        LogContact(kInvalidGameObjHandle);
        Explode();
        return;
    }
    BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
    Frame(nullptr, &up, &front, nullptr);
    // Positive when the rocket flies the way the normal points, so it came from behind the
    // surface. With a front of (0, 0, 1), a normal of (0, 0, 1) gives 1 and lets it pass, while
    // (0, 0, -1) gives -1 and makes it explode.
    const float facing = contact.vNormal.Dot(front);
    // A point at exactly the origin is taken as no contact point. The field effect is then left
    // out, but the choice between passing and exploding still stands.
    if (!(contact.vPoint == BUVector3(0.0f, 0.0f, 0.0f)) && gpAPILogic != nullptr) {
        ForceFieldColInfo info;
        info.vPosition = BXVector3(contact.vPoint.x, contact.vPoint.y, contact.vPoint.z);
        info.vNormal = BXVector3(contact.vNormal.x, contact.vNormal.y, contact.vNormal.z);
        info.vUp = BXVector3(up.x, up.y, up.z);
        info.ucKind = facing > 0.0f ? 1 : 0;
        gpAPILogic->SendMessage(FXEnvForceFieldManager::smhManagerHandle, nullptr, kMsg_ForceFieldHit, &info);
    }
    if (facing > 0.0f) {
        VK_LOG("rocket", "F%u %s pass force field", camlog::Frame(), mszName);
        return;
    }
    Explode();
}

// Gives the rocket a new target in flight, or ends its homing when lose is set. Clearing
// kFlag_NoTarget lets a rocket that was flying straight home again.
void SoldierQUELMRocket::Retarget(GameObjHandle target, uint32_t bone, bool lose) {
    mhTarget = target;
    muiTargetBone = bone;
    mucFlags = lose ? uint8_t(mucFlags | kFlag_NoTarget) : uint8_t(mucFlags & ~kFlag_NoTarget);
    if (lose) {
        RemoveActiveRocket();
        return;
    }
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr && target != kInvalidGameObjHandle) {
        GetObjParams query;
        query.muiFlags = 0x201102;
        query.muiIdentifier = 2;
        gpAPIGameObj->GetPos(target, nullptr, nullptr, nullptr, nullptr, &query.mvPoint);
        query.mfRadius = 4.0f;
        // The search looks within 4 units of the given target for an object this rocket can damage
        // and takes the first that says yes. If none does, the given target and bone stay.
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
            // Byte 0 takes the answer, and bytes 4 to 7 tell the object which rocket is asking.
            uint8_t damageable[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            std::memcpy(damageable + 4, &mhSelf, 4);
            gpAPILogic->SendMessage(h, nullptr, kMsg_QueryDamageableBy, damageable);
            if (damageable[0] != 0) {
                mhTarget = h;
                // The bone passed in belongs to the other object, so it can't be kept.
                muiTargetBone = 0;
                break;
            }
        }
    }
    if (mParams.bUseMissileHUD) PostMissileHUD(kMsg_MissileHUDSetTarget, mhTarget);
}

int32_t SoldierQUELMRocket::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : rocket::kUnknownSize;
    switch (message) {
    case kMsg_LaunchProjectile: {
        // Sent, the record carries its filter pointers; a posted copy shorter than its wire bytes
        // is refused.
        if (data == nullptr || (size != rocket::kUnknownSize && size < SimpleProjectileData::kWireSize)) return 0;
        SimpleProjectileData record;
        // Only the wire bytes are copied, so the filter pointers stay null whether the record was
        // sent or posted. Launch doesn't use them.
        std::memcpy(&record, data, SimpleProjectileData::kWireSize);
        Launch(record);
        return BaseLogic::HandleMessage(message, data);
    }
    case kMsg_PhysicPrimCollision:
        // Posted contacts shorter than their records are refused.
        if (size != rocket::kUnknownSize && size < sizeof(PhysicPrimCollision_MsgData)) return 0;
        if (data != nullptr) ObjectContact(static_cast<const PhysicPrimCollision_MsgData*>(data)->hOther);
        return BaseLogic::HandleMessage(message, data);
    // The contact with the level. Its record gets the same length check as the object contact
    // above.
    case 32:
        if (size != rocket::kUnknownSize && size < sizeof(PhysicPrimCollisionWithEnv_MsgData)) return 0;
        if (data != nullptr) EnvContact(*static_cast<const PhysicPrimCollisionWithEnv_MsgData*>(data));
        return BaseLogic::HandleMessage(message, data);
    case kMsg_Timer: {
        // The timer id sits in bytes 4 to 7. With missing or short data it keeps this value, which
        // matches neither timer.
        uint32_t id = 0xFFFFFFFFu;
        if (data != nullptr && (size == rocket::kUnknownSize || size >= 8)) std::memcpy(&id, static_cast<const uint8_t*>(data) + 4, 4);
        if (id == 0) {
            Explode();
        } else if (id == 1) {
            if (HasBody() && mParams.uiBodyPrimCRC != tentacle::kNone) {
                const int32_t body = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mParams.uiBodyPrimCRC);
                if (body >= 0) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(body), 1);
            }
            // Cleared even without a body primitive, so that a target still in the chain can start
            // the pause again.
            mucFlags &= uint8_t(~kFlag_BodyPaused);
        }
        return BaseLogic::HandleMessage(message, data);
    }
    case kMsg_Explode: {
        // No data: a random delay up to 0.3 s; 1 to 3 bytes are refused.
        if (data != nullptr && size != 0 && size != rocket::kUnknownSize && size < 4) return 0;
        float delay = 0.3f * rocket::Rand01();
        if (data != nullptr && size != 0) {
            std::memcpy(&delay, data, 4);
            delay = rocket::Finite(delay);
        }
        // Shortens the fuse rather than exploding here. A delay of 0 or less goes off on the next
        // attack update.
        mfExplodeTimer = delay;
        return BaseLogic::HandleMessage(message, data);
    }
    case kMsg_SetAggressor: {
        // Nine bytes are needed: the target handle, the bone index, and one byte that ends homing
        // when it isn't 0.
        if (data == nullptr || (size != rocket::kUnknownSize && size < 9)) return 0;
        const auto* bytes = static_cast<const uint8_t*>(data);
        GameObjHandle target = kInvalidGameObjHandle;
        uint32_t bone = 255;
        std::memcpy(&target, bytes, 4);
        std::memcpy(&bone, bytes + 4, 4);
        Retarget(target, bone, bytes[8] != 0);
        return 1;
    }
    case kMsg_AoePreHitQuery:
        HandleAoeHit(static_cast<AoePreHitQueryData*>(data));
        return BaseLogic::HandleMessage(message, data);
    case kMsg_SphereCastHit: {
        if (data == nullptr || (size != rocket::kUnknownSize && size < 8)) return BaseLogic::HandleMessage(message, data);
        uint32_t words[2] = {0, 0};
        std::memcpy(words, data, 8);
        // The object found is asked to explode without data. If it is a rocket too, it picks its
        // own random delay, so neighbouring rockets go off one after another and not together.
        if (words[1] == 1 && gpAPILogic != nullptr) gpAPILogic->PostMessage(words[0], nullptr, kMsg_Explode, nullptr, 0, kPostQueue_Auto);
        return BaseLogic::HandleMessage(message, data);
    }
    case kMsg_RayHitObject: {
        if (data == nullptr || (size != rocket::kUnknownSize && size < 36) || gpAPILogic == nullptr) return 0;
        GameObjHandle hit = kInvalidGameObjHandle;
        // The handle of the object hit is in bytes 32 to 35, hence the minimum of 36.
        std::memcpy(&hit, static_cast<const uint8_t*>(data) + 32, 4);
        if (hit != kInvalidGameObjHandle) gpAPILogic->PostMessage(hit, nullptr, kMsg_RocketWarning, &mhSelf, 4, kPostQueue_Auto);
        return 0;
    }
    case kMsg_RespawnReset:
        // Takes back what EnterTrigger switched on, the motion trails and flag 1 on the
        // primitives. The state doesn't change here.
        if (gpAPI3dObj != nullptr) {
            const uint32_t n = gpAPI3dObj->MotionTrailGetCount(kGameObjHandle_Self, nullptr);
            for (uint32_t i = 0; i < n; ++i) gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, false, i);
        }
        if (HasBody()) gpAPIPhysic->ColPrimFlagsRemoveFromAllPrimitives(kGameObjHandle_Self, nullptr, 1);
        return BaseLogic::HandleMessage(message, data);
    case kMsg_SetPooled:
        // From now on Reset parks this rocket instead of killing it.
        mucFlags |= kFlag_Pooled;
        return 1;
    case kMsg_Activate:
        trigger::ActivateSelf(true);
        return BaseLogic::HandleMessage(message, data);
    case kMsg_SetInactive:
        trigger::ActivateSelf(false);
        return BaseLogic::HandleMessage(message, data);
    case kMsg_LevelRespawned:
    case kMsg_Reset:
    // The rocket's own message from Explode and ExplodeVantor. It shares its handling with the
    // outside requests, so each of these ends goes through the same clean-up.
    case kMsg_RemoveExploded:
    case kMsg_StopAndRemove:
        Reset();
        return BaseLogic::HandleMessage(message, data);
    default:
        // Messages not handled above are offered to the effect helper first, and the base class
        // sees only what it turns down.
        if (FXUtil::RunRequest(message, data)) return 1;
        return BaseLogic::HandleMessage(message, data);
    }
}

// Level data and the class registry name this class SoldierSIEGERocket.
BaseObject* GLInstanciateSoldierSIEGERocket(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SoldierQUELMRocket>(paramData, out1, out2, "SoldierSIEGERocket");
}
