// The area damage manager.
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns area damage requests into sphere casts and the casts' results into posted hits. A request
// without duration is cast at once from its own slot; a timed one takes a ring slot, and the
// update casts one busy slot per step with a growing radius. Each cast carries its slot index as
// user word, which is how a returning hit finds the request it belongs to. A slot accepts hits
// only while bDone is false, and muiBusy has to match the number of ring slots in that condition.
// The static handle is how other logic reaches the manager, and it is set in Init.
GameObjHandle AoeManager::mhMyHandle = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kMsgSphereCastHit = 108;
constexpr uint32_t kAoeAnyType = 264;
// The action block: a 16-bit self-relative offset to the hit definition's block at 12, the
// centre object's name CRC at 16.
constexpr size_t kActionDefOffset = 12;
constexpr size_t kActionCentreCRC = 16;
// The smallest block that still holds the centre CRC: offset 16 plus 4 bytes.
constexpr size_t kActionMinSize = 20;
constexpr uint32_t kActionMaxSize = 0x10000;

bool SingleCast(float duration) {
    // As float bits: zero, negative and NaN durations are single casts.
    return !(duration > 1e-6f);
}

}  // namespace

AoeDataIn::AoeDataIn() {
    cast.hRequester = kInvalidGameObjHandle;
    cast.uiObjMask = 64;
}

// Copies exactly one record and ignores further bytes. The plain copy works because the struct's
// size and offsets are pinned by the static asserts in the header.
bool AoeDataIn::FromBytes(const void* data, size_t size, AoeDataIn* out) {
    if (data == nullptr || out == nullptr || size < kWireSize) return false;
    std::memcpy(out, data, kWireSize);
    return true;
}

AoeManager::AoeManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&AoeManager::UpdateActive), StateFn(&AoeManager::EnterActive), nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kManagerGroup);
}

AoeManager::~AoeManager() {
    // The handle is cleared only while it still names this object, so a manager whose Init has
    // since taken it over stays reachable.
    if (gpAPIGameObj != nullptr && mhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        mhMyHandle = kInvalidGameObjHandle;
    }
}

void AoeManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) mhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    Reset();
}

void AoeManager::ExecuteAoe(AoeDataIn& request) {
    if ((request.cast.hRequester == 0 || request.cast.hRequester == kInvalidGameObjHandle) && gpAPIGameObj != nullptr) {
        // Self has to be resolved here, while the caller's logic is running; in the manager's
        // handler it would mean the manager. The caller's own request is changed by this.
        request.cast.hRequester = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    // Until a manager has run Init there is nobody to post to, and the request is dropped without
    // a log line.
    if (gpAPILogic == nullptr || mhMyHandle == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(mhMyHandle, nullptr, kMsg_AoeRequest, &request, sizeof request, kPostQueue_Auto);
}

// Example: damage 10 to 50, full radius 4, object at distance 1 in a cast of radius 2. The share
// is 1 - 1/4 = 0.75, and 0.75 x 40 = 30 is added to 10, giving 40. At distance 5 the cast radius 2
// is used instead, the share is 0.5 and the damage 30.
int32_t AoeManager::Falloff(uint32_t minDamage, uint32_t maxDamage, float d, float castRadius, float maxRadius) {
    // The words are read as signed and widened to 64 bits, so the difference of two extreme values
    // cannot overflow.
    const int64_t lo = int32_t(minDamage), hi = int32_t(maxDamage);
    if (!(maxRadius > 1e-6f)) return int32_t(lo);
    // An object's centre can lie outside the sphere that touched it, so the distance is capped at
    // the cast radius. A NaN distance also ends up as the cast radius here.
    float r = d < castRadius ? d : castRadius;
    if (!(r >= 0.0f)) r = 0.0f;
    float share = 1.0f - r / maxRadius;
    if (share < 0.0f) share = 0.0f;
    if (share > 1.0f) share = 1.0f;
    const int64_t span = hi - lo;
    const int64_t added = int64_t(std::ceil(share * float(span)));
    int64_t damage = lo + added;
    // Between the two, whichever is the larger.
    const int64_t low = lo < hi ? lo : hi, high = lo < hi ? hi : lo;
    // The span goes through a float, which rounds large values, so the sum can pass the end of the
    // range by a little.
    if (damage < low) damage = low;
    if (damage > high) damage = high;
    return int32_t(damage);
}

void AoeManager::Drop(const char* why) const { VK_LOG("aoe", "F%u drop %s", camlog::Frame(), why); }

// Frees all slots and forgets their hit lists. A late result of an earlier cast then finds its
// slot done and is ignored.
void AoeManager::Reset() {
    mfStepTimer = 0.0f;
    mfStepInterval = kStepInterval;
    muiBusy = 0;
    muiProcessIndex = 0;
    muiNextFree = 0;
    for (AoeData& slot : maRing) {
        slot.bDone = true;
        slot.helper.ClearList();
    }
    mImmediate.bDone = true;
    mImmediate.helper.ClearList();
    // 0xFFFF is not among the registered states; it is used here and below to leave the active
    // state until AddAoe asks for it again.
    SetNextState(0xFFFF);
}

// Fills in the request's data only. bDone, the hit list and the busy count are left to AddAoe,
// which opens the slot afterwards.
void AoeManager::BuildSlot(const AoeDataIn& request, AoeData* slot) const {
    slot->hAttacker = request.cast.hRequester;
    slot->uiUserWord = request.cast.uiUser;
    slot->cast = request.cast;
    // The cast goes out in the manager's name, while hAttacker keeps who asked. The user word is
    // likewise saved in uiUserWord, because Cast replaces the one in the record with the slot
    // index.
    slot->cast.hRequester = mhMyHandle;
    slot->fMaxRadius = request.cast.fRadius;
    slot->fDuration = request.fDuration;
    slot->uiIgnoredGroupId = request.uiIgnoredGroupId;
    slot->uiRequiredGroupMask = request.uiRequiredGroupMask;
    slot->fStartRadius = request.fStartRadius;
    for (uint32_t i = 0; i < HitHelperBase::kFilterCount; ++i) slot->apfnFilters[i] = hitfilters::FromId(request.auiFilters[i]);
    slot->fElapsed = 0.0f;
    slot->uiType = request.uiType;
    slot->uiSubtype = request.uiSubtype;
    slot->uiSubtypeParam = request.uiSubtypeParam;
    slot->fForce = request.fForce;
    std::memcpy(slot->auiReserved, request.auiReserved, sizeof slot->auiReserved);
    slot->uiMinDamage = request.uiMinDamage;
    slot->uiMaxDamage = request.uiMaxDamage;
    slot->uiTagValue = request.uiTagValue;
    slot->uiHitFlags = request.uiHitFlags;
    slot->hHitAttacker = request.hHitAttacker;
    slot->hHitSource = request.hHitSource;
    slot->uiOptions = request.uiOptions;
}

// Searches once around the ring: from 3 the order is 3, 4, 0, 1, 2. A start outside the ring
// counts as 0.
uint32_t AoeManager::FirstFreeFrom(uint32_t start) const {
    const uint32_t from = start < kRingSlots ? start : 0;
    for (uint32_t i = 0; i < kRingSlots; ++i) {
        const uint32_t index = (from + i) % kRingSlots;
        if (maRing[index].bDone) return index;
    }
    return kNoSlot;
}

// Single casts do not count against the ring, so they are accepted even when all five slots are
// busy.
void AoeManager::AddAoe(const AoeDataIn& request) {
    // Negative and NaN radii are refused; so is a ring whose start is not below its radius.
    const float radius = request.cast.fRadius;
    if (!(radius >= 0.0f) || !std::isfinite(radius)) {
        Drop("radius");
        return;
    }
    if (SingleCast(request.fDuration)) {
        BuildSlot(request, &mImmediate);
        mImmediate.cast.uiUser = kImmediateUser;
        mImmediate.fDuration = 0.0f;
        // The slot must be open during the cast, since results arriving for a done slot are
        // ignored. It is closed again straight after.
        mImmediate.bDone = false;
        mImmediate.helper.ClearList();
        Cast(mImmediate, kImmediateUser, radius);
        mImmediate.bDone = true;
        return;
    }
    const float start = request.fStartRadius;
    // The negated comparisons also refuse a NaN start. A timed request of radius 0 fails here as
    // well, because no start is both at least 0 and below 0.
    if (muiBusy >= kRingSlots || !(start < radius) || !(start >= 0.0f) || !std::isfinite(request.fDuration)) {
        Drop(muiBusy >= kRingSlots ? "busy" : "start");
        return;
    }
    const uint32_t slotIndex = FirstFreeFrom(muiNextFree);
    if (slotIndex == kNoSlot) {
        Drop("busy");
        return;
    }
    // This now names the slot just taken, not a free one. EnterActive relies on that to begin with
    // the new ring.
    muiNextFree = slotIndex;
    AoeData& slot = maRing[slotIndex];
    BuildSlot(request, &slot);
    slot.cast.uiUser = slotIndex;
    slot.bDone = false;
    slot.helper.ClearList();
    ++muiBusy;
    mfStepInterval = kStepInterval;
    SetNextState(kState_Active);
}

void AoeManager::EnterActive(uint32_t) {
    mfStepTimer = 0.0f;
    muiProcessIndex = muiNextFree < kRingSlots ? muiNextFree : 0;
}

// All busy rings age every frame, but only one is cast per step. With three rings each is cast
// about every third step, and its radius then jumps by the time that has passed.
void AoeManager::UpdateActive(float dt) {
    mfStepTimer += dt;
    const uint32_t from = muiNextFree < kRingSlots ? muiNextFree : 0;
    uint32_t visited = 0;
    for (uint32_t i = 0; i < kRingSlots && visited < muiBusy; ++i) {
        AoeData& slot = maRing[(from + i) % kRingSlots];
        if (slot.bDone) continue;
        slot.fElapsed += dt;
        ++visited;
    }
    if (!(mfStepTimer > mfStepInterval)) return;
    // Read before ProcessAoe, which may finish a ring and lower the count.
    const bool several = muiBusy > 1;
    ProcessAoe(muiProcessIndex);
    mfStepTimer = 0.0f;
    if (several) {
        // The search begins after the slot just cast and comes back to it last, so the rings take
        // turns and a slot is repeated only when no other is busy.
        for (uint32_t k = 0; k < kRingSlots; ++k) {
            const uint32_t index = (muiProcessIndex + 1 + k) % kRingSlots;
            if (!maRing[index].bDone) {
                muiProcessIndex = index;
                return;
            }
        }
        SetNextState(0xFFFF);
    }
}

// The radius grows linearly: from 1 to 5 over 2 s, an elapsed time of 0.5 gives 1 + 4 x 0.5 / 2 =
// 2.
void AoeManager::ProcessAoe(uint32_t slotIndex) {
    AoeData& slot = maRing[slotIndex % kRingSlots];
    if (slot.bDone) {
        if (muiBusy == 0) SetNextState(0xFFFF);
        return;
    }
    const bool single = SingleCast(slot.fDuration);
    const bool finished = !single && slot.fElapsed >= slot.fDuration;
    // A finished ring is cast once more at exactly the full radius, however far the elapsed time
    // has run past the duration, so the outer edge is covered.
    const float radius = single || finished
                             ? slot.fMaxRadius
                             : slot.fStartRadius + (slot.fMaxRadius - slot.fStartRadius) * slot.fElapsed / slot.fDuration;
    // The last cast's hits (answered while it is made) still count for the slot: it is freed
    // after them.
    Cast(slot, slotIndex % kRingSlots, radius);
    if (single || finished) slot.bDone = true;
    if (!finished) return;
    const uint32_t next = FirstFreeFrom(muiNextFree);
    muiNextFree = next != kNoSlot ? next : muiNextFree;
    VK_LOG("aoe", "F%u done slot %u", camlog::Frame(), slotIndex % kRingSlots);
    if (muiBusy > 0) --muiBusy;
    if (muiBusy == 0) {
        SetNextState(0xFFFF);
    } else {
        mfStepInterval = kStepInterval;
    }
}

// Works on a copy, so the slot keeps its original cast record and only the radius and the slot
// index differ from step to step.
void AoeManager::Cast(AoeData& slot, uint32_t slotIndex, float radius) {
    VK_LOG("aoe", "F%u cast slot %u radius %.3f", camlog::Frame(), slotIndex, radius);
    PSSphereCastIn cast = slot.cast;
    cast.fRadius = radius;
    cast.uiUser = slotIndex;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SphereCast(cast);
}

bool AoeManager::IsBlockedByWalls(const BUVector3& from, const BUVector3& to, GameObjHandle attacker,
                                  GameObjHandle) const {
    const BUVector3 delta = to - from;
    // With the two points practically equal there is no ray to cast, and the object counts as
    // unblocked.
    if (delta.LengthSq() <= 1e-6f) return false;
    PSRayIntersectionIn ray;
    ray.vOrigin = from;
    ray.vDelta = delta;
    ray.uiObjMask = 0x40;
    ray.uiEnvMask = 0x40000000u;
    ray.uiDisableMask = 1;
    ray.uiExcludedMask = 1;
    ray.hIgnored = attacker;
    ray.uiFlags = 0x41000;
    ray.hRequester = kGameObjHandle_Self;
    PSRayIntersectionOut out;
    const uint32_t result = gpAPIPhysic != nullptr ? gpAPIPhysic->RayIntersect(ray, out) : 0;
    // Any other result, including the 0 used when there is no physics interface, counts as a clear
    // path.
    return result == 1 || result == 2;
}

// Runs the tests in order and lists the object only after the last one passes. An object refused
// by a wall, the attacker or a filter can therefore still be hit by a later cast of the same ring.
void AoeManager::HandleSphereCastHit(const SphereCastHit_MsgData& msg) {
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle object = msg.hObject;
    // 1. Hittable objects only.
    const uint32_t mask = gpAPIGameObj->GetGroupMask(object, nullptr);
    if ((mask & HitHelperBase::kHittableGroup) == 0) return;
    // 2. The slot: a busy one only.
    if (msg.uiUser > kImmediateUser) return;
    // The check above keeps the index inside the ring: 0 to 4 are ring slots and 5 is the
    // immediate one.
    AoeData& slot = msg.uiUser == kImmediateUser ? mImmediate : maRing[msg.uiUser];
    if (slot.bDone) return;
    // 3. Group filters and the attacker.
    if (slot.uiIgnoredGroupId != 0 && gpAPIGameObj->GetGroupId(object, nullptr) == slot.uiIgnoredGroupId) return;
    if (slot.uiRequiredGroupMask != 0 && (mask & slot.uiRequiredGroupMask) == 0) return;
    if (object == slot.hAttacker && (slot.uiOptions & AoeDataIn::kOption_HitAttacker) == 0) return;
    // 4. Once per request.
    if (slot.helper.WasHit(object)) return;
    // 5. Walls between the centre and the object.
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(object, nullptr, &centre, nullptr);
    // The wall test starts at the cast's centre, even when the hit's origin is later moved to the
    // attacker.
    if ((slot.uiOptions & AoeDataIn::kOption_Walls) != 0 && IsBlockedByWalls(msg.vCentre, centre, slot.hAttacker, object)) {
        return;
    }
    // 6. The hit's attacker.
    if (slot.hHitAttacker == kInvalidGameObjHandle) slot.hHitAttacker = slot.hAttacker;
    // 7. The hit.
    HitData hit;
    hit.uiType = slot.uiType;
    hit.uiEffect = slot.uiSubtype;
    hit.uiWord = slot.uiSubtypeParam;
    hit.fForce = slot.fForce;
    // The minimum is the starting value and stays when the request has no falloff.
    hit.iDamage = int32_t(slot.uiMinDamage);
    hit.uiTagValue = slot.uiTagValue;
    hit.uiFlags = slot.uiHitFlags;
    hit.hAttacker = slot.hHitAttacker;
    hit.hSource = slot.hHitSource;
    BUVector3 origin = msg.vCentre;
    if ((slot.uiOptions & AoeDataIn::kOption_FromAttacker) != 0) {
        gpAPIGameObj->GetPos(slot.hAttacker, nullptr, nullptr, nullptr, nullptr, &origin);
    }
    // Left unnormalised: its length is the distance used for the falloff. With
    // kOption_FromAttacker that distance runs from the attacker, not from the cast's centre.
    const BUVector3 direction = centre - origin;
    hit.afOrigin[0] = origin.x, hit.afOrigin[1] = origin.y, hit.afOrigin[2] = origin.z;
    hit.afDirection[0] = direction.x, hit.afDirection[1] = direction.y, hit.afDirection[2] = direction.z;
    if ((slot.uiOptions & AoeDataIn::kOption_AreaFlag) != 0) hit.uiFlags |= HitData::kFlag_AreaHit;
    // 8. The attacker is asked first.
    if ((slot.uiOptions & AoeDataIn::kOption_AskAttacker) != 0) {
        if (slot.hAttacker == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(slot.hAttacker, nullptr)) return;
        AoePreHitQueryData query;
        query.hObject = object;
        query.uiUserWord = slot.uiUserWord;
        query.vCentre = msg.vCentre;
        query.fRadius = msg.fRadius;
        // The attacker gets the address of the local record and may change it, which is valid only
        // during the send. A damage it writes survives only without falloff, since step 10 sets
        // the damage again.
        query.pHit = &hit;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(slot.hAttacker, nullptr, kMsg_AoePreHitQuery, &query);
        if (query.ucCancel != 0) return;
    }
    // 9. The filters.
    HitHelper_CallBackData context;
    context.hHitObject = object;
    context.hOwner = slot.hAttacker;
    context.vPoint = msg.vCentre;
    for (HitFilterFn filter : slot.apfnFilters) {
        // Empty filter entries are passed over; the first filter to return false ends the hit.
        if (filter != nullptr && !filter(&context, hit)) return;
    }
    // 10. Falloff from the centre.
    const float d = direction.Length();
    // The maximum is compared as unsigned, so one with the top bit set still gets falloff, and
    // Falloff then reads it as negative.
    if (slot.uiMaxDamage > 0 && slot.fMaxRadius > 1e-6f) {
        hit.iDamage = Falloff(slot.uiMinDamage, slot.uiMaxDamage, d, msg.fRadius, slot.fMaxRadius);
    }
    // 11. Listed and posted.
    slot.helper.AddHit(object);
    VK_LOG("aoe", "F%u hit %s d %.3f r %.3f dmg %d", camlog::Frame(), camlog::Name(object).szText, d, msg.fRadius,
           hit.iDamage);
    if (gpAPILogic == nullptr) return;
    uint8_t wire[HitData::kWireSize];
    hit.ToBytes(wire);
    gpAPILogic->PostMessage(object, nullptr, kMsg_HitData, wire, sizeof wire, kPostQueue_Auto);
}

int32_t AoeManager::HandleMessage(uint32_t message, void* data) {
    // Without the logic interface the size is unknown and taken as the largest value, so the size
    // checks below pass.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_AoeRequest: {
            AoeDataIn request;
            if (size < AoeDataIn::kWireSize || !AoeDataIn::FromBytes(data, AoeDataIn::kWireSize, &request)) {
                Drop("short");
                return 1;
            }
            AddAoe(request);
            return 1;
        }
        case kMsgSphereCastHit: {
            if (data == nullptr || size < SphereCastHit_MsgData::kSizeFull) return 1;
            SphereCastHit_MsgData hit;
            std::memcpy(&hit, data, sizeof hit);
            HandleSphereCastHit(hit);
            return 1;
        }
        case kMsg_RespawnReset:
            Reset();
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Handles two actions by the CRC at byte 4 of the block: one posts a removal, the other builds a
// request from a hit definition. Others go to the base class.
int32_t AoeManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* action = static_cast<const uint8_t*>(data->pAction);
    uint32_t size = 0, crc = 0;
    std::memcpy(&size, action, 4);
    std::memcpy(&crc, action + 4, 4);
    if (crc == kAction_KillAoeObjects) {
        if (gpAPILogic == nullptr) return 1;
        GetObjParams query;
        query.muiFlags = 0x102;
        query.muiIdentifier = kKillQueryId;
        // The removal is posted through a query on the identifier kKillQueryId. This branch leaves
        // the manager's own slots as they are.
        gpAPILogic->PostMessage(0x80000004u, &query, kMsg_StopAndRemove, nullptr, 0, kPostQueue_Auto);
        return 1;
    }
    if (crc != kAction_ExecuteAoe) return BaseLogic::HandleAction(data);
    // The hit definition's block must lie inside the action's block.
    if (size < kActionMinSize || size > kActionMaxSize) {
        Drop("action");
        return 1;
    }
    uint16_t offset = 0;
    std::memcpy(&offset, action + kActionDefOffset, 2);
    // The offset counts from its own position: a stored 8 places the definition at 20, right after
    // the centre CRC.
    const size_t defAt = kActionDefOffset + offset;
    HitDefinition def;
    // The sum is checked first, so FromBlock is not called for a definition that starts too near
    // the end or beyond it.
    if (defAt + HitDefinition::kHeaderSize + HitDefinition::kFieldsSize > size ||
        !HitDefinition::FromBlock(action + defAt, size - defAt, &def)) {
        Drop("action");
        return 1;
    }
    uint32_t centreCRC = 0xFFFFFFFFu;
    std::memcpy(&centreCRC, action + kActionCentreCRC, 4);
    AoeDataIn request;
    request.fStartRadius = def.fAreaStartRadius;
    request.cast.fRadius = def.fAreaRadius;
    request.fDuration = def.fAreaDuration;
    request.uiType = def.uiType;
    request.uiSubtype = def.uiSubtype;
    request.uiSubtypeParam = def.uiSubtypeParam;
    request.fForce = def.fForce;
    // The definition's plain damage becomes the value at the edge and its area maximum the value
    // at the centre. Options and filters keep their defaults, so there is no wall test and no
    // query to the attacker.
    request.uiMinDamage = def.uiDamage;
    request.uiMaxDamage = def.uiAreaMaxDamage;
    request.uiIgnoredGroupId = def.uiAreaIgnoredGroupId;
    const GameObjHandle centreObj =
        gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kAoeAnyType, centreCRC) : kInvalidGameObjHandle;
    // The centre object becomes the attacker, and with no options set it is spared by its own
    // blast.
    request.cast.hRequester = centreObj;
    if (centreObj != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(centreObj, nullptr, nullptr, nullptr, nullptr, &request.cast.vCentre);
    }
    request.cast.uiObjMask = HitHelperBase::kAoeCollisionMask;
    // When no centre object is found the manager itself stands as the requester, and the cast's
    // centre keeps its default.
    if (request.cast.hRequester == 0 || request.cast.hRequester == kInvalidGameObjHandle) request.cast.hRequester = mhMyHandle;
    if (gpAPILogic != nullptr) {
        // Posted to itself instead of calling AddAoe, so action requests take the same path and
        // the same checks as those from other objects.
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_AoeRequest, &request, sizeof request, kPostQueue_Auto);
    }
    return 1;
}

GL_LOGIC_FACTORY(AoeManager)
