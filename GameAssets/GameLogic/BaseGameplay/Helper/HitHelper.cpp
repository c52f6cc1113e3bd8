// The attack-side hit helper.
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace hitfilters {

namespace {
// Builds hit records from an attack's contacts and posts them to the objects hit, or posts one
// area request instead. The current definition acts as the switch: while it is null, contacts do
// nothing. CollisionHit checks the hit list, fills the record and runs the filters before it
// either lists and posts the hit or hands over to TriggerAutomatedHit. ResetFields readies the
// shared fields for another attack, and the filter table lets function pointers travel in requests
// as small numbers.
constexpr uint32_t kTableSize = 31;
HitFilterFn gaTable[kTableSize] = {};
}  // namespace

// Slots fill from the front and are not released, so the first null slot ends the search and takes
// the new filter. The first filter registered gets id 1, the second 2, and asking again returns
// the same id. Ids depend on the order of first use, so they have meaning only within the running
// process.
uint32_t IdOf(HitFilterFn fn) {
    if (fn == nullptr) return 0;
    for (uint32_t i = 0; i < kTableSize; ++i) {
        if (gaTable[i] == fn) return i + 1;
        if (gaTable[i] == nullptr) {
            gaTable[i] = fn;
            return i + 1;
        }
    }
    return 0;
}

HitFilterFn FromId(uint32_t id) { return id >= 1 && id <= kTableSize ? gaTable[id - 1] : nullptr; }

}  // namespace hitfilters

// A value of 3 gives 8. The subtype setters cut the result to 16 bits, so there 0 gives 0xFFFF and
// values from 16 up give no bit.
uint32_t HitHelperBase::MaskOf(uint32_t value) {
    if (value == 1) return 0;
    if (value == 0) return 0xFFFFFFFFu;
    return value < 32 ? 1u << value : 0;
}

int32_t HitHelperBase::ScaledDamage(uint32_t damage, float multiplier) {
    const float product = float(int32_t(damage)) * multiplier;
    if (!(product > 0.0f)) return 0;  // negative, zero and NaN
    // 2147483520 is the largest float below 2 to the power 31. Converting a float at or beyond
    // that power to int32_t is undefined, so the limit is tested before the cast. Ordinary
    // products lose their fraction: 10 times 1.25 gives 12.
    if (product >= 2147483520.0f) return 0x7FFFFFFF;
    return int32_t(product);
}

void HitHelperBase::SetBlockHitData(const HitDefinition& def, HitBlockFilterFn filter) {
    muiBlockTypeMask = MaskOf(def.uiType);
    musBlockSubtypeMask = uint16_t(MaskOf(def.uiSubtype));
    mpfnBlockFilter = filter;
}

// Sets the default and the current block rule together. A later SetBlockHitData changes only the
// current one, and ResetFields brings this default back.
void HitHelperBase::SetDefaultBlockHitData(const HitDefinition& def, HitBlockFilterFn filter) {
    muiDefaultBlockTypeMask = MaskOf(def.uiType);
    musDefaultBlockSubtypeMask = uint16_t(MaskOf(def.uiSubtype));
    mpfnDefaultBlockFilter = filter;
    SetBlockHitData(def, filter);
}

// Unlike the block setters this adds to the masks: types 3 and 4 in turn give 8 | 16 = 24.
// ResetFields does not clear them.
void HitHelperBase::SetIgnoreHitData(const HitDefinition& def) {
    muiIgnoreTypeMask |= MaskOf(def.uiType);
    musIgnoreSubtypeMask = uint16_t(musIgnoreSubtypeMask | MaskOf(def.uiSubtype));
}

// Owner, parent, options, damage multiplier, area centre and ignore masks survive a reset. The hit
// list belongs to the derived template, whose Reset clears it as well.
void HitHelperBase::ResetFields() {
    muiRingIndex = 0;
    for (HitFilterFn& f : mapfnFilters) f = nullptr;
    mpCurrentDef = nullptr;
    mhDefaultHitFX = kInvalidGameObjHandle;
    mhAreaFX = kInvalidGameObjHandle;
    mpfnBlockFilter = mpfnDefaultBlockFilter;
    muiBlockTypeMask = muiDefaultBlockTypeMask;
    musBlockSubtypeMask = musDefaultBlockSubtypeMask;
    muiExtraFlags = 0;
}

bool HitHelperBase::ListHas(const GameObjHandle* list, uint32_t n, GameObjHandle h) {
    // Stopping at the first empty entry relies on the list being filled from index 0 without gaps.
    for (uint32_t i = 0; i < n && list[i] != kInvalidGameObjHandle; ++i) {
        if (list[i] == h) return true;
    }
    return false;
}

void HitHelperBase::ListAdd(GameObjHandle* list, uint32_t n, GameObjHandle h) {
    // The index is a public member, so it is brought into range before the write. Once the list is
    // full the oldest entry is overwritten: with two places, A, B, C leaves C, B, and A can be hit
    // again.
    if (muiRingIndex >= n) muiRingIndex = 0;
    list[muiRingIndex] = h;
    muiRingIndex = (muiRingIndex + 1) % n;
}

GameObjHandle HitHelperBase::RootOwner() const {
    const HitHelperBase* top = this;
    // The depth limit ends the walk even if the parent links form a loop.
    for (uint32_t depth = 0; top->mpParent != nullptr && depth < kMaxParentDepth; ++depth) top = top->mpParent;
    return top->mhOwner;
}

void HitHelperBase::CollisionHit(GameObjHandle* list, uint32_t n, const PhysicPrimCollision_MsgData* msg) {
    if (msg == nullptr) return;
    // 1. Each object at most once per attack.
    const GameObjHandle object = msg->hOther;
    if (ListHas(list, n, object)) return;
    // 2. Hittable objects only, while an attack is active.
    const HitDefinition* def = mpCurrentDef;
    if (def == nullptr || gpAPIGameObj == nullptr) return;
    if ((gpAPIGameObj->GetGroupMask(object, nullptr) & kHittableGroup) == 0) return;
    // 3. The hit.
    HitData hit;
    hit.uiType = def->uiType;
    hit.uiEffect = def->uiSubtype;
    hit.uiWord = def->uiSubtypeParam;
    hit.fForce = def->fForce;
    hit.iDamage = ScaledDamage(def->uiDamage, mfDamageMultiplier);
    hit.uiFlags = muiExtraFlags;
    // With a parent chain the two handles differ: the attacker is the topmost owner and the source
    // is this helper's own owner. Without a parent they are the same.
    hit.hAttacker = RootOwner();
    hit.hSource = mhOwner;
    hit.afOrigin[0] = msg->vPoint.x, hit.afOrigin[1] = msg->vPoint.y, hit.afOrigin[2] = msg->vPoint.z;
    // By default the hit pushes against the contact normal; the forward option replaces this with
    // the owner's axis.
    BUVector3 direction(-msg->vNormal.x, -msg->vNormal.y, -msg->vNormal.z);
    if ((muiOptions & kOption_ForwardDirection) != 0) {
        direction = BUVector3(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->GetPos(mhOwner, nullptr, nullptr, nullptr, &direction, nullptr);
    }
    hit.afDirection[0] = direction.x, hit.afDirection[1] = direction.y, hit.afDirection[2] = direction.z;
    // 4. The filters.
    HitHelper_CallBackData context;
    context.vNormal = msg->vNormal;
    context.hHitObject = object;
    context.hOwner = mhOwner;
    context.auiCollisionWords[0] = msg->uiOwnPrimitiveId;
    context.auiCollisionWords[1] = msg->uiOtherPrimitiveId;
    context.vPoint = msg->vPoint;
    for (HitFilterFn filter : mapfnFilters) {
        // Filters run in slot order and each sees the changes of those before it. A veto returns
        // before the object is listed, so a later contact with it can try again.
        if (filter != nullptr && !filter(&context, hit)) return;
    }
    // 5. An area definition: an area request, or with flag 0x1000000 one direct hit.
    if (def->IsArea()) {
        // The flag is read from the hit and not from muiExtraFlags, so a filter can still choose
        // between the two paths. The area path does not list the object, and its request takes its
        // values from the definition.
        if ((hit.uiFlags & HitData::kFlag_DirectWithArea) == 0) {
            TriggerAutomatedHit();
            return;
        }
        // Clearing the definition makes this the attack's last hit, since the next contact stops
        // at the null check. The direct parent is ended too, but not helpers further up the chain.
        mpCurrentDef = nullptr;
        if (mpParent != nullptr) mpParent->mpCurrentDef = nullptr;
    }
    // 6. Listed and posted.
    ListAdd(list, n, object);
    if (gpAPILogic == nullptr) return;
    uint8_t wire[HitData::kWireSize];
    hit.ToBytes(wire);
    gpAPILogic->PostMessage(object, nullptr, kMsg_HitData, wire, sizeof wire, kPostQueue_Auto);
}

// Also callable without a contact, in which case the filters do not run here and only their ids go
// along.
void HitHelperBase::TriggerAutomatedHit() {
    const HitDefinition* def = mpCurrentDef;
    if (def == nullptr) return;
    AoeDataIn request;
    request.cast.hRequester = mhOwner;
    request.fStartRadius = def->fAreaStartRadius;
    request.cast.fRadius = def->fAreaRadius;
    request.fDuration = def->fAreaDuration;
    request.uiType = def->uiType;
    request.uiSubtype = def->uiSubtype;
    request.uiSubtypeParam = def->uiSubtypeParam;
    request.fForce = def->fForce;
    request.uiMinDamage = def->uiDamage;
    request.uiMaxDamage = def->uiAreaMaxDamage;
    request.uiIgnoredGroupId = def->uiAreaIgnoredGroupId;
    for (uint32_t i = 0; i < kFilterCount; ++i) request.auiFilters[i] = hitfilters::IdOf(mapfnFilters[i]);
    request.uiOptions = muiOptions;
    request.cast.uiObjMask = kAoeCollisionMask;
    // The centre: the owner, the centre object, or its bone.
    const GameObjHandle centreObj = mhAreaCentreObj != kInvalidGameObjHandle ? mhAreaCentreObj : mhOwner;
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(centreObj, nullptr, nullptr, nullptr, nullptr, &centre);
    // The bone position replaces the object position read above. A bone without a centre object is
    // ignored, and the FX below follows the same rule.
    if (mhAreaCentreObj != kInvalidGameObjHandle && muiAreaCentreBone != kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(mhAreaCentreObj, nullptr, muiAreaCentreBone, nullptr, nullptr, nullptr, &centre);
    }
    request.cast.vCentre = centre;
    // The area FX, attached unless option bit 1 asks for the position only.
    if (mhAreaFX != kInvalidGameObjHandle) {
        const uint32_t bone = mhAreaCentreObj != kInvalidGameObjHandle ? muiAreaCentreBone : kNoBone;
        if ((muiOptions & kOption_AreaFxAtPosition) != 0) {
            FXUtil::StartFxEventPosAtObjectThreadSafe(centreObj, nullptr, mhAreaFX, bone, false, nullptr, nullptr, nullptr,
                                                      false, true, nullptr);
        } else {
            FXUtil::StartFxEventParentAtBoneThreadSafe(centreObj, nullptr, mhAreaFX, bone, nullptr, nullptr, nullptr,
                                                       false, true, nullptr);
        }
    }
    // To the area damage manager.
    const GameObjHandle manager =
        gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, kAoeManagerCRC) : kInvalidGameObjHandle;
    if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(manager, nullptr, kMsg_AoeRequest, &request, sizeof request, kPostQueue_Auto);
    }
    // Cleared whether or not a manager was found, so one definition leads to at most one request.
    mpCurrentDef = nullptr;
}
