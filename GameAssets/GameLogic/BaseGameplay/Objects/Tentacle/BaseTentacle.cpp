// The tentacles' shared base.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/BaseTentacle.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "Platform/Os/Log.h"

namespace {
using tentacle::kParamBlockType;
using tentacle::kTreeType;

}  // namespace

// Gives the tentacles their common behaviour: a state machine that begins in Hidden, passes
// through a timed Anticipation and is carried on by derived classes, plus two ways of dealing
// damage. Messages enter through HandleMessage, which unpacks them and calls virtual handlers,
// some of them empty here. A contact goes from SlamContact through PushDirection to PostHit, while
// an animation event goes through ImpactEvent into the helper's area hit. Both share mHits, so
// RearmHits has to run before the group filter can be relied on. LoadSlammerFX must come before
// either path has effect templates to use.
ResourceHandle TentacleFindResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}

// The field holds a 16-bit distance counted from the field itself: a field at 44 holding 100 puts
// the definition at 144. FromBlock is told only the bytes that remain after that point, so it can
// apply its own limit.
bool TentacleDesign::Hit(const trigger::Block& block, uint32_t field, HitDefinition& out) {
    if (!block.Has(field, 2)) return false;
    uint16_t offset = 0;
    std::memcpy(&offset, block.Begin() + field, 2);
    const uint32_t at = field + offset;
    // An offset of zero would lead back to the field, so it means no definition. Header and fixed
    // fields must both fit, and out is not touched when they do not.
    if (offset == 0 || !block.Has(at, uint32_t(HitDefinition::kHeaderSize + HitDefinition::kFieldsSize))) return false;
    return HitDefinition::FromBlock(block.Begin() + at, block.Size() - at, &out);
}

float TentacleDesign::Float(const trigger::Block& block, uint32_t offset, float fallback) {
    const float f = block.F32(offset, fallback);
    // A stored NaN or infinity would otherwise end up in a timer interval, as EnterAnticipation
    // passes this value straight on.
    return std::isfinite(f) ? f : fallback;
}

// mBlock views this object's own parameters, while mDesign views the tuning block found by its
// CRC. stateCount must leave room for states 0 and 1, which are registered below;
// InLoopOutTentacle passes 3 and adds state 2 itself.
BaseTentacle::BaseTentacle(uint32_t stateCount, void* paramData)
    : BaseLogic(stateCount, paramData),
      mBlock(paramData),
      mDesign(tentacle::FindBlock(TentacleDesign::kCRC)),
      mAnim(0, kGameObjHandle_Self),
      mVortex(trigger::Block(paramData).Flag(kOffBigVortex)) {
    if (gpAPIAnimation != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, TentacleFindResource(kTreeType, kTreeCRC));
    }
    if (gpAPIGameObj != nullptr) {
        // The real handle is kept because hit data sent to other objects names the attacker with
        // it.
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        // Zero in muiTimer stands for no timer, and each later use tests for that.
        muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
    }
    // Has to follow the GetGameObj call above, or the hit helper would get an invalid owner.
    mHits.mhOwner = mhSelf;
    NameSelf();
    // The null second argument is the update function: neither state does work per frame. Hidden
    // waits for a request and Anticipation for its timer.
    SetStateFn(kState_Hidden, nullptr, StateFn(&BaseTentacle::EnterHidden), StateFn(&BaseTentacle::ExitHidden));
    SetStateFn(kState_Anticipation, nullptr, StateFn(&BaseTentacle::EnterAnticipation),
               StateFn(&BaseTentacle::ExitAnticipation));
}

BaseTentacle::~BaseTentacle() {
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
}

// A copy has no name of its own: it goes by its template's (known once it is made).
void BaseTentacle::NameSelf() {
    GameObjHandle named = mhSelf;
    if (gpAPIGameObj != nullptr && std::strcmp(camlog::Name(mhSelf).szText, "none") == 0) {
        const GameObjHandle source = gpAPIGameObj->GetSourceGameObj(mhSelf, nullptr);
        if (source != kInvalidGameObjHandle) named = source;
    }
    // Longer names are cut to 31 characters, and snprintf still writes the terminator.
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(named).szText);
}

void BaseTentacle::Init() {
    NameSelf();
    // Called here rather than in the constructor because it is virtual: during base construction a
    // derived override, such as the one adding attack primitives, would not run.
    InitPhysic();
    // A level object made before the hero is spawned has no state yet: it takes its starting
    // one as a reset gives it (nothing runs to stop), or it would never answer its actions.
    if (GameManager::smuiSpawnStatus == 2 || GetNextState() == kBaseObjectNoState) Reset();
}

void BaseTentacle::PostInit() { InitAutoDeactivate(); }

const char* BaseTentacle::StateName(uint32_t state) const {
    switch (state) {
    case kState_Hidden: return "Hidden";
    case kState_Anticipation: return "Anticipation";
    default: return "?";
    }
}

// Compares with the state already asked for, not the one now running, so a request repeated before
// the change takes effect is logged once. SetNextState is still called when both are equal.
void BaseTentacle::GoTo(uint32_t state) {
    const uint32_t from = GetNextState();
    if (from != state) {
        VK_LOG("tentacle", "F%u %s state %s -> %s", camlog::Frame(), mszName, StateName(from), StateName(state));
    }
    SetNextState(state);
}

void BaseTentacle::Reset() {
    StopVortexFX(true);
    // Without this a tentacle reset after emerging would still want state 2, and SetWantedState
    // would drop the next emerge request as a repeat.
    muiWantedState = 0;
    GoTo(kState_Hidden);
}

void BaseTentacle::InitPhysic() {
    if (!HasPhysic()) return;
    PSPhysicParams params;
    // The parameters are read first and written back whole, so that only gravity changes.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    // The body starts disabled to agree with Hidden; a derived state has to switch it on, as
    // EnterActive does.
    gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, kPSActivationState_Disabled);
    PSUpdateFrequencyParams frequency;
    frequency.fDistance0 = 30.0f;
    frequency.fDistance1 = 10.0f;
    gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
}

// Also proves both interfaces non-null, which is why callers that return on false use gpAPIPhysic
// without a test of their own.
bool BaseTentacle::HasPhysic() const {
    return gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
}

void BaseTentacle::SetAttackPrimitives() {
    if (!HasPhysic()) return;
    const uint32_t n = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        // All collision bits are cleared before 0x81 is added; the other order would wipe the new
        // bits as well. Primitive flags are only added to, so those already set stay.
        gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, i, 0xFFFFFFFFu);
        gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, i, 0xFFFFFFFFu);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, 0x81);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, 0x13);
    }
}

// These base versions merely record a flag or a state in mVortex. A derived class that wants a
// visible effect overrides them and calls the helper, as InLoopOutTentacle does.
void BaseTentacle::InitFXPosition() { mVortex.muiFlags |= VortexHelper::kFlag_Fixed; }
void BaseTentacle::StartVortexFX(VortexFX_e kind) { mVortex.muiState = kind; }
void BaseTentacle::StopVortexFX(bool) { mVortex.muiState = kVortexFX_None; }
void BaseTentacle::HandleAnimEnd(AnimCueEnd_MsgData*) {}
int32_t BaseTentacle::HandleTimer(Timer_MsgData*) { return 2; }
void BaseTentacle::HandleCollision(PhysicPrimCollision_MsgData*) {}
void BaseTentacle::HandleAutoActivation(bool) {}

void BaseTentacle::HandleHitResultMsg(const uint8_t* result, uint32_t size) {
    // The victim's handle fills bytes 8 to 11, hence the minimum of 12. Only results whose byte 4
    // is 1 start an effect.
    if (result == nullptr || size < 12 || result[4] != 1 || gpAPILogic == nullptr) return;
    GameObjHandle victim = kInvalidGameObjHandle;
    std::memcpy(&victim, result + 8, 4);
    // Stays 255 if the victim does not answer the message with a bone of its own.
    uint32_t bone = 255;
    gpAPILogic->SendMessage(victim, nullptr, kMsg_GetTargetBone, &bone);
    FXUtil::StartFxEventParentAtBoneThreadSafe(victim, nullptr, mHits.mhDefaultHitFX, bone, nullptr, nullptr, nullptr,
                                               false, false, nullptr);
}

// True lets the hit go on and false makes PostHit give up. With no context or no object interface
// there is no group to compare, so the hit is let through.
bool BaseTentacle::CheckDamage_NoDamage(HitHelper_CallBackData* context, HitData&) {
    if (context == nullptr || gpAPIGameObj == nullptr) return true;
    return gpAPIGameObj->GetGroupId(context->hHitObject, nullptr) != kGroupId;
}

void BaseTentacle::InitAutoDeactivate() { GOUtil::AddDistanceDeactivation(); }

void BaseTentacle::SetActivation(uint32_t state) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(state));
}

void BaseTentacle::ShowAsPackage() {
    if (gpAPI3dObj == nullptr || gpAPIPackage == nullptr || gpAPIGameObj == nullptr) return;
    const uint32_t package = gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr);
    // Uses the package's mask rather than a fixed one, so the tentacle shows for the same cameras
    // as its package.
    gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, gpAPIPackage->GetRenderCamMask(package));
}

void BaseTentacle::Play(ResourceHandle anim, uint32_t flags, uint8_t transition, float time) {
    mAnim.Play(kAnimNode, anim, flags, transition, time, 0.0f, 1.0f, 1.0f, 3);
}

void BaseTentacle::EnterHidden(uint32_t) {
    SetActivation(kPSActivationState_Disabled);
    // Entry 0 of the derived class's list has to be the hidden pose. The base class leaves mpAnims
    // null, and then nothing is played.
    if (mpAnims != nullptr && muiAnimCount > 0) mAnim.Play(kAnimNode, mpAnims[0], 8, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
}

void BaseTentacle::ExitHidden(uint32_t next) {
    // On the way to Anticipation the body stays unseen, as only the swirl should show;
    // ExitAnticipation reveals it later.
    if (next != kState_Anticipation) ShowAsPackage();
}

void BaseTentacle::EnterAnticipation(uint32_t) {
    // The position is prepared before the swirl starts. Both calls are virtual, so the derived
    // versions run.
    InitFXPosition();
    StartVortexFX(kVortexFX_0);
    SetActivation(kPSActivationState_Disabled);
    if (gpAPIGameObj != nullptr && muiTimer != 0) {
        // The reset gives a second anticipation its full time instead of what was left of the last
        // one. The interval falls back to 1.0 when the tuning block has no usable value.
        gpAPIGameObj->TimerReset(muiTimer);
        gpAPIGameObj->TimerSetInterval(muiTimer, TentacleDesign::Float(mDesign, TentacleDesign::kOffAnticipation, 1.0f));
        gpAPIGameObj->TimerStart(muiTimer);
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
}

void BaseTentacle::ExitAnticipation(uint32_t next) {
    // Anticipation can be left before the time is up, for instance by a cancel to Hidden, and the
    // timer must not run on into the next state.
    if (gpAPIGameObj != nullptr && muiTimer != 0) gpAPIGameObj->TimerStop(muiTimer);
    if (next != kState_Hidden) ShowAsPackage();
}

void BaseTentacle::RearmHits() {
    mHits.Reset();
    for (HitFilterFn& f : mHits.mapfnFilters) {
        // Takes the first empty slot and stops, so one call adds the filter once and leaves other
        // filters in place. With no empty slot nothing is added.
        if (f == nullptr) {
            f = &BaseTentacle::CheckDamage_NoDamage;
            break;
        }
    }
}

// Height is ignored: from (1, 0, 2) to (4, 9, 6) gives (3, 0, 4), of length 5, and so (0.6, 0,
// 0.8).
BXVector3 BaseTentacle::PushDirection(const BXVector3& from, const BXVector3& to) const {
    BXVector3 d(to.x - from.x, 0.0f, to.z - from.z);
    if (d.x == 0.0f && d.z == 0.0f && gpAPIGameObj != nullptr) {
        BUVector3 right, up, at, pos;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, &pos);
        d = BXVector3(right.x, 0.0f, right.z);
        if (d.x == 0.0f && d.z == 0.0f) d = BXVector3(at.x, 0.0f, at.z);
    }
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    // Written as a negated comparison so that a NaN length also takes the fixed direction instead
    // of reaching the division.
    if (!(len > 1e-6f)) return BXVector3(0.0f, 0.0f, 1.0f);
    return BXVector3(d.x / len, 0.0f, d.z / len);
}

void BaseTentacle::PostHit(GameObjHandle victim, const HitDefinition& def, const BXVector3& origin,
                           const BXVector3& direction) {
    HitData hit;
    hit.uiType = def.uiType;
    hit.uiEffect = def.uiSubtype;
    hit.uiWord = def.uiSubtypeParam;
    hit.fForce = def.fForce;
    hit.iDamage = int32_t(def.uiDamage);
    hit.uiFlags = 0x12;
    hit.hAttacker = mhSelf;
    hit.afOrigin[0] = origin.x, hit.afOrigin[1] = origin.y, hit.afOrigin[2] = origin.z;
    hit.afDirection[0] = direction.x, hit.afDirection[1] = direction.y, hit.afDirection[2] = direction.z;
    HitHelper_CallBackData context;
    context.hHitObject = victim;
    context.hOwner = mhSelf;
    context.vPoint = origin;
    // Filters run before the victim is listed, so a refused victim stays open to a later hit. They
    // receive the hit by reference and may alter it before it is turned into bytes.
    for (HitFilterFn f : mHits.mapfnFilters) {
        if (f != nullptr && !f(&context, hit)) return;
    }
    // From here WasHit is true for this victim, which makes SlamContact ignore its further
    // contacts until the helper is reset.
    mHits.AddHit(victim);
    uint8_t bytes[HitData::kWireSize];
    hit.ToBytes(bytes);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(victim, nullptr, kMsg_HitData, bytes, sizeof bytes, kPostQueue_Auto);
    VK_LOG("tentacle", "F%u %s contact hit %s dmg %d", camlog::Frame(), mszName, camlog::Name(victim).szText, hit.iDamage);
}

int32_t BaseTentacle::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    switch (message) {
    case 0:  // the cue end
        HandleAnimEnd(static_cast<AnimCueEnd_MsgData*>(data));
        return 1;
    case 5:
        // The handler's own return value is passed on, unlike the neighbouring cases, which answer
        // 1.
        return HandleTimer(static_cast<Timer_MsgData*>(data));
    case 7:
        HandleCollision(static_cast<PhysicPrimCollision_MsgData*>(data));
        return 1;
    case 86:
        HandleAutoActivation(data != nullptr && *static_cast<const uint8_t*>(data) != 0);
        return 1;
    case kMsg_RespawnReset:
        Reset();
        return 1;
    case kMsg_HitResult:
        // Null data is given size 0, whatever the message reports, so the handler's length test
        // refuses it.
        HandleHitResultMsg(static_cast<const uint8_t*>(data), data != nullptr ? size : 0);
        return 1;
    case kMsg_VortexFixPosition:
        // Null data counts as false and clears the flag.
        if (data != nullptr && *static_cast<const uint8_t*>(data) != 0) {
            mVortex.muiFlags |= VortexHelper::kFlag_FixOnInit;
        } else {
            mVortex.muiFlags &= uint8_t(~VortexHelper::kFlag_FixOnInit);
        }
        return 1;
    case kMsg_VortexAdjustClip:
        mVortex.muiFlags |= VortexHelper::kFlag_AdjustClip;
        return 1;
    case kMsg_RenderCamMaskChanged:
        // The mask was just changed from outside, which could make a hidden tentacle visible, so
        // it is set to zero again.
        if (GetCurrentState() == kState_Hidden && gpAPI3dObj != nullptr) {
            gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        }
        return 1;
    case kMsg_TentacleIsHidden:
        // The answer is written into the sender's own byte; MultiTentacleManager::StartHeader
        // reads it to find a free header.
        if (data != nullptr) *static_cast<uint8_t*>(data) = GetCurrentState() == kState_Hidden ? 1 : 0;
        return 1;
    case kMsg_Respawned:
        InitAutoDeactivate();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

void BaseTentacle::LoadSlammerFX() {
    if (gpAPIResource == nullptr || gpAPIGameObj == nullptr) return;
    mhSlammerFX = gpAPIResource->FindResourceFromCRC(kParamBlockType, kSlammerFXCRC);
    // Loaded before the block is read below, and paired with the unload in UnloadSlammerFX.
    if (mhSlammerFX != 0xFFFFFFFFu) gpAPIResource->LoadDiscardableData(mhSlammerFX);
    const trigger::Block fx(tentacle::BlockOf(mhSlammerFX));
    // The big-vortex flag picks the CRC at 12, otherwise the one at 20. When that is absent the
    // vortex helper's default emitter is used, which is looked up under type 259 instead of 264.
    uint32_t impact = fx.U32(mBlock.Flag(kOffBigVortex) ? 12 : 20, 0xFFFFFFFFu);
    mhImpactTemplate = impact == 0xFFFFFFFFu ? gpAPIGameObj->FindGameObjFromCRC(259, VortexHelper::kDefaultEmitterCRC)
                                             : gpAPIGameObj->FindGameObjFromCRC(264, impact);
    const uint32_t contact = fx.U32(16, 0xFFFFFFFFu);
    mhContactTemplate = contact != 0xFFFFFFFFu ? gpAPIGameObj->FindGameObjFromCRC(259, contact) : kInvalidGameObjHandle;
}

void BaseTentacle::UnloadSlammerFX() {
    if (mhSlammerFX != 0xFFFFFFFFu && gpAPIResource != nullptr) gpAPIResource->UnloadDiscardableData(mhSlammerFX);
    // Clearing the handle turns a second call into a no-op.
    mhSlammerFX = 0xFFFFFFFFu;
}

void BaseTentacle::SlamContact(PhysicPrimCollision_MsgData* contact) {
    if (contact == nullptr || gpAPIGameObj == nullptr) return;
    const GameObjHandle other = contact->hOther;
    // A victim is struck once per arming, however many contacts it reports, and objects outside
    // the hittable group are passed over.
    if (mHits.WasHit(other) || (gpAPIGameObj->GetGroupMask(other, nullptr) & HitHelperBase::kHittableGroup) == 0) return;
    // Set before the hit is posted, because HandleHitResultMsg takes the effect from here when the
    // victim reports back.
    mHits.mhDefaultHitFX = mhContactTemplate;
    BUVector3 x, y, z, pos;
    gpAPIGameObj->GetPos(other, nullptr, &x, &y, &z, &pos);
    HitDefinition def;
    TentacleDesign::Hit(mDesign, TentacleDesign::kOffSlamHit, def);
    PostHit(other, def, BXVector3(contact->vPoint),
            PushDirection(BXVector3(contact->vPoint), BXVector3(pos.x, pos.y + 0.5f, pos.z)));
}

bool BaseTentacle::ImpactEvent(const void* data, uint32_t options) {
    if (data == nullptr) return false;
    AnimEvent_MsgData event;
    std::memcpy(&event, data, sizeof event);
    // False tells the caller that the event was not consumed, so it can hand the message to its
    // base class.
    if (event.uiEventId != kImpactEventCRC) return false;
    uint8_t record[64] = {};
    uint32_t size = 0;
    if (gpAPIAnimation != nullptr) {
        size = gpAPIAnimation->AnimationGetEventParams(event.hAnim, event.uiEventId, event.fTime, record, sizeof record);
        // The size returned may be larger than the buffer, so it is held to the bytes that record
        // can contain.
        if (size > sizeof record) size = sizeof record;
    }
    uint32_t boneCRC = 0xFFFFFFFFu;
    // The bone CRC occupies bytes 12 to 15 of the record. A shorter record, or one holding
    // 0xFFFFFFFF, falls back to the bone in the tuning block.
    if (size >= 16) std::memcpy(&boneCRC, record + 12, 4);
    if (boneCRC == 0xFFFFFFFFu) boneCRC = mDesign.U32(TentacleDesign::kOffImpactBone, 0xFFFFFFFFu);
    const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCRC)
                                                : HitHelperBase::kNoBone;
    // Hit leaves its output alone on some failures, so without this an impact could reuse the
    // previous one's values.
    mImpactDef = HitDefinition();
    TentacleDesign::Hit(mDesign, TentacleDesign::kOffImpactAreaHit, mImpactDef);
    mHits.mhAreaCentreObj = mhSelf;
    mHits.muiAreaCentreBone = bone;
    // The helper keeps a pointer, so the definition lives in a member rather than on the stack.
    // All these fields must be filled before TriggerAutomatedHit.
    mHits.mpCurrentDef = &mImpactDef;
    mHits.muiOptions = options;
    mHits.mhAreaFX = mhImpactTemplate;
    VK_LOG("tentacle", "F%u %s impact %s", camlog::Frame(), mszName, LogNames::Of(boneCRC).sz);
    mHits.TriggerAutomatedHit();
    return true;
}

void BaseTentacle::HelperStartVortex(VortexFX_e kind, bool puff) {
    const uint8_t before = mVortex.muiState;
    if (puff) {
        mVortex.StartVortexWithPuffFX(kind);
    } else {
        mVortex.StartVortexFX(kind);
    }
    // The helper decides whether the state changes, so the line is logged only if it did. Puffs
    // get their own line, since one can be asked for while the state stays the same.
    if (mVortex.muiState != before) VK_LOG("tentacle", "F%u %s vortex %u", camlog::Frame(), mszName, uint32_t(kind));
    if (puff && (kind == kVortexFX_1 || kind == kVortexFX_2)) {
        VK_LOG("tentacle", "F%u %s puff %u", camlog::Frame(), mszName, uint32_t(kind));
    }
}

void BaseTentacle::HelperStopVortex(bool kill) {
    if (mVortex.muiState != kVortexFX_None) VK_LOG("tentacle", "F%u %s vortex stop", camlog::Frame(), mszName);
    mVortex.StopVortexFX(kill);
}
