// The projectile.
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix4.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace projectile {
// Carries a projectile from launch to impact and back to its pool. The constructor reads the
// block, Init prepares copies, and LaunchProjectile takes a launch record and either settles the
// shot with one long ray or puts the object into a shot state. Contacts come from physics messages
// or from the shot's own rays and meet in ManageCollisionCommon, which applies the effect at once
// or after a delay. Messages the projectile posts to itself then play wall effects and decide
// between Resume and KillProjectile. mData holds the current launch, mParams the template's
// settings.
constexpr uint32_t kCueType = 12, kCurveType = 9, kDecalType = 21;
constexpr uint32_t kGroupMaskLaunch = 0x24000;
constexpr uint32_t kHittableBit = 0x20;
constexpr uint32_t kTreeCRC = 0xAC0AE35Eu, kAnimNode = 0x8A289DE7u;
// Ray lengths above this are settled inside LaunchProjectile; a length of exactly 20 still flies
// and casts a ray at each update.
constexpr float kResolveAtLaunch = 20.0f;
constexpr float kSingleRayExtra = 100.0f;
// How far ahead LaunchProjectile looks for a wall when the body itself does not collide with the
// environment.
constexpr float kLifeRay = 100.0f;
// Mostly compared with squared lengths, where it stands for a distance of 0.001; DoEffect also
// compares the area duration with it.
constexpr float kTiny = 1e-6f;

// Turns NaN and infinity from the block or the launch record into 0, so they cannot spread into
// positions and timers. A non-finite mass therefore acts like mass 0 in InitPhysic, which means no
// gravity.
float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

// Every motion trail of the own object on or off.
void EnableTrails(bool on) {
    if (gpAPI3dObj == nullptr) return;
    const uint32_t n = gpAPI3dObj->MotionTrailGetCount(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < n; ++i) gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, on, i);
}

// Answers kNone both for a CRC that is not set and for a missing resource facade, so callers need
// one test before they play a cue.
ResourceHandle FindResource(uint32_t type, uint32_t crc) {
    if (crc == tentacle::kNone || gpAPIResource == nullptr) return tentacle::kNone;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

// The copy numbers handed out per template (its name CRC), in the order copies are made.
struct CopyCount {
    uint32_t uiTemplate;
    uint32_t uiCount;
};
CopyCount gaCopyCounts[64];
uint32_t guiCopyCountUsed = 0;

// Numbers start at 0 for each template: the first copy stores a count of 1 and gets 0, the second
// gets 1 and leaves 2. Once 64 templates are known, copies of a further one all get 0. The number
// goes into the log name built by Init.
uint32_t NextCopyNumber(uint32_t templateCRC) {
    for (uint32_t i = 0; i < guiCopyCountUsed; ++i) {
        if (gaCopyCounts[i].uiTemplate == templateCRC) return gaCopyCounts[i].uiCount++;
    }
    if (guiCopyCountUsed == 64) return 0;
    gaCopyCounts[guiCopyCountUsed++] = {templateCRC, 1};
    return 0;
}

// A wall table element: byte 12 the surface type, byte 16 a CRC.
struct WallElement {
    uint32_t auiHeader[3];
    uint32_t uiSurface;
    uint32_t uiCRC;
};
static_assert(sizeof(WallElement) == 20);
}  // namespace projectile

// Takes one snapshot of the block for the life of the object, with kNone for CRCs that are absent.
// The area radius is not part of it: AreaRadius reads that from the block each time, because a
// message can change it there.
SimpleProjectileParams SimpleProjectileParams::Read(const void* data) {
    const trigger::Block b(data);
    SimpleProjectileParams p;
    p.fMass = projectile::Finite(b.F32(kOffMass));
    p.fSpeed = projectile::Finite(b.F32(kOffSpeed));
    p.fMaxLifeTime = projectile::Finite(b.F32(kOffMaxLifeTime));
    p.uiHitResultFXCRC = b.U32(kOffHitResultFX, tentacle::kNone);
    p.uiImpactCueCRC = b.U32(kOffImpactCue, tentacle::kNone);
    p.uiImpactCueCurveCRC = b.U32(kOffImpactCueCurve, tentacle::kNone);
    p.uiFlightCueCRC = b.U32(kOffFlightCue, tentacle::kNone);
    p.uiFlightCueCurveCRC = b.U32(kOffFlightCueCurve, tentacle::kNone);
    p.uiTrailFXCRC = b.U32(kOffTrailFX, tentacle::kNone);
    p.fAreaDuration = projectile::Finite(b.F32(kOffAreaDuration));
    p.uiAbsorbGroupId = b.U32(kOffAbsorbGroup);
    p.uiCollisionListenerCRC = b.U32(kOffCollisionListener, tentacle::kNone);
    p.fDelayBeforeEffect = projectile::Finite(b.F32(kOffDelay));
    p.uiInstantEffectGroupId = b.U32(kOffInstantGroup);
    p.bRaycastMode = b.Flag(kOffRaycastMode);
    p.fRayLength = projectile::Finite(b.F32(kOffRayLength));
    p.fRayRadius = projectile::Finite(b.F32(kOffRayRadius));
    p.uiHitFXCRC = b.U32(kOffHitFX, tentacle::kNone);
    p.uiLaunchFXCRC = b.U32(kOffLaunchFX, tentacle::kNone);
    p.uiImpactFXCRC = b.U32(kOffImpactFX, tentacle::kNone);
    p.uiTravelCueCRC = b.U32(kOffTravelCue, tentacle::kNone);
    p.bNoContactResponse = b.Flag(kOffNoContactResponse);
    p.bIgnoreClass2 = b.Flag(kOffIgnoreClass2);
    p.bIgnoreClass16 = b.Flag(kOffIgnoreClass16);
    p.bHitFlag40000 = b.Flag(kOffHitFlag40000);
    p.bAreaBlockedByWalls = b.Flag(kOffAreaBlockedByWalls);
    p.bUpdatedShot = b.Flag(kOffUpdatedShot);
    p.uiAreaImmuneGroupId = b.U32(kOffAreaImmuneGroup);
    if (b.Has(kOffHitDefinition, 2)) {
        uint16_t offset = 0;
        std::memcpy(&offset, b.Begin() + kOffHitDefinition, 2);
        // The 16-bit offset counts from the field itself, and 0 means there is no definition.
        // Header and fields must both fit in the block before FromBlock reads them; otherwise
        // bHasHitDefinition keeps its default.
        const uint32_t at = kOffHitDefinition + offset;
        if (offset != 0 && b.Has(at, uint32_t(HitDefinition::kHeaderSize + HitDefinition::kFieldsSize))) {
            p.bHasHitDefinition = HitDefinition::FromBlock(b.Begin() + at, b.Size() - at, &p.oHitDefinition);
        }
    }
    p.bNoEnvCollision = b.Flag(kOffNoEnvCollision);
    p.uiDecalCRC = b.U32(kOffDecal, tentacle::kNone);
    p.uiHitReactionFXCRC = b.U32(kOffHitReactionFX, tentacle::kNone);
    return p;
}

SimpleProjectile::SimpleProjectile(void* paramData) : SimpleProjectile(kStateCount, paramData) {}

// Lets a derived projectile ask for more states. The parameters are read in the initialiser list
// because Construct already takes the life time from them.
SimpleProjectile::SimpleProjectile(uint32_t stateCount, void* paramData)
    : BaseLogic(stateCount, paramData), mParams(SimpleProjectileParams::Read(paramData)) {
    Construct();
}

// Set-up shared by the template and its copies. Of the two shot states, kState_Shot runs
// UpdateShot, while kState_TimedShot has no update and relies on physics contacts and the timer
// that EnterShot starts. Both enter through EnterShot.
void SimpleProjectile::Construct() {
    mucFlags = kFlag_AwaitingResult;
    if (gpAPIGameObj != nullptr) {
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    }
    // Marks this logic as able to run multithreaded, so code reached from its update should start
    // effects through the ThreadSafe variants, whose requests come back to HandleMessage.
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    // The two tables use different empty values, kNone for cues and 0 for effects, and PlayWallFX
    // tests each against its own.
    for (uint32_t i = 0; i < kWallSlots; ++i) mahWallCues[i] = tentacle::kNone, mahWallFX[i] = 0;
    SetStateFn(kState_Inactive, nullptr, StateFn(&SimpleProjectile::EnterInactive), nullptr);
    SetStateFn(kState_Shot, UpdateFn(&SimpleProjectile::UpdateShot), StateFn(&SimpleProjectile::EnterShot), nullptr);
    SetStateFn(kState_TimedShot, nullptr, StateFn(&SimpleProjectile::EnterShot), nullptr);
    SetStateFn(kState_DelayBeforeEffect, UpdateFn(&SimpleProjectile::UpdateDelayBeforeEffect),
               StateFn(&SimpleProjectile::EnterDelayBeforeEffect), nullptr);
    SetStateFn(kState_Ended, nullptr, nullptr, nullptr);
    mfLifeTime = mParams.fMaxLifeTime;
    NameSelf();
}

SimpleProjectile::~SimpleProjectile() { FXUtil::StopSoundEvent(&mhLaunchSound, 0); }

void SimpleProjectile::NameSelf() {
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(mhSelf).szText);
}

void SimpleProjectile::Init() {
    // An object with a name CRC of its own is the placed template and stops here. Copies have no
    // CRC; only they set mbCopy, which is what allows KillProjectile to destroy them.
    if (gpAPIGameObj == nullptr || gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) != tentacle::kNone) return;
    mbCopy = true;
    const GameObjHandle source = gpAPIGameObj->GetSourceGameObj(kGameObjHandle_Self, nullptr);
    const uint32_t templateCRC = source != kInvalidGameObjHandle ? gpAPIGameObj->GetGameObjCRC(source, nullptr) : tentacle::kNone;
    std::snprintf(mszName, sizeof mszName, "%s#%u", camlog::Name(source).szText, projectile::NextCopyNumber(templateCRC));
    InitShadow();
    // A projectile in raycast mode finds its contacts with rays, so its body, if any, gets no mass
    // or collision set-up.
    if (!mParams.bRaycastMode) InitPhysic();
    mhLastHitObj = mhImpactFX = kInvalidGameObjHandle;
    mTrailFX.Forget();
    mhLaunchSound = mhFlightSound = tentacle::kNone;
    mhCollisionListener = tentacle::Find(tentacle::kAnyType, mParams.uiCollisionListenerCRC);
    mucFlags &= uint8_t(~kFlag_Pooled);
    // These are the template's hit values. A launch record with bUseHitData set replaces them in
    // LaunchProjectile.
    if (mParams.bHasHitDefinition) {
        const HitDefinition& d = mParams.oHitDefinition;
        mHitData.uiType = d.uiType;
        mHitData.uiEffect = d.uiSubtype;
        mHitData.uiWord = d.uiSubtypeParam;
        mHitData.fForce = d.fForce;
        mHitData.iDamage = int32_t(d.uiDamage);
    }
    const trigger::Block b(GetParamData());
    // Both wall tables share one element layout, so one loop fills them: pass 0 the effects, pass
    // 1 the cues. When a surface is listed twice, the later element wins.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        const uint32_t offset = pass == 0 ? SimpleProjectileParams::kOffWallFX : SimpleProjectileParams::kOffWallCues;
        const auto* list = b.Array<projectile::WallElement>(offset);
        for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
            projectile::WallElement e{};
            // Surfaces of 16 or more would index past the table: ignored.
            if (!list->GetElement(i, e) || e.uiSurface >= kWallSlots) continue;
            if (pass == 0) {
                mahWallFX[e.uiSurface] = tentacle::Find(tentacle::kEmitterType, e.uiCRC);
                if (mahWallFX[e.uiSurface] == kInvalidGameObjHandle) mahWallFX[e.uiSurface] = tentacle::Find(tentacle::kAnyType, e.uiCRC);
            } else {
                mahWallCues[e.uiSurface] = projectile::FindResource(projectile::kCueType, e.uiCRC);
            }
        }
    }
}

void SimpleProjectile::InitShadow() {}

// Also vouches for gpAPIPhysic: callers use that pointer without a test of their own once this has
// answered true.
bool SimpleProjectile::HasBody() const {
    return gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
}

void SimpleProjectile::InitPhysic() {
    if (!HasBody()) return;
    const GameObjHandle s = kGameObjHandle_Self;
    // Mass 0 in the block stands for a shot that flies straight. Its gravity is cleared and the
    // body gets a tiny mass of 0.001 instead of zero. The parameters are read first so that the
    // other fields go back unchanged.
    if (mParams.fMass == 0.0f) {
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(s, nullptr, params);
        params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetPhysicParams(s, nullptr, params);
        gpAPIPhysic->SetMass(s, nullptr, 0.001f);
    } else {
        gpAPIPhysic->SetMass(s, nullptr, mParams.fMass);
    }
    // Without environment collision the body passes through walls; LaunchProjectile makes up for
    // it by limiting the life time to the distance of the wall ahead.
    if (!mParams.bNoEnvCollision) gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(s, nullptr, 0, 1);
    gpAPIPhysic->ColPrimCollisionFlagsObjAdd(s, nullptr, 0, 0x80);
    gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(s, nullptr, 0, 1);
    if (mParams.bNoContactResponse) {
        gpAPIPhysic->ColPrimFlagsAdd(s, nullptr, 0, 2);
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(s, nullptr, 0, 1);
        if (!mParams.bNoEnvCollision) gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(s, nullptr, 0, 0x2040001);
    }
    if (mParams.bIgnoreClass2) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(s, nullptr, 0, 2);
    if (mParams.bIgnoreClass16) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(s, nullptr, 0, 0x10);
    BUVector3 dim(0.0f, 0.0f, 0.0f);
    const uint32_t shape = gpAPIPhysic->ColPrimGetShape(s, nullptr, 0);
    gpAPIPhysic->ColPrimGetDim(s, nullptr, 0, dim);
    // Reduces the first primitive to one radius, which AreaEffect uses as the start radius of its
    // area. Shape 1 with dimensions 0.2 and 0.6 gives 0.2 + 0.3 = 0.5, shape 2 with 0.4 gives 0.2,
    // and other shapes use their first dimension as it is.
    mfCollisionRadius = shape == 1 ? dim.x + 0.5f * dim.y : shape == 2 ? 0.5f * dim.x : dim.x;
}

// Reads the shared block at each call, so a radius written by kMsg_SetProjectileAreaRadius counts
// for copies that already exist. A value of 0 or less makes DoEffect hit just the object that was
// touched.
float SimpleProjectile::AreaRadius() const {
    return projectile::Finite(trigger::Block(GetParamData()).F32(SimpleProjectileParams::kOffAreaRadius));
}

void SimpleProjectile::Frame(BUVector3* side, BUVector3* up, BUVector3* facing, BUVector3* pos) const {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, side, up, facing, pos);
}

// Rays are used either because the template says so or because this one launch asks for a single
// ray, so the answer can differ between two launches of the same copy.
bool SimpleProjectile::Raycasting() const {
    return mParams.bRaycastMode || (mData.uiLaunchFlags & SimpleProjectileData::kFlag_SingleRay) != 0;
}

void SimpleProjectile::SetNextState(uint32_t state, uint32_t layer) { BaseObject::SetNextState(state, layer); }

void SimpleProjectile::PostSelf(uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, message, data, size, kPostQueue_Auto);
}

// Several paths can end the same flight; mbEndLogged keeps it to one log line. LaunchProjectile
// and Resume clear it for the next flight.
void SimpleProjectile::LogEnd() {
    if (mbEndLogged) return;
    mbEndLogged = true;
    VK_LOG("projectile", "F%u %s end", camlog::Frame(), mszName);
}

GameObjHandle SimpleProjectile::ControlledHero() { return trigger::ControlledHero(); }

bool SimpleProjectile::InGroup(GameObjHandle object, uint32_t group) const {
    // Group 0 means that no group was set, so it matches nothing, not even an object whose own
    // group id is 0.
    return group != 0 && gpAPIGameObj != nullptr && gpAPIGameObj->GetGroupId(object, nullptr) == group;
}

bool SimpleProjectile::AsksToBeIgnored(GameObjHandle object) const {
    if (gpAPILogic == nullptr) return false;
    // Byte 0 is the answer and bytes 4 to 7 carry the shooter's handle. The message is sent, not
    // posted, so the answer can be read on return; an object that does not handle it leaves 0 and
    // is not ignored.
    uint8_t query[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(query + 4, &mData.hShooter, 4);
    gpAPILogic->SendMessage(object, nullptr, kMsg_ProjectileQueryIgnore, query);
    return query[0] != 0;
}

void SimpleProjectile::StartSound() {
    // A launch record left at zero has cue 0, so 0 counts as no cue here just like kNone.
    if (mData.hLaunchCue != tentacle::kNone && mData.hLaunchCue != 0) {
        mhLaunchSound = FXUtil::StartSoundEvent(mhSelf, nullptr, mData.hLaunchCue, 1, mData.hLaunchCueCurve, false,
                                                0xFFFFFFFFu, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
    const ResourceHandle flight = projectile::FindResource(projectile::kCueType, mParams.uiFlightCueCRC);
    if (flight != tentacle::kNone) {
        mhFlightSound = FXUtil::StartSoundEvent(mhSelf, nullptr, flight, 2, projectile::FindResource(projectile::kCurveType, mParams.uiFlightCueCurveCRC),
                                                false, 0xFFFFFFFFu, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

// Prepares the shot and chooses how it runs: a long ray is settled before this returns, and other
// shots are activated and given a shot state. The record is copied into mData first, because the
// sounds, rays and hits that follow read it from there.
void SimpleProjectile::LaunchProjectile(const SimpleProjectileData* data) {
    if (data == nullptr) return;
    mData = *data;
    // The delay of this shot only; the shared block keeps its own value.
    mfEffectDelay = mParams.fDelayBeforeEffect + projectile::Finite(mData.fExtraDelay);
    mData.fBackRayLength = projectile::Finite(mData.fBackRayLength);
    if (mData.bUseHitData != 0) mHitData = mData.oHitData;
    mbEndLogged = false;
    mbInFlight = true;
    BUVector3 from(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, nullptr, &from);
    char shooter[48];
    projectile::LogNameOf(mData.hShooter, shooter);
    VK_LOG("projectile", "F%u %s launch by %s target %s at %.2f %.2f %.2f", camlog::Frame(), mszName, shooter,
           camlog::Name(mData.hTarget).szText, double(from.x), double(from.y), double(from.z));
    StartSound();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, projectile::kGroupMaskLaunch);
    // Read before the next state is set, because the end of this method needs to know whether the
    // copy was already in a shot state.
    const uint32_t current = GetCurrentState();
    if (Raycasting()) {
        Frame(nullptr, nullptr, nullptr, &mvLastPos);
        // A ray this long settles the whole shot at once: EnterShot sets it up and one update
        // casts the ray. With a ray length of 50 the copy is ended here, or left to wait for its
        // delayed effect; with 5 it goes on below and casts rays as it flies.
        if (mParams.fRayLength > projectile::kResolveAtLaunch) {
            EnterShot(current);
            // The one ray runs from where the shot starts (the copy does not carry itself).
            mbResolvingAtLaunch = true;
            UpdateShotImp(1.0f);
            mbResolvingAtLaunch = false;
            // A contact that waits for its delayed effect ends the shot when the effect is done
            // (the object runs meanwhile: a parked copy is inactive).
            if (GetNextState() != kState_DelayBeforeEffect) KillProjectile();
            else if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            return;
        }
    } else if ((mData.uiLaunchFlags & SimpleProjectileData::kFlag_IgnoreClass2) != 0 && HasBody()) {
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, 0, 2);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    if (mParams.bNoEnvCollision) {
        BUVector3 facing(0.0f, 0.0f, 1.0f);
        Frame(nullptr, nullptr, &facing, &mvLastPos);
        PSRayIntersectionIn in;
        in.vOrigin = mvLastPos;
        in.vDelta = facing * projectile::kLifeRay;
        in.uiEnvMask = 1;
        PSRayIntersectionOut out;
        const bool hit = gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0 && out.iResult != 0;
        // Turns the distance to the wall into a life time. A hit at fraction 0.3 of the 100 unit
        // ray with speed 60 gives 0.3 * 100 / 60 = 0.5 seconds. Without a hit, or with no speed to
        // divide by, the template's maximum applies.
        mfLifeTime = hit && mParams.fSpeed > 0.0f ? out.fFraction * projectile::kLifeRay / mParams.fSpeed : mParams.fMaxLifeTime;
    }
    SetNextState(mParams.bUpdatedShot ? kState_Shot : kState_TimedShot);
    if ((mData.uiLaunchFlags & SimpleProjectileData::kFlag_VisualVariant) != 0 && gpAPI3dObj != nullptr) {
        const trigger::Block visual(tentacle::BlockOf(gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr)));
        // The variant is described by the block of the object's own geometry, and a block of
        // another type leaves the look unchanged. It can bring a material swap, a material
        // animation and a looping tree animation, each of which may be absent.
        if (visual.U32(4) == kVisualVariantType) {
            // Finds a sub-block through a 16-bit offset counted from its own field: field 20
            // holding 24 leads to byte 44, and bytes 44 to 63 must lie inside the block. A zero
            // offset or one that reaches outside gives an empty block, which the callers skip.
            auto sub = [&visual](uint32_t field) -> trigger::Block {
                if (!visual.Has(field, 2)) return trigger::Block(nullptr);
                uint16_t offset = 0;
                std::memcpy(&offset, visual.Begin() + field, 2);
                const uint32_t at = field + offset;
                // A sub-block must hold its header and its two CRCs inside the block.
                if (offset == 0 || !visual.Has(at, 20)) return trigger::Block(nullptr);
                return trigger::Block(visual.Begin() + at);
            };
            const trigger::Block swap = sub(20);
            if (swap.Present() && swap.U32(16, tentacle::kNone) != tentacle::kNone && swap.Size() <= visual.Size()) {
                const int32_t from = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, swap.U32(12, tentacle::kNone));
                const int32_t to = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, swap.U32(16, tentacle::kNone));
                // A negative index means that the geometry has no such material, so the swap is
                // made only when both are found.
                if (from >= 0 && to >= 0) gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, uint32_t(from), uint32_t(to));
            }
            const trigger::Block anim = sub(16);
            if (anim.Present() && anim.U32(16, tentacle::kNone) != tentacle::kNone && anim.Size() <= visual.Size()) {
                const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, anim.U32(12, tentacle::kNone));
                if (material >= 0) {
                    const MaterialAnimHandle h = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr,
                                                                                           uint32_t(material), anim.U32(16, tentacle::kNone));
                    gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(material), h, 0,
                                                 kInvalidGameObjHandle, nullptr);
                }
            }
            const uint32_t animCRC = visual.U32(12, tentacle::kNone);
            if (animCRC != tentacle::kNone && gpAPIAnimation != nullptr) {
                // The tree has to be initialised before the helper can play the animation on one
                // of its nodes.
                gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, projectile::FindResource(tentacle::kTreeType, projectile::kTreeCRC));
                AnimTreeHelper tree(0, kGameObjHandle_Self);
                tree.Play(projectile::kAnimNode, projectile::FindResource(tentacle::kAnimType, animCRC), 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
            }
        }
    }
    // A copy launched again while still in a shot state gets its shot set-up here directly, so
    // velocity, effects and timers start afresh for the new launch.
    if (current == kState_Shot || current == kState_TimedShot) EnterShot(current);
}

void SimpleProjectile::Reset() {
    // Each shot starts with stopping on impact switched on and with no last object, so an object
    // hit by the previous shot can be hit again.
    mucFlags |= kFlag_StopOnImpact;
    mhLastHitObj = kInvalidGameObjHandle;
}

void SimpleProjectile::EnterShot(uint32_t) {
    Reset();
    if (gpAPI3dObj != nullptr) {
        projectile::EnableTrails(true);
        gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0xF);
    }
    EnterShotImp();
    // The next state is checked because the back ray in EnterShotImp may already have ended the
    // shot, and then no timer may start. The timer has id 0, which HandleMessage expects, and runs
    // for the shorter life: 0.5 seconds to a wall beats a maximum of 3.
    if (GetNextState() == kState_TimedShot && gpAPIGameObj != nullptr) {
        const float life = std::fmin(mfLifeTime, mParams.fMaxLifeTime);
        gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 0, life, true);
    }
}

void SimpleProjectile::EnterShotImp() {
    // Kept for the whole shot, so UpdateShotImp need not ask the engine at each step whether the
    // copy must move itself.
    mbHasBody = HasBody();
    if (mbHasBody) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, 0, mParams.bNoEnvCollision ? 0x11 : 0x51);
    BUVector3 facing(0.0f, 0.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, &facing, &pos);
    if ((mData.uiLaunchFlags & SimpleProjectileData::kFlag_KeepVelocity) == 0) {
        float speed = mParams.fSpeed;
        if ((mData.uiLaunchFlags & SimpleProjectileData::kFlag_ShooterVelocity) != 0 && gpAPILogic != nullptr) {
            float v[3] = {0.0f, 0.0f, 0.0f};
            gpAPILogic->SendMessage(mData.hShooter, nullptr, kMsg_GetVelocity, v);
            // Only the part of the shooter's velocity that lies along the flight direction counts.
            // With speed 30, a shooter advancing at 5 gives 35, one backing away at 5 gives 25,
            // and one moving sideways changes nothing.
            speed += BUVector3(v[0], v[1], v[2]).Dot(facing);
        }
        // A facing of zero length would leave the shot without a direction, so it flies along the
        // world Z axis instead.
        mvVelocity = facing.LengthSq() > 0.0f ? facing * speed : BUVector3(0.0f, 0.0f, speed);
        if (HasBody()) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, mvVelocity);
    }
    FXUtil::StartFxEventPosAtObjectThreadSafe(mhSelf, nullptr, tentacle::Find(tentacle::kEmitterType, mParams.uiLaunchFXCRC), 0, false,
                                              nullptr, nullptr, nullptr, false, false, nullptr);
    const GameObjHandle trail = tentacle::Find(tentacle::kAnyType, mParams.uiTrailFXCRC);
    if (trail != kInvalidGameObjHandle) {
        // The slot drops the previous shot's trail before the new request is made, since the
        // handle of the new effect arrives in it later.
        mTrailFX.Forget();
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhSelf, nullptr, trail, 0, nullptr, nullptr, nullptr, false, false,
                                                   &mTrailFX);
    }
    // Stops the travel sound of an earlier shot first; starting a new one overwrites the handle,
    // and the old sound could no longer be stopped.
    FXUtil::StopSoundEvent(&mhTravelSound, 0);
    const ResourceHandle travel = projectile::FindResource(projectile::kCueType, mParams.uiTravelCueCRC);
    if (travel != tentacle::kNone) {
        mhTravelSound = FXUtil::StartSoundEvent(mhSelf, nullptr, travel, 2, tentacle::kNone, false, 0xFFFFFFFFu, false, pos);
    }
    mfDelayTimer = mfFlightTime = 0.0f;
    // Comes last because a hit here runs the whole collision path, which needs the velocity set
    // above and may change the next state.
    if (mData.fBackRayLength > 0.0f) CheckPreLaunchBackRay();
}

void SimpleProjectile::UpdateShot(float dt) { UpdateShotImp(dt); }

void SimpleProjectile::UpdateShotImp(float dt) {
    mfFlightTime += dt;
    // Two limits apply: the template's maximum and mfLifeTime, which LaunchProjectile may have
    // shortened to the distance of a wall.
    if (mfFlightTime > mParams.fMaxLifeTime || mfFlightTime > mfLifeTime) {
        LogEnd();
        SetNextState(kState_Ended);
        KillProjectile();
        return;
    }
    // Without a body of its own the copy carries itself along its launch velocity (the body's
    // presence is read once a shot).
    BUVector3 facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    const bool raycasting = Raycasting();
    // While a launch is being settled the copy must stay where it is, so that the one ray begins
    // at the muzzle. Otherwise a copy without a body moves by velocity times dt, for example 60 *
    // 0.05 = 3 units, and casts its ray over that stretch.
    if (!mbHasBody && !mbResolvingAtLaunch && gpAPIGameObj != nullptr && dt > 0.0f) {
        Frame(nullptr, nullptr, &facing, &pos);
        pos += mvVelocity * dt;
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
        if (raycasting) RayStep(pos, facing);
        return;
    }
    if (raycasting) CheckRaycastCollision();
}

// Uses the object mask and the disabled classes that InitPhysic gives a body, so ray shots and
// body shots skip the same classes. The shooter is ignored by the ray itself, whereas
// ManageObjCollision has to test for it.
void SimpleProjectile::PrepareRay(PSRayIntersectionIn& in) const {
    in.hIgnored = mData.hShooter;
    in.uiObjMask = 0x80;
    in.uiEnvMask = 1;
    in.uiDisableMask = 1;
    in.uiEnvExcludedMask = 0x41000;
    if (mParams.bIgnoreClass2 || (mData.uiLaunchFlags & SimpleProjectileData::kFlag_IgnoreClass2) != 0) in.uiDisableMask |= 2;
    if (mParams.bIgnoreClass16) in.uiDisableMask |= 0x10;
}

void SimpleProjectile::CheckRaycastCollision() {
    BUVector3 facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, &facing, &pos);
    RayStep(pos, facing);
}

void SimpleProjectile::RayStep(const BUVector3& pos, const BUVector3& facing) {
    if (GetNextState() == kState_Ended || gpAPIPhysic == nullptr) return;
    // The ray starts at the last position and points along the actual movement, so a fast copy
    // does not jump over thin objects. A move of 2 with a ray length of 3 casts 5 units, and a
    // single-ray launch 105. When the copy has hardly moved, the facing gives the direction.
    BUVector3 move = pos - mvLastPos;
    float length = 0.0f;
    BUVector3 dir = facing;
    if (move.LengthSq() > projectile::kTiny) {
        length = move.Length();
        dir = move * (1.0f / length);
    } else if (dir.LengthSq() > 0.0f) {
        dir.Normalize();
    }
    length += mParams.fRayLength;
    const bool single = (mData.uiLaunchFlags & SimpleProjectileData::kFlag_SingleRay) != 0;
    if (single) length += projectile::kSingleRayExtra;
    PSRayIntersectionIn in;
    PrepareRay(in);
    in.vOrigin = mvLastPos;
    in.vDelta = dir * length;
    in.fRadius = mParams.fRayRadius;
    if (in.vDelta.LengthSq() < projectile::kTiny) return;
    PSRayIntersectionOut out;
    const bool hit = gpAPIPhysic->RayIntersect(in, out) != 0 && out.iResult != 0;
    bool handled = true;
    if (!hit) {
        // After a miss the next ray starts here, so successive rays join without a gap.
        mvLastPos = pos;
    } else if (out.hObject != kInvalidGameObjHandle && out.hEnvironment == tentacle::kNone) {
        const GameObjHandle object = out.hObject;
        if (object == mhLastHitObj) {
            // Meeting the last object again counts as no contact at all, and it does not end a
            // single-ray shot either.
            handled = false;
        } else if (InGroup(object, mData.uiPierceGroupId)) {
            BUVector3 d = in.vDelta;
            d.Normalize();
            VK_LOG("projectile", "F%u %s pass %s", camlog::Frame(), mszName, camlog::Name(object).szText);
            DoEffect(object, &d);
            mhLastHitObj = object;
        } else if (AsksToBeIgnored(object)) {
            VK_LOG("projectile", "F%u %s pass %s", camlog::Frame(), mszName, camlog::Name(object).szText);
            mhLastHitObj = object;
        } else {
            ManageRayCollision(in, out);
        }
    } else {
        ManageRayCollision(in, out);
    }
    // A single-ray shot does not go on flying, so a miss or an object it merely passed ends it
    // here.
    if (handled && single && GetNextState() != kState_Ended) {
        LogEnd();
        SetNextState(kState_Ended);
        KillProjectile();
    }
}

// Looks for something between the shooter and the launch point, which the forward flight would
// start beyond. With a back length of 1.5 and a launch at z = 10 facing +Z, the ray runs from z =
// 8.5 to 10. A hit is handled like any other ray contact.
void SimpleProjectile::CheckPreLaunchBackRay() {
    if (gpAPIPhysic == nullptr) return;
    BUVector3 facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, &facing, &pos);
    PSRayIntersectionIn in;
    PrepareRay(in);
    in.vOrigin = pos - facing * mData.fBackRayLength;
    in.vDelta = facing * mData.fBackRayLength;
    in.fRadius = 0.0f;
    PSRayIntersectionOut out;
    if (gpAPIPhysic->RayIntersect(in, out) == 0 || out.iResult == 0) return;
    const bool object = out.hObject != kInvalidGameObjHandle && out.hEnvironment == tentacle::kNone;
    if (object && (out.hObject == mhLastHitObj || AsksToBeIgnored(out.hObject))) return;
    ManageRayCollision(in, out);
}

void SimpleProjectile::ManageRayCollision(PSRayIntersectionIn& in, PSRayIntersectionOut& out) {
    // The ended state must be set before ManageCollisionCommon runs, because that may replace it
    // with the delay state; set afterwards, it would cancel the delayed effect.
    SetNextState(kState_Ended);
    LogEnd();
    // The fraction runs along the ray: a 40 unit ray with fraction 0.25 puts the contact 10 units
    // from its origin. Effects, sounds and the hit record all use this point.
    mvContactPoint = in.vOrigin + in.vDelta * out.fFraction;
    if (out.hObject != kInvalidGameObjHandle && out.hEnvironment == tentacle::kNone) {
        const GameObjHandle object = out.hObject;
        PostSelf(kMsg_ProjectileHitPending, &object, 4);
        // The hit direction is the flight direction, taken from the body's real velocity when
        // there is one. A copy that stands still passes null, and DirectEffect then uses its
        // facing.
        BUVector3 v = mvVelocity;
        if (HasBody()) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
        if (v.LengthSq() > projectile::kTiny) {
            v.Normalize();
            ManageCollisionCommon(object, &v);
        } else {
            ManageCollisionCommon(object, nullptr);
        }
    } else {
        PSColMaterialParams material;
        if (gpAPIPhysic != nullptr) gpAPIPhysic->ColMaterialGetParams(out.hEnvironment, uint32_t(out.iMaterial), material);
        uint32_t surface = material.uiSurfaceId;
        // Surfaces beyond the wall tables count as surface 0, the slot that PlayWallFX also falls
        // back on.
        if (surface >= kWallSlots) surface = 0;
        mvWallNormal = out.vNormal;
        if (surface == 13 && (out.uiMask & 0x1000000u) != 0 && !(out.vPoint == BUVector3(0.0f, 0.0f, 0.0f))) {
            BUVector3 up(0.0f, 1.0f, 0.0f);
            Frame(nullptr, &up, nullptr, nullptr);
            // Packs the message by hand: the contact point at byte 0, the normal at 12, the
            // projectile's up axis at 24, and byte 36 set to 1. The rest stays zero.
            uint8_t info[40] = {};
            std::memcpy(info, &out.vPoint, 12);
            std::memcpy(info + 12, &out.vNormal, 12);
            std::memcpy(info + 24, &up, 12);
            info[36] = 1;
            if (gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(FXEnvForceFieldManager::smhManagerHandle, nullptr, kMsg_ForceFieldHit, info);
            }
        }
        ManageCollisionCommon(kInvalidGameObjHandle, nullptr);
        // Handled later, when mvContactPoint and mvWallNormal are already in place for PlayWallFX.
        PostSelf(kMsg_ProjectileWallHit, &surface, 4);
    }
    if (mhCollisionListener != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhCollisionListener, nullptr, kMsg_ProjectileRayContact, &out, sizeof out, kPostQueue_Auto);
    }
}

void SimpleProjectile::ManageEnvCollision(PhysicPrimCollisionWithEnv_MsgData* contact) {
    // Once the shot has ended, further contacts from the same physics step are dropped, so one
    // impact is not handled twice.
    if (contact == nullptr || GetNextState() == kState_Ended || (contact->uiCollisionMask & 0x40000u) != 0) return;
    if ((mucFlags & kFlag_WallsGoOn) == 0) {
        SetNextState(kState_Ended);
        LogEnd();
    }
    mvContactPoint = contact->vPoint;
    ManageCollisionCommon(kInvalidGameObjHandle, nullptr);
    if (mhCollisionListener != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhCollisionListener, nullptr, kMsg_ProjectileEnvContact, contact, 48, kPostQueue_Auto);
    }
    // Must be stored before the wall-hit message is handled, since PlayWallFX orients its effect
    // and decal by this normal.
    mvWallNormal = contact->vNormal;
    uint32_t surface = contact->uiSurfaceId;
    if (surface >= kWallSlots) surface = 0;
    PostSelf(kMsg_ProjectileWallHit, &surface, 4);
}

void SimpleProjectile::ManageObjCollision(PhysicPrimCollision_MsgData* contact) {
    if (contact == nullptr) return;
    const GameObjHandle object = contact->hOther;
    // A body can touch the shooter as it leaves, and can report the same object again while it
    // passes through it; neither may count as a new hit.
    if (object == mData.hShooter || GetNextState() == kState_Ended || object == mhLastHitObj) return;
    // The pierce group is tested before the ignore query, so a pierced object takes the effect
    // without being asked.
    if (InGroup(object, mData.uiPierceGroupId)) {
        VK_LOG("projectile", "F%u %s pass %s", camlog::Frame(), mszName, camlog::Name(object).szText);
        DoEffect(object, &contact->vNormal);
        mhLastHitObj = object;
        return;
    }
    if (AsksToBeIgnored(object)) {
        VK_LOG("projectile", "F%u %s pass %s", camlog::Frame(), mszName, camlog::Name(object).szText);
        mhLastHitObj = object;
        return;
    }
    SetNextState(kState_Ended);
    LogEnd();
    mvContactPoint = contact->vPoint;
    ManageCollisionCommon(object, &contact->vNormal);
    if (mhCollisionListener != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhCollisionListener, nullptr, kMsg_ProjectileObjContact, contact, 40, kPostQueue_Auto);
    }
    PostSelf(kMsg_ProjectileHitPending, &object, 4);
}

// Common end of the ray and body contacts. A delay of 0, or an object of the instant group, gets
// its effect now; otherwise the object is remembered and UpdateDelayBeforeEffect applies the
// effect later. The caller must have set mvContactPoint and the ended state beforehand.
void SimpleProjectile::ManageCollisionCommon(GameObjHandle object, const BUVector3* direction) {
    if (mfEffectDelay == 0.0f || InGroup(object, mParams.uiInstantEffectGroupId)) {
        DoEffect(object, direction);
    } else {
        mhLastHitObj = object;
        if (direction != nullptr) mvHitDir = *direction;
        SetNextState(kState_DelayBeforeEffect);
    }
    // A shot with a set target keeps its velocity when it strikes something else, because the
    // later hit check will call Resume and it has to go on flying.
    if ((mucFlags & kFlag_StopOnImpact) != 0 && (mData.hTarget == kInvalidGameObjHandle || mData.hTarget == object)) {
        mvVelocity = BUVector3(0.0f, 0.0f, 0.0f);
        if (HasBody()) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

void SimpleProjectile::EnterDelayBeforeEffect(uint32_t) { mfDelayTimer = 0.0f; }

void SimpleProjectile::UpdateDelayBeforeEffect(float dt) {
    mfDelayTimer += dt;
    // The effect falls in the first update that reaches the delay: with a delay of 0.5 and steps
    // of 0.2 that is the third, at 0.6. The message posted afterwards makes HandleMessage call
    // KillProjectile, which the contact itself had held back.
    if (mfDelayTimer < mfEffectDelay) return;
    DoEffect(mhLastHitObj, &mvHitDir);
    SetNextState(kState_Ended);
    PostSelf(kMsg_EffectFinished, nullptr, 0);
}

// Chooses between area and single hit. A positive radius hits the surroundings even when a wall
// was struck and there is no object; without a radius a wall contact has no effect here, and its
// sounds and visuals come from PlayWallFX.
void SimpleProjectile::DoEffect(GameObjHandle object, const BUVector3* direction) {
    BUVector3 side, up(0.0f, 1.0f, 0.0f), facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    Frame(&side, &up, &facing, &pos);
    const GameObjHandle hero = ControlledHero();
    const float radius = AreaRadius();
    if (radius > 0.0f) {
        // The hit effect belongs to an area that strikes once; one that lasts goes without it, and
        // so does a direct contact with the controlled hero.
        if (mParams.fAreaDuration <= projectile::kTiny && object != hero) {
            const BUVector3 reversed = -facing;
            FXUtil::StartFxEventPosAtObjectThreadSafe(mhSelf, nullptr, tentacle::Find(tentacle::kEmitterType, mParams.uiHitFXCRC), 0,
                                                      true, &reversed, nullptr, nullptr, false, false, nullptr);
        }
        AreaEffect(radius);
        return;
    }
    if (object == kInvalidGameObjHandle) return;
    if (object != hero && gpAPILogic != nullptr) {
        // The value stays -1 when the object does not answer, which marks it as no enemy. Only
        // such objects get this generic hit effect.
        int32_t metaClass = -1;
        gpAPILogic->SendMessage(object, nullptr, kMsg_GetEnemyMetaClass, &metaClass);
        if (metaClass == -1) {
            const BUVector3 at = -facing;
            FXUtil::StartFxEventPosInWorldThreadSafe(tentacle::Find(tentacle::kEmitterType, mParams.uiHitFXCRC), &pos, &up, &at, false,
                                                     false, nullptr);
        }
    }
    DirectEffect(object, direction);
}

void SimpleProjectile::DirectEffect(GameObjHandle object, const BUVector3* direction) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const bool hittable = (gpAPIGameObj->GetGroupMask(object, nullptr) & projectile::kHittableBit) != 0;
    // Something that cannot be hurt gets the impact sound and effect at most, and no hit record.
    // That covers the shooter itself and inactive objects.
    if (!hittable || object == mData.hShooter || !gpAPIGameObj->IsActive(object, nullptr)) {
        if ((mData.uiLaunchFlags & SimpleProjectileData::kFlag_NoImpactFX) == 0) PlayFX(object);
        return;
    }
    // An absorbing object swallows the shot: it ends without damage, without telling the shooter
    // and without an impact effect.
    if (InGroup(object, mParams.uiAbsorbGroupId)) {
        LogEnd();
        KillProjectile();
        return;
    }
    BUVector3 facing(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, &facing, &pos);
    HitData hit;
    hit.uiType = mHitData.uiType;
    hit.uiEffect = mHitData.uiEffect;
    hit.uiWord = mHitData.uiWord;
    hit.fForce = mHitData.fForce;
    hit.iDamage = mHitData.iDamage;
    hit.uiTagValue = mHitData.uiTagValue;
    hit.hAttacker = mData.hShooter;
    hit.hSource = mhSelf;
    std::memcpy(hit.afOrigin, &mvContactPoint, 12);
    const BUVector3 d = direction != nullptr ? *direction : facing;
    std::memcpy(hit.afDirection, &d, 12);
    // Bit 4 says that the direction came from the contact and not from the fallback to the
    // projectile's facing.
    hit.uiFlags = (mParams.bHitFlag40000 ? HitData::kFlag_LongCoolDown : 0u) | (direction != nullptr ? 4u : 0u);
    HitHelper_CallBackData context;
    context.hHitObject = object;
    context.hOwner = mhSelf;
    context.vNormal = facing;
    context.vPoint = pos;
    // Filters run in order, and the first one that refuses ends the projectile before the shooter
    // or the object hears of the hit.
    for (HitFilterFn filter : mData.apHitFilters) {
        if (filter != nullptr && !filter(&context, hit)) {
            LogEnd();
            KillProjectile();
            return;
        }
    }
    uint32_t notify[2] = {object, 0};
    const BUVector3* hitDir = &d;
    static_assert(sizeof(void*) >= 4);
    // The handle takes bytes 0 to 3 and a pointer to the direction follows at byte 4, whatever the
    // pointer size; memcpy is used since it may be unaligned there. The pointer leads to a local,
    // so this has to be sent and not posted.
    uint8_t notifyBytes[4 + sizeof(void*)];
    std::memcpy(notifyBytes, notify, 4);
    std::memcpy(notifyBytes + 4, &hitDir, sizeof(void*));
    gpAPILogic->SendMessage(mData.hShooter, nullptr, kMsg_RangeAttackHit, notifyBytes);
    VK_LOG("projectile", "F%u %s hit %s at %.2f %.2f %.2f", camlog::Frame(), mszName, camlog::Name(object).szText,
           double(mvContactPoint.x), double(mvContactPoint.y), double(mvContactPoint.z));
    gpAPILogic->PostMessage(object, nullptr, kMsg_HitData, &hit, HitData::kWireSize, kPostQueue_Auto);
}

// Hands the hit values to the area manager, with this object as requester and source and the
// shooter as attacker. The shooter is also left out of the cast.
void SimpleProjectile::AreaEffect(float radius) {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    Frame(nullptr, nullptr, nullptr, &pos);
    AoeDataIn aoe;
    aoe.cast.hRequester = mhSelf;
    aoe.cast.vCentre = pos;
    aoe.cast.fRadius = radius;
    aoe.cast.uiObjMask = 1;
    aoe.cast.hIgnored = mData.hShooter;
    aoe.cast.uiUser = 0;
    // A duration of 0 or less is not written, so the record keeps its own default.
    if (mParams.fAreaDuration > 0.0f) aoe.fDuration = mParams.fAreaDuration;
    aoe.uiOptions = AoeDataIn::kOption_AskAttacker | (mParams.bAreaBlockedByWalls ? AoeDataIn::kOption_Walls : 0u);
    aoe.uiType = mHitData.uiType;
    aoe.uiSubtype = mHitData.uiEffect;
    aoe.uiSubtypeParam = mHitData.uiWord;
    aoe.fForce = mHitData.fForce;
    aoe.uiMinDamage = uint32_t(mHitData.iDamage);
    aoe.uiMaxDamage = 0;
    aoe.uiTagValue = mHitData.uiTagValue;
    aoe.uiHitFlags = mParams.bHitFlag40000 ? 0x11u : 1u;
    aoe.hHitAttacker = mData.hShooter;
    aoe.hHitSource = mhSelf;
    aoe.fStartRadius = mfCollisionRadius;
    VK_LOG("projectile", "F%u %s area %g", camlog::Frame(), mszName, double(radius));
    AoeManager::ExecuteAoe(aoe);
}

namespace projectile {
// A copy has no name CRC of its own, so the name of the object it was copied from is logged
// instead.
void LogNameOf(GameObjHandle object, char (&out)[48]) {
    const bool copy = object != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(object, nullptr) == tentacle::kNone;
    const GameObjHandle source = copy ? gpAPIGameObj->GetSourceGameObj(object, nullptr) : kInvalidGameObjHandle;
    std::snprintf(out, sizeof out, "%s", camlog::Name(source != kInvalidGameObjHandle ? source : object).szText);
}

bool ContactInView(const BUVector3& point) {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    // Without a controlled universe of 0 or 1 there is no camera to test against, so the point
    // counts as out of view and the callers skip their visuals.
    if (u >= 2) return false;
    return MathUtil::IsInFrustum(PlayerData::GetCameraHolderID(u), GameObjHandle(PlayerData::GetCameraLenseID(u)),
                                 BXVector3(point));
}
}  // namespace projectile

void SimpleProjectile::PlayFX(GameObjHandle object) {
    mhImpactCue = projectile::FindResource(projectile::kCueType, mParams.uiImpactCueCRC);
    mhImpactCueCurve = projectile::FindResource(projectile::kCurveType, mParams.uiImpactCueCurveCRC);
    FXUtil::StartSoundEvent(object, nullptr, mhImpactCue, 2, mhImpactCueCurve, false, 0xFFFFFFFFu, false, mvContactPoint);
    // The sound has been started by now; the visual is left out when the hero was hit or when the
    // camera could not see it.
    if (object == ControlledHero() || !projectile::ContactInView(mvContactPoint)) return;
    BUVector3 up(0.0f, 1.0f, 0.0f), facing(0.0f, 0.0f, 1.0f);
    Frame(nullptr, &up, &facing, nullptr);
    mhImpactFX = tentacle::Find(tentacle::kAnyType, mParams.uiImpactFXCRC);
    FXUtil::StartFxEventPosInWorldThreadSafe(mhImpactFX, &mvContactPoint, &up, &facing, false, false, nullptr);
}

void SimpleProjectile::PlayWallFX(uint32_t surface) {
    if (surface >= kWallSlots) surface = 0;
    // A surface without a cue of its own takes the one in slot 0, and with none there either the
    // wall stays silent.
    const uint32_t cue = mahWallCues[surface] != tentacle::kNone ? mahWallCues[surface] : mahWallCues[0];
    if (cue != tentacle::kNone) FXUtil::StartSoundEvent(mhSelf, nullptr, cue, 2, tentacle::kNone, false, 0xFFFFFFFFu, false, mvContactPoint);
    // Everything after this is visual, so a contact out of view keeps its sound but gets no effect
    // and no decal.
    if (!projectile::ContactInView(mvContactPoint)) return;
    VK_LOG("projectile", "F%u %s wall at %.2f %.2f %.2f", camlog::Frame(), mszName, double(mvContactPoint.x), double(mvContactPoint.y),
           double(mvContactPoint.z));
    BUVector3 up(0.0f, 1.0f, 0.0f);
    Frame(nullptr, &up, nullptr, nullptr);
    const GameObjHandle fx = mahWallFX[surface] != 0 ? mahWallFX[surface] : mahWallFX[0];
    if (fx != 0 && fx != kInvalidGameObjHandle) {
        FXUtil::StartFxEventPosInWorld(fx, &mvContactPoint, &up, &mvWallNormal, true, false);
    }
    if (mParams.uiDecalCRC == tentacle::kNone || gpAPILogic == nullptr) return;
    const trigger::Block decal(tentacle::BlockOf(projectile::FindResource(projectile::kDecalType, mParams.uiDecalCRC)));
    if (!decal.Present() || decal.U32(0) == 0) return;
    // The placement: rows right, up (the projectile's second axis), front (the wall normal) and
    // the contact point.
    BXMatrix4 placement;
    std::memset(&placement, 0, sizeof placement);
    // Each row takes four floats, so up lands in 4 to 6, the normal in 8 to 10 and the contact
    // point in 12 to 14, with 1 in the last place. The memset leaves the other entries at zero.
    float* m = reinterpret_cast<float*>(&placement);
    std::memcpy(m + 4, &up, 12);
    std::memcpy(m + 8, &mvWallNormal, 12);
    std::memcpy(m + 12, &mvContactPoint, 12);
    m[15] = 1.0f;
    FXDecalRequestData request{decal.Begin(), &placement};
    // The request points to the local placement, so it has to be sent; a posted one would outlive
    // the matrix.
    gpAPILogic->SendMessage(FXDecalManager::smhFXDecalManager, nullptr, kMsg_RequestDecal, &request);
}

void SimpleProjectile::HandleHitResultMsg(const HitDataResult& result) {
    // Tells a kMsg_ProjectileHitCheck still on its way that the result is in, so the check does
    // not kill a projectile whose fate is decided below.
    mucFlags &= uint8_t(~kFlag_AwaitingResult);
    if (result.ucCode == 1) {
        const BUVector3 at(result.afPosition[0], result.afPosition[1], result.afPosition[2]);
        FXUtil::StartFxEventPosInWorldThreadSafe(tentacle::Find(tentacle::kEmitterType, mParams.uiHitResultFXCRC), &at, nullptr,
                                                 nullptr, false, false, nullptr);
    } else if (result.ucCode == 2 || result.ucCode == 3) {
        const BUVector3 at(result.afOffset[0], result.afOffset[1], result.afOffset[2]);
        const BUVector3 up(result.afDirection[0], result.afDirection[1], result.afDirection[2]);
        const bool hasUp = !(up == BUVector3(0.0f, 0.0f, 0.0f));
        FXUtil::StartFxEventParentAtBoneThreadSafe(result.hObject, nullptr, tentacle::Find(tentacle::kEmitterType, mParams.uiHitReactionFXCRC),
                                                   result.uiBone, hasUp ? &up : nullptr, &at, nullptr, false, false, nullptr);
    }
    // The shot goes on when it struck something other than its set target, or an object it may
    // pierce. Otherwise it is finished, unless a delayed effect still has to run.
    const bool notTarget = mData.hTarget != kInvalidGameObjHandle && mData.hTarget != result.hObject;
    if (notTarget || InGroup(result.hObject, mData.uiPierceGroupId)) {
        Resume();
    } else if (GetNextState() != kState_DelayBeforeEffect) {
        KillProjectile();
    }
}

// Goes back to flying after a contact that did not count, and clears the end mark so that the real
// end is logged again.
void SimpleProjectile::Resume() {
    mbEndLogged = false;
    mbInFlight = true;
    SetNextState(mParams.bUpdatedShot ? kState_Shot : kState_TimedShot);
}

void SimpleProjectile::LifeEnd() {
    LogEnd();
    SetNextState(kState_Ended);
    KillProjectile();
}

// Ends a flight from any path: stops sounds, lets the trail go and tells the linked object. A
// pooled copy is hidden and parked in the inactive state for the next launch, and another copy is
// destroyed. The placed template has mbCopy false and is kept unless it is pooled.
void SimpleProjectile::KillProjectile() {
    FXUtil::StopSoundEvent(&mhLaunchSound, 3);
    FXUtil::StopSoundEvent(&mhTravelSound, 3);
    const GameObjHandle trail = mTrailFX.Get();
    // The trail is an object of its own and may already be gone, so it is checked before it is
    // asked to deactivate.
    if (tentacle::Alive(trail) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(trail, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mTrailFX.Forget();
    if (mData.hLinkedObject != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mData.hLinkedObject, nullptr, kMsg_ProjectileEnded, nullptr);
    }
    if ((mucFlags & kFlag_Pooled) != 0) {
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        if (mbInFlight) VK_LOG("projectile", "F%u %s park", camlog::Frame(), mszName);
        SetNextState(kState_Inactive);
    } else if (gpAPIGameObj != nullptr && mbCopy) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
    // Armed again for the next flight; HandleHitResultMsg clears it when a result arrives.
    mucFlags |= kFlag_AwaitingResult;
    mbInFlight = false;
}

void SimpleProjectile::EnterInactive(uint32_t) {
    const GameObjHandle trail = mTrailFX.Get();
    if (tentacle::Alive(trail) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(trail, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mTrailFX.Forget();
    // A parked copy is inactive until LaunchProjectile activates it again.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

int32_t SimpleProjectile::HandleMessage(uint32_t message, void* data) {
    // The payload's size when it was posted; a sent payload has no size.
    constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kUnknownSize;
    switch (message) {
    case 32:
        ManageEnvCollision(static_cast<PhysicPrimCollisionWithEnv_MsgData*>(data));
        return 0;
    case 7:
        ManageObjCollision(static_cast<PhysicPrimCollision_MsgData*>(data));
        return 0;
    case 5: {
        const auto* timer = static_cast<const Timer_MsgData*>(data);
        // Timer 0 is the life time started by EnterShot. If the shot has hit something in the
        // meantime the state is no longer kState_TimedShot, and the late timer is ignored.
        if (timer != nullptr && timer->uiId == 0 && GetCurrentState() == kState_TimedShot) {
            LogEnd();
            SetNextState(kState_Ended);
            KillProjectile();
        }
        return 3;
    }
    case 108:
        return 1;
    case kMsg_LaunchProjectile: {
        // The record is sent (its hit filters are function pointers); a posted copy shorter than
        // the record is refused, and a posted copy's filters are not trusted.
        if (data == nullptr || (size != kUnknownSize && size < SimpleProjectileData::kWireSize)) return 0;
        if (size == kUnknownSize) {
            LaunchProjectile(static_cast<const SimpleProjectileData*>(data));
            return 1;
        }
        SimpleProjectileData record;
        // The copy covers just the wire part of the record; the members behind it keep their
        // defaults.
        std::memcpy(&record, data, SimpleProjectileData::kWireSize);
        LaunchProjectile(&record);
        return 1;
    }
    case kMsg_RespawnReset:
        // Trails go off before the object is put back, so no streak is drawn across the jump;
        // EnterShot turns them on again.
        projectile::EnableTrails(false);
        LogEnd();
        KillProjectile();
        return 1;
    case kMsg_SetCollisionListener:
        if (data != nullptr) std::memcpy(&mhCollisionListener, data, 4);
        return 1;
    case kMsg_HitResult:
        if (data == nullptr || (size != kUnknownSize && size < HitDataResult::kWireSize)) return 0;
        HandleHitResultMsg(HitDataResult::FromBytes(data, HitDataResult::kWireSize));
        return 1;
    case kMsg_AoePreHitQuery: {
        auto* query = static_cast<AoePreHitQueryData*>(data);
        if (query == nullptr) return 1;
        // An object of the immune group is struck off the area hit. For others the same query
        // record goes to the shooter.
        if (InGroup(query->hObject, mParams.uiAreaImmuneGroupId)) {
            query->ucCancel = 1;
        } else if (gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(mData.hShooter, nullptr, kMsg_RangeAttackHit, query);
        }
        return 1;
    }
    case kMsg_SetProjectileAreaRadius: {
        // Written into the shared block on purpose: every copy of the template takes the radius.
        auto* block = static_cast<uint8_t*>(GetParamData());
        if (data != nullptr && block != nullptr && trigger::Block(block).Has(SimpleProjectileParams::kOffAreaRadius)) {
            std::memcpy(block + SimpleProjectileParams::kOffAreaRadius, data, 4);
        }
        return 1;
    }
    case kMsg_EnableProjectileCollision:
        if (data != nullptr && HasBody()) {
            if (*static_cast<const uint8_t*>(data) != 0) {
                // These are the collision bits InitPhysic sets, so switching off and on again
                // restores the usual contacts.
                gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, 0, 1);
                gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, 0, 0x80);
            } else {
                gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, 0, 1);
                gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, 0, 0x80);
            }
        }
        return 1;
    case kMsg_PhysicsBodyWake:
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
        return 1;
    case kMsg_PhysicsBodyFreeze:
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
        return 1;
    case kMsg_GetProjectileShooter:
        if (data != nullptr) std::memcpy(data, &mData.hShooter, 4);
        return 1;
    case kMsg_ProjectileHitPending:
        // Posts the object once more instead of checking now. The extra round gives a
        // kMsg_HitResult time to arrive and clear kFlag_AwaitingResult before the check decides.
        if (data != nullptr) PostSelf(kMsg_ProjectileHitCheck, data, 4);
        return 1;
    case kMsg_GetProjectileSpeed:
        if (data != nullptr) std::memcpy(data, &mParams.fSpeed, 4);
        return 1;
    case kMsg_EffectFinished:
        KillProjectile();
        return 1;
    case kMsg_ProjectileWallHit: {
        uint32_t surface = 0;
        if (data != nullptr) std::memcpy(&surface, data, 4);
        if ((mData.uiLaunchFlags & SimpleProjectileData::kFlag_NoWallFX) == 0) PlayWallFX(surface);
        // With a delayed effect running or about to start, the projectile has to live on;
        // kMsg_EffectFinished ends it later.
        if (GetCurrentState() != kState_DelayBeforeEffect && GetNextState() != kState_DelayBeforeEffect) KillProjectile();
        return 1;
    }
    case kMsg_ProjectileHitCheck: {
        GameObjHandle object = kInvalidGameObjHandle;
        if (data != nullptr) std::memcpy(&object, data, 4);
        // With a set target, a contact with another object does not count and the shot flies on.
        // Otherwise the projectile ends if no hit result has come in, which would have cleared the
        // flag and already settled it.
        if (mData.hTarget != kInvalidGameObjHandle && object != mData.hTarget) {
            Resume();
        } else if (GetCurrentState() != kState_DelayBeforeEffect && (mucFlags & kFlag_AwaitingResult) != 0) {
            KillProjectile();
        }
        return 1;
    }
    case kMsg_SetPooled:
        // Has to come after Init, which clears the flag. From then on KillProjectile parks this
        // copy instead of destroying it.
        mucFlags |= kFlag_Pooled;
        return 1;
    default:
        // The effects this projectile asked for from its update (posted to itself).
        if (FXUtil::RunRequest(message, data)) return 1;
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(SimpleProjectile)
