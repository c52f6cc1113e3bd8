// The breakable prop.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/Destructible.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// The geometry block of type kGeometryBlockType.
constexpr uint32_t kGeoTarget = 12, kGeoStageActions = 16, kGeoRegister = 20, kGeoIdleFx = 24;
constexpr uint32_t kGeoStageBytes = 16;

// Both masks contain kHittableBit (0x20), so Init makes the prop hittable. EnterExploded takes
// that one bit away and Reset gives it back. Kind 1 differs from the normal mask by 0x200000.
constexpr uint32_t kGroupMask = 0x8A020u, kGroupMaskKind1 = 0x28A020u, kHittableBit = 0x20u;
constexpr uint32_t kGroupId = 2;
constexpr uint32_t kObjCollision = 0x2C1u, kObjCollisionKind2 = 0x2C5u, kEnvCollision = 0x2000001u;
// The top bit marks a flag word set on the primitive itself. InitPhysic tests it before falling
// back to the values above.
constexpr uint32_t kOwnValue = 0x80000000u;
constexpr uint32_t kPrimFlags = 0x50u, kBodyFlag = 2u, kCollisionFlag = 1u;
constexpr uint32_t kSoundType = 12, kGeometryType = 3, kIdleFxType = 259, kResidualObjType = 258;
constexpr uint32_t kMsg_QueryTargetPos = kMsg_GetEnvCheckPoint;  // the same message, asked of targets
constexpr uint32_t kSound3D = 2;
// SetupTarget registers these types and EnterExploded unregisters them. Both loop over this one
// list, so a type added here is also removed again.
constexpr uint32_t kTargetTypes[3] = {0, 4, 3};
constexpr uint32_t kTargetPriority = 3;
// Below this distance a direction can't be scaled reliably, and at zero it would divide by zero.
// PushTowards uses its fixed axis instead.
constexpr float kCoincide = 1e-6f;

// Resolves the self alias to the object's own handle. That form is used where the handle goes to
// someone else, as in the hit result and the target point.
GameObjHandle OwnHandle() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

BUVector3 PositionOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// The message comes back through HandleMessage, so the work happens there and not inside the
// calling method.
void PostToSelf(uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, data, size, kPostQueue_Auto);
}

// Direction from `from` to `to` scaled to `magnitude`; (0, 0, magnitude) when they coincide.
BUVector3 PushTowards(const BUVector3& from, const BUVector3& to, float magnitude) {
    BUVector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated comparison so that a NaN length also takes the fallback. An infinite
    // length is caught by the second test.
    if (!(len > kCoincide) || !std::isfinite(len)) return BUVector3(0.0f, 0.0f, magnitude);
    // From (0, 0, 0) to (3, 4, 0) with magnitude 10, the length is 5 and s is 2, which gives (6,
    // 8, 0).
    const float s = magnitude / len;
    return BUVector3(d.x * s, d.y * s, d.z * s);
}

// With a null point the impulse carries no point of application. Hits use that form, while the
// impulse action supplies a point.
void ApplyPushAt(const BUVector3& impulse, const BUVector3* point) {
    if (gpAPIPhysic == nullptr) return;
    gpAPIPhysic->ApplyImpulse(kGameObjHandle_Self, nullptr, impulse, 2, point, point != nullptr ? 2 : 0);
}

// The parameter block of the object's current geometry (empty view when none).
breakables::BlockView CurrentGeometryBlock() {
    // Each failure returns an empty view. Callers then read 0 as the block type, which matches
    // neither known type, so they need no separate null check.
    if (gpAPI3dObj == nullptr || gpAPIResource == nullptr) return {};
    const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
    if (geometry == kInvalidResourceHandle) return {};
    GLParamBlock* pb = gpAPIResource->GetParamBlock(geometry);
    if (pb == nullptr) return {};
    return breakables::BlockView(pb->GetData(), pb->GetSize());
}
}  // namespace

// Hit points stay 0 until Init runs Reset, and HandleHit takes no damage at 0. The resettable flag
// has to be set here because Reset returns at once without it, and Init relies on Reset for the
// first setup.
Destructible::Destructible(void* paramData)
    : BaseLogic(2, paramData),
      mavReset{},
      mhInitialGeometry(kInvalidResourceHandle),
      mhIdleFx(kInvalidGameObjHandle),
      mhResidual(kInvalidGameObjHandle),
      muiHitPoints(0),
      muiKeptHitPoints(0),
      muiStage(0),
      mucFlags(kFlag_Resettable),
      mszName{} {
    SetStateFn(kStateActive, nullptr, StateFn(&Destructible::EnterActive), StateFn(&Destructible::ExitActive));
    SetStateFn(kStateExploded, nullptr, StateFn(&Destructible::EnterExploded), nullptr);
    // A default target point on the object itself. SetupTarget replaces it when the geometry
    // describes a target.
    mTargetPoint.Init(OwnHandle(), 255, nullptr, Enums::kPositionOffset_Bone, nullptr);
}

Destructible::~Destructible() { FXUtil::StopEmitterEvent(&mhIdleFx); }

const char* Destructible::Name() {
    // The name is looked up on first use and then kept. Names longer than 47 characters are cut to
    // fit the buffer, and an empty name is looked up again at the next call.
    if (mszName[0] == 0) std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(OwnHandle()).szText);
    return mszName;
}

// The order matters: the reset transform and the initial geometry must be stored before Reset,
// which puts the object back to exactly those values.
void Destructible::Init() {
    BaseLogic::Init();
    const breakables::BlockView block(GetParamData());
    // No wreck exists yet, and Reset below would try to kill whatever handle stood here.
    mhResidual = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr,
                                   block.U32(kOffCollisionKind, 0) == 1 ? kGroupMaskKind1 : kGroupMask);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    }
    InitPhysic();
    StoreResetTransform();
    if (gpAPI3dObj != nullptr) mhInitialGeometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
    Reset();
    // Update less often with distance: a third of the clip distance and beyond.
    if (gpAPI3dObj != nullptr) {
        const float d = gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr);
        // A clip distance that is not finite or is extremely large gives no useful fractions, so
        // the update settings are then left alone.
        if (std::isfinite(d) && d < 1.5e37f) {
            UpdateFrequencyParams params;
            // Distances alternate with values that grow with distance, and a zero ends the row.
            // For d = 100 the visible distances are 20, 50 and 100, the hidden ones 20, 35 and 50.
            const float visible[7] = {0.2f * d, 0.0f, 0.5f * d, 0.1f, d, 0.5f, 0.0f};
            const float hidden[7] = {0.2f * d, 0.25f, 0.35f * d, 0.5f, 0.5f * d, 1.0f, 0.0f};
            // Copies seven floats starting at fNearDistance, so that field and the six floats
            // after it must stay contiguous and in this order.
            std::memcpy(&params.mVisible.fNearDistance, visible, sizeof visible);
            std::memcpy(&params.mHidden.fNearDistance, hidden, sizeof hidden);
            if (gpAPIAnimation != nullptr) gpAPIAnimation->UpdateFrequencySetParams(kGameObjHandle_Self, nullptr, params);
            if (gpAPILogic != nullptr) gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, params);
        }
    }
}

void Destructible::PostInit() { GOUtil::AddDistanceDeactivation(); }

void Destructible::InitPhysic() {
    if (gpAPIPhysic == nullptr) return;
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    // An object without collision primitives gets no physics setup, so its mass and damping fields
    // in the block have no effect.
    if (prims == 0) return;
    const breakables::BlockView block(GetParamData());
    const float mass = block.F32(kOffMass, 0.0f);
    // A zero, negative or missing mass keeps the one the object already has.
    if (mass > 0.0f) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, mass);
    gpAPIPhysic->CollidableFlagsAdd(kGameObjHandle_Self, nullptr, kBodyFlag);
    PSPhysicParams params;
    // The current values are read first and serve as the defaults below, so a field absent from
    // the block keeps its present setting.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.fFriction = block.F32(kOffFriction, params.fFriction);
    params.fAngularDamping = block.F32(kOffAngularDamping, params.fAngularDamping);
    params.fLinearDamping = block.F32(kOffLinearDamping, params.fLinearDamping);
    params.vGravity = BUVector3(block.F32(kOffGravity, params.vGravity.x), block.F32(kOffGravity + 4, params.vGravity.y),
                                block.F32(kOffGravity + 8, params.vGravity.z));
    params.fRestitutionWeight = block.F32(kOffRestitutionWeight, params.fRestitutionWeight);
    params.fLinearSleepSpeed = block.F32(kOffLinearSleep, params.fLinearSleepSpeed);
    params.fAngularSleepSpeed = block.F32(kOffAngularSleep, params.fAngularSleepSpeed);
    params.fRestitution = block.F32(kOffRestitution, params.fRestitution);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    const uint32_t objFlags = block.U32(kOffCollisionKind, 0) == 2 ? kObjCollisionKind2 : kObjCollision;
    for (uint32_t i = 0; i < prims; ++i) {
        // A primitive's own value wins when it carries the top bit.
        auto own = [](uint32_t value, uint32_t fallback) { return (value & kOwnValue) != 0 ? value : fallback; };
        // For example, an own value of 0x80000001 is passed on unchanged, while 0x1 lacks the top
        // bit and gives way to objFlags.
        const uint32_t obj = own(gpAPIPhysic->ColPrimCollisionFlagsObjGet(kGameObjHandle_Self, nullptr, i), objFlags);
        const uint32_t env = own(gpAPIPhysic->ColPrimCollisionFlagsEnvGet(kGameObjHandle_Self, nullptr, i), kEnvCollision);
        // For the two NoCR words the fallback is 0, so a primitive without its own value gets no
        // extra flag here.
        const uint32_t noObj = own(gpAPIPhysic->ColPrimNoCRFlagsObjGet(kGameObjHandle_Self, nullptr, i), 0);
        const uint32_t noEnv = own(gpAPIPhysic->ColPrimNoCRFlagsEnvGet(kGameObjHandle_Self, nullptr, i), 0);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, obj);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, env);
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, i, noObj);
        gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, noEnv);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, kPrimFlags);
    }
    PSUpdateFrequencyParams frequency;
    frequency.fDistance0 = 20.0f;
    frequency.fDistance1 = 20.0f;
    gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
}

// Saves the pose and the active state that Reset returns to. Init calls it once, and
// kMsg_StoreResetTransform repeats it after the object has been moved, as CreateResidual does for
// its copy.
void Destructible::StoreResetTransform() {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &mavReset[0], &mavReset[1], &mavReset[2]);
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) mucFlags |= kFlag_ActiveAtStart;
    else mucFlags &= uint8_t(~kFlag_ActiveAtStart);
}

uint32_t Destructible::StageCount() const {
    uint32_t count = 0;
    // The element offset is ignored here. The call is made for the count it writes, which stays 0
    // if nothing is written.
    breakables::BlockView(GetParamData()).Element(kOffStages, 0, kStageBytes, &count);
    return count;
}

uint32_t Destructible::StageHitPoints(uint32_t stage) const {
    const breakables::BlockView block(GetParamData());
    const uint32_t at = block.Element(kOffStages, stage, kStageBytes, nullptr);
    // Offset 0 means there is no such stage. The result is then 0 hit points, which HandleHit
    // treats as not damageable.
    return at != 0 ? block.U32(at + kStageHitPoints, 0) : 0;
}

bool Destructible::GroupAllowed(uint32_t group) const {
    const breakables::BlockView block(GetParamData());
    const uint32_t count = block.WordCount(kOffAllowed);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = block.Word(kOffAllowed, i, 0);
        // Zero entries are unused slots. Skipping them keeps an object whose group is 0 from
        // matching an empty slot.
        if (entry != 0 && entry == group) return true;
    }
    return false;
}

// Decides whether a hit may cost hit points. A list with no entry other than zero accepts every
// hit: {0, 0} lets all through, while {0, 7} needs an attacker or source in group 7.
bool Destructible::Allowed(const HitData& hit) const {
    const breakables::BlockView block(GetParamData());
    const uint32_t count = block.WordCount(kOffAllowed);
    bool any = false;
    for (uint32_t i = 0; i < count && !any; ++i) any = block.Word(kOffAllowed, i, 0) != 0;
    if (!any) return true;
    if (gpAPIGameObj == nullptr) return false;
    // Either handle is enough, so a hit can count through its source when the attacker's group is
    // not listed. Killed objects are skipped before their group is asked for.
    for (GameObjHandle h : {hit.hAttacker, hit.hSource}) {
        if (h == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(h, nullptr)) continue;
        if (GroupAllowed(gpAPIGameObj->GetGroupId(h, nullptr))) return true;
    }
    return false;
}

// Handles a hit from sound to reply. Damage depends on Allowed and on remaining hit points, but
// the push and the answer to the attacker happen for refused hits too.
void Destructible::HandleHit(const void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : HitData::kWireSize;
    // The size given to the reader is the smaller of the message size and the wire size, so a
    // longer message is read only up to the known layout.
    const HitData hit = HitData::FromBytes(data, size < HitData::kWireSize ? size : HitData::kWireSize);
    const GameObjHandle self = OwnHandle();
    VK_LOG("hits", "F%u %s hit type %u dmg %d", camlog::Frame(), Name(), hit.uiType, hit.iDamage);
    HitDataResult result;
    // Clears the whole structure first, so fields not filled below go out as zero.
    std::memset(&result, 0, sizeof result);
    result.hObject = kInvalidGameObjHandle;
    result.uiWord = hit.uiTagValue;
    result.uiBone = 255;
    std::memcpy(result.afPosition, hit.afOrigin, sizeof result.afPosition);
    std::memcpy(result.afDirection, hit.afDirection, sizeof result.afDirection);
    result.hObject = self;
    const breakables::BlockView block(GetParamData());
    // Once exploded, the prop makes no more hit sounds.
    if ((mucFlags & kFlag_Exploded) == 0 && gpAPIResource != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kSoundType, block.U32(kOffHitSound, 0xFFFFFFFFu));
        if (cue != kInvalidResourceHandle) {
            FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, kSound3D, kInvalidResourceHandle, false, 0, true,
                                    BUVector3(0.0f, 0.0f, 0.0f));
        }
    }
    // Damage is unsigned: a negative one counts as none.
    const uint32_t damage = hit.iDamage > 0 ? uint32_t(hit.iDamage) : 0;
    const uint32_t before = muiHitPoints;
    // Hit points of 0 cover several cases: invulnerable, used up, or a block without stages. They
    // all answer with code 3, as does a group that is not allowed.
    if (Allowed(hit) && muiHitPoints != 0) {
        result.ucCode = 1;
        // Excess damage is not carried over. With 30 points left, a hit of 30 or of 50 ends this
        // stage and the next begins with its full points, so one hit ends at most one stage.
        if (muiHitPoints > damage) muiHitPoints -= damage;
        else NextStage();
    } else {
        result.ucCode = 3;
    }
    VK_LOG("breakables", "F%u %s hit dmg %u hp %u -> %u code %u", camlog::Frame(), Name(), damage, before, muiHitPoints,
           uint32_t(result.ucCode));
    ApplyHitImpulse(hit);
    // Hits without an attacker have nobody to answer.
    if (gpAPILogic != nullptr && hit.hAttacker != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_HitResult, &result);
    }
}

void Destructible::ApplyHitImpulse(const HitData& hit) {
    const float damage = hit.iDamage > 0 ? float(hit.iDamage) : 0.0f;
    // The push is 15 per point of damage up to 30000: damage 100 gives 1500, damage 2000 just
    // reaches the cap, and 3000 would give 45000 but is cut to 30000.
    const float magnitude = std::fmin(damage * kImpulsePerDamage, skfMaxImpulse);
    // A hit without an attacker (level hits, damage over time) pushes straight along +Z.
    const bool attacker = hit.hAttacker != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
                          !gpAPIGameObj->IsKilled(hit.hAttacker, nullptr);
    const BUVector3 own = PositionOf(kGameObjHandle_Self);
    // Runs from the attacker to the prop, so the prop is pushed away. A killed attacker has no
    // position to rely on and counts as none.
    const BUVector3 impulse = attacker ? PushTowards(PositionOf(hit.hAttacker), own, magnitude) : BUVector3(0.0f, 0.0f, magnitude);
    ApplyPushAt(impulse, nullptr);
}

// Ends the current stage. Reached from HandleHit when the points run out and from
// kAction_DestructibleNextStage, which works regardless of remaining hit points.
void Destructible::NextStage() {
    const GameObjHandle self = OwnHandle();
    if (gpAPI3dObj != nullptr && gpAPIResource != nullptr) {
        const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
        const uint32_t subModels = geometry != kInvalidResourceHandle ? gpAPI3dObj->GetNbSubModel(geometry) : 0;
        for (uint32_t i = 0; i < subModels; ++i) {
            SubModelInfo info;
            // Entries that can't be read, or that report a size smaller than the structure used
            // here, are skipped because their fields can't be relied on.
            if (!gpAPI3dObj->GetSubModelInfo(geometry, i, info) || info.uiSize < sizeof(SubModelInfo)) continue;
            if ((info.uiFlags & 1u) == 0) continue;
            const ResourceHandle broken = gpAPIResource->FindResourceFromCRC(kGeometryType, info.uiGeometryCRC);
            if (broken == kInvalidResourceHandle) continue;
            // Posted and not set here, so the chunks and the geometry block used further down
            // still belong to the unbroken geometry.
            PostToSelf(kMsg_SetGeometry, &broken, sizeof broken);
        }
    }
    const bool lightGrid = gpAPI3dObj != nullptr && gpAPI3dObj->GetObjectLightGridEnable(kGameObjHandle_Self, nullptr);
    ChunkHelper::CreateSubModelChunk(nullptr, kChunkSpeed, lightGrid, nullptr);
    const uint32_t stages = StageCount();
    // Remembers the stage being finished. The actions below belong to it, not to the stage that
    // begins.
    const uint32_t ended = muiStage;
    // muiStage runs from 0 to the stage count, and the count itself means used up. With 3 stages,
    // ending stage 0 or 1 loads the next hit points, and ending stage 2 sets 0 and asks for the
    // exploded state.
    if (muiStage < stages) {
        ++muiStage;
        if (muiStage < stages) {
            muiHitPoints = StageHitPoints(muiStage);
        } else {
            muiHitPoints = 0;
            SetNextState(kStateExploded);
        }
        VK_LOG("breakables", "F%u %s stage %u hp %u", camlog::Frame(), Name(), muiStage, muiHitPoints);
    }
    // Nothing was ended because the stages were already used up, so the action lists are not sent
    // again.
    if (muiStage == ended) return;
    const breakables::BlockView block(GetParamData());
    const uint32_t at = block.Element(kOffStages, ended, kStageBytes, nullptr);
    if (at != 0) block.SendList(at + kStageActions);
    // The prop's own block decides whether the geometry's action lists are sent in addition to its
    // own.
    if (block.U32(kOffGeometryActions, 0) == 0) return;
    const breakables::BlockView geo = CurrentGeometryBlock();
    if (geo.U32(4, 0) != kGeometryBlockType) return;
    uint32_t entries = 0;
    geo.Element(kGeoStageActions, 0, kGeoStageBytes, &entries);
    // The geometry's list is matched to the stages by index, so it is used only when both have the
    // same number of entries.
    if (entries != stages) return;
    const uint32_t entry = geo.Element(kGeoStageActions, ended, kGeoStageBytes, nullptr);
    if (entry != 0) geo.SendList(entry + 12);
    (void)self;
}

void Destructible::EnterExploded(uint32_t) {
    const breakables::BlockView block(GetParamData());
    VK_LOG("breakables", "F%u %s explode", camlog::Frame(), Name());
    if (gpAPIResource != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kSoundType, block.U32(kOffExplodeSound, 0xFFFFFFFFu));
        if (cue != kInvalidResourceHandle) {
            FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, kSound3D, kInvalidResourceHandle, false, 0, true,
                                    BUVector3(0.0f, 0.0f, 0.0f));
        }
    }
    // The wreck is made when this message reaches HandleMessage, which calls CreateResidual. That
    // copies the pose the prop has at that moment.
    PostToSelf(kMsg_DestructibleCreateResidual, nullptr, 0);
    // Without this bit the object no longer carries the hittable group, and the loop below
    // withdraws it from targeting. Reset restores both.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, kHittableBit);
    for (uint32_t type : kTargetTypes) mTargeting.UnregisterTarget(type);
    // From here HandleHit plays no hit sound, and a checkpoint makes the destruction permanent by
    // clearing the resettable flag.
    mucFlags |= kFlag_Exploded;
    // A prop without this setting stays visible and solid after exploding. With it, both changes
    // are undone by Reset.
    if (block.U32(kOffTurnOff, 0) != 0) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        SetCollisionFlag(false);
    }
}

void Destructible::SetCollisionFlag(bool on) {
    if (gpAPIPhysic == nullptr) return;
    if (on) gpAPIPhysic->ColPrimFlagsAddToAllPrimitives(kGameObjHandle_Self, nullptr, kCollisionFlag);
    else gpAPIPhysic->ColPrimFlagsRemoveFromAllPrimitives(kGameObjHandle_Self, nullptr, kCollisionFlag);
}

void Destructible::CreateResidual() {
    const breakables::BlockView block(GetParamData());
    const uint32_t crc = block.U32(kOffResidual, 0xFFFFFFFFu);
    // 0xFFFFFFFF, also the default for a missing field, means no wreck is configured.
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kResidualObjType, crc);
    if (templ == kInvalidGameObjHandle) return;
    void* args = gpAPILogic->GetLogicInitArgs(templ, nullptr);
    // The copy is given the template's own init arguments, so it is set up with the same
    // parameters.
    const GameObjHandle copy = gpAPIGameObj->Copy(templ, nullptr, args, 0);
    if (copy == kInvalidGameObjHandle) return;
    // Kept so that Reset can kill the wreck when the prop is rebuilt.
    mhResidual = copy;
    BUVector3 up, front, at;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &front, &at);
    gpAPIGameObj->SetPos(copy, nullptr, &up, &front, &at);
    gpAPIGameObj->Activate(copy, nullptr, 1);
    // Posted after the copy was placed and activated. In this class the message saves the current
    // pose and active state, so sending it earlier would save the wrong ones.
    gpAPILogic->PostMessage(copy, nullptr, kMsg_StoreResetTransform, nullptr, 0, kPostQueue_Auto);
    // A copy has no name of its own: the line names its template.
    VK_LOG("breakables", "F%u %s residual %s", camlog::Frame(), Name(), camlog::Name(templ).szText);
}

// Rebuilds the prop to its stored start. It runs from Init and on a level respawn or reset
// message.
void Destructible::Reset() {
    // The flag is cleared when a checkpoint is reached after the prop exploded. From then on
    // respawns leave it destroyed.
    if ((mucFlags & kFlag_Resettable) == 0) return;
    if ((mucFlags & kFlag_Exploded) != 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kHittableBit);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mavReset[0], &mavReset[1], &mavReset[2]);
    if (gpAPIPhysic != nullptr) {
        // Clears the motion left from hits, which would otherwise carry the prop away from the
        // place it was just put back to.
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    muiStage = 0;
    // Without stages the prop has 0 hit points, so hits push it but cannot damage it.
    muiHitPoints = StageCount() > 0 ? StageHitPoints(0) : 0;
    muiKeptHitPoints = muiHitPoints;
    mucFlags &= uint8_t(~kFlag_Invulnerable);
    SetCollisionFlag(true);
    if (mhResidual != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // The wreck may already be gone by other means, so it is checked before being killed. The
        // handle is dropped either way.
        if (!gpAPIGameObj->IsKilled(mhResidual, nullptr)) gpAPIGameObj->Kill(mhResidual, nullptr);
        mhResidual = kInvalidGameObjHandle;
    }
    // Posts a swap only when the geometry has changed, so a reset of an undamaged prop causes no
    // geometry message.
    if (gpAPI3dObj != nullptr && mhInitialGeometry != kInvalidResourceHandle &&
        gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr) != mhInitialGeometry) {
        PostToSelf(kMsg_SetGeometry, &mhInitialGeometry, sizeof mhInitialGeometry);
    }
    if (gpAPIGameObj != nullptr) {
        // Returns to the activity stored with the transform, so a prop that started inactive is
        // inactive again.
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, (mucFlags & kFlag_ActiveAtStart) != 0 ? 1u : 0u);
    }
    SetupTarget();
    SetNextState(kStateActive);
}

// Makes the prop a target if its geometry says so. A geometry block must have its register word
// set and may nest a position; a target block is itself the position. With other types nothing is
// registered.
void Destructible::SetupTarget() {
    const breakables::BlockView geo = CurrentGeometryBlock();
    const uint32_t type = geo.U32(4, 0);
    ParamDescBlocks::PositionHelperArgs args;
    bool named = false;
    if (type == kGeometryBlockType && geo.U32(kGeoRegister, 0) != 0) {
        named = geo.Nested(kGeoTarget, ParamDescBlocks::PositionHelperArgs::kSize, &args);
    } else if (type == kTargetBlockType) {
        named = ParamDescBlocks::PositionHelperArgs::Read(geo.Data(), geo.Size(), args);
    } else {
        return;
    }
    if (named) mTargetPoint = &args;  // no object named: the destructible itself
    else mTargetPoint.Init(OwnHandle(), 255, nullptr, Enums::kPositionOffset_Bone, nullptr);
    // The description may be read successfully and still lead to no object. The prop's own handle
    // then stands in, so the registered point has an owner.
    if (mTargetPoint.GetObjHandle() == kInvalidGameObjHandle) mTargetPoint.SetObjHandle(OwnHandle(), 255);
    for (uint32_t t : kTargetTypes) mTargeting.RegisterTarget(mTargetPoint, t, kTargetPriority);
}

void Destructible::EnterActive(uint32_t) {
    const breakables::BlockView geo = CurrentGeometryBlock();
    if (geo.U32(4, 0) != kGeometryBlockType || gpAPIGameObj == nullptr) return;
    const uint32_t crc = geo.U32(kGeoIdleFx, 0xFFFFFFFFu);
    // Both 0 and 0xFFFFFFFF mean that no idle effect is set.
    if (crc == 0xFFFFFFFFu || crc == 0) return;
    const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kIdleFxType, crc);
    if (fx == kInvalidGameObjHandle) return;
    // The handle is kept for ExitActive, which ends the effect when the prop leaves the active
    // state.
    mhIdleFx = FXUtil::StartFxEventParentAtBone(kGameObjHandle_Self, nullptr, fx, 0, nullptr, nullptr, nullptr, false, false);
}

void Destructible::ExitActive(uint32_t) {
    if (mhIdleFx == kInvalidGameObjHandle) return;
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(mhIdleFx, nullptr)) {
        // The effect is asked to deactivate and is not killed here. The handle is then forgotten,
        // so a second exit does nothing.
        gpAPILogic->PostMessage(mhIdleFx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhIdleFx = kInvalidGameObjHandle;
}

void Destructible::ApplyImpulseAction(const DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr || gpAPILogic == nullptr) return;
    // The record is bounded by its size word, else by its sender's parameter block.
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    uint32_t size = 0;
    std::memcpy(&size, record, 4);
    // A size word of 0 stands for 32, which is exactly the end of the last field read below: the
    // float at 28 plus its 4 bytes.
    if (size == 0) size = 32;
    const breakables::BlockView view(record, size);
    if (view.Size() < 32) return;
    ParamDescBlocks::PositionHelperArgs args;
    if (!view.Nested(12, ParamDescBlocks::PositionHelperArgs::kSize, &args)) return;
    const float magnitude = view.F32(16, 0.0f);
    const BUVector3 point(view.F32(20, 0.0f), view.F32(24, 0.0f), view.F32(28, 0.0f));
    PositionHelper target;
    target = &args;
    const BXVector3 to = target.GetPos();
    // The direction runs from the prop to the target, so this pulls it towards that point, whereas
    // a hit pushes it away from the attacker.
    ApplyPushAt(PushTowards(PositionOf(kGameObjHandle_Self), BUVector3(to.x, to.y, to.z), magnitude), &point);
}

// Returns 1 for an action dealt with here and 0 for the rest.
int32_t Destructible::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    switch (action) {
        case kAction_Activate:
            // Unlike Reset, this leaves hit points, stage, pose and wreck as they are.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(kStateActive);
            return 1;
        case kAction_DestructibleNextStage:
            NextStage();
            return 1;
        case kAction_Deactivate:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            return 1;
        case kAction_ApplyImpulse:
            ApplyImpulseAction(data);
            return 1;
        default:
            return 0;
    }
}

int32_t Destructible::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    // Cases that break also go on to BaseLogic at the end, while cases that return keep the
    // message from it.
    switch (message) {
        case kMsg_LevelRespawned:
        case kMsg_Reset:
            Reset();
            break;
        case kMsg_HitData:
            if (data != nullptr) HandleHit(data);
            break;
        case kMsg_DestructibleInvulnerable:
            // A second one keeps the hit points held by the first.
            if ((mucFlags & kFlag_Invulnerable) == 0) muiKeptHitPoints = muiHitPoints;
            mucFlags |= kFlag_Invulnerable;
            muiHitPoints = 0;
            break;
        case kMsg_DestructibleVulnerable:
            // Restores only after an invulnerable message. Without the test, a stray vulnerable
            // message would overwrite the current points with an old value.
            if ((mucFlags & kFlag_Invulnerable) != 0) muiHitPoints = muiKeptHitPoints;
            mucFlags &= uint8_t(~kFlag_Invulnerable);
            break;
        case kMsg_CheckpointReachedBroadcast:
            // A prop still whole at the checkpoint keeps the flag and can be rebuilt later.
            if ((mucFlags & kFlag_Exploded) != 0) mucFlags &= uint8_t(~kFlag_Resettable);
            break;
        case kMsg_Respawned:
            GOUtil::AddDistanceDeactivation();
            return 1;
        case kMsg_SetGeometry: {
            ResourceHandle geometry = kInvalidResourceHandle;
            if (data == nullptr || size < sizeof geometry) return 0;
            std::memcpy(&geometry, data, sizeof geometry);
            if (gpAPI3dObj != nullptr) gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, geometry);
            return 1;
        }
        case kMsg_StoreResetTransform:
            StoreResetTransform();
            return 1;
        case kMsg_QueryTargetPos: {
            // The answer is written over the message data, which must hold three floats, 12 bytes.
            if (data == nullptr || size < 12) return 1;
            const BXVector3 p = mTargetPoint.GetPos();
            const float out[3] = {p.x, p.y, p.z};
            std::memcpy(data, out, sizeof out);
            return 1;
        }
        case kMsg_QueryDamageableBy: {
            const GameObjHandle sender = gpAPILogic != nullptr ? gpAPILogic->GetSender() : kInvalidGameObjHandle;
            if (data == nullptr || size < 1 || sender == kInvalidGameObjHandle || gpAPIGameObj == nullptr ||
                gpAPIGameObj->IsKilled(sender, nullptr)) {
                return 1;
            }
            // The byte is written only for a listed group and otherwise stays as the sender set
            // it. Unlike in Allowed, an empty list gives no 1 here.
            if (GroupAllowed(gpAPIGameObj->GetGroupId(sender, nullptr))) *static_cast<uint8_t*>(data) = 1;
            return 1;
        }
        case kMsg_DestructibleCreateResidual:
            CreateResidual();
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Destructible)
