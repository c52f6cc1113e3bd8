// TargetManager: registration of targets and the searches over them.
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps one packed table of entries per type and ranks the entries on demand. Register and
// unregister requests become messages to the manager object, which checks them again before it
// changes a table; removal fills the gap with the last entry and writes the new index through that
// entry's owner slot. FindTargets measures the table once into a shared work array and then runs
// its queries over that, while FindTargetToMatchInput walks the table directly. Both store scores
// in the entries and return pointers into the tables, so a result holds good until the next search
// or removal.
GL_LOGIC_FACTORY(TargetManager)

TargetInfo TargetManager::smTargets[kTypeCount][kMaxTargets];
// Entries 0 to count - 1 of a type are in use with no gaps; the searches and Unregister rely on
// this.
uint32_t TargetManager::smuiTargetCount[kTypeCount] = {};
uint32_t TargetManager::smauiPauseCount[kTypeCount] = {};
// These point into smTargets, so a removal that clears or moves an entry has to correct them as
// well.
TargetInfo* TargetManager::smpLastFoundTarget[kTypeCount] = {};
uint8_t TargetManager::smbForceCombatTarget = 0;
TargetManagerGroupData TargetManager::smTargetGroupData[kTypeCount];
TargetManagerInitData TargetManager::smInitData;

namespace {

constexpr float kTwoPi = 6.2831853f;
// Priorities 0 to 5 get a bucket each; 6 and above share the last one.
constexpr uint32_t kPriorityBuckets = 7;

// What one search computes once per entry.
struct EntryWork {
    // The other fields count only when this is true; the first pass leaves them zero or half
    // filled for a rejected entry.
    bool bValid;
    bool bVisible;
    bool bInCone;
    bool bInCylinder;
    // Kept across the queries of one call, so two queries interested in the same entry cost one
    // ray.
    uint8_t ucRay;  // 0 not cast yet, else the ray status
    float fDistSq;
    // The projection and both angles are measured against the main direction, or against the
    // alternative one for an entry that lies in the alternative cone alone.
    float fProjection;
    float fAngle3D;
    float fAngleH;
    float fHeight;
    BXVector3 vPoint;
    BXVector3 vHorizontal;  // the horizontal part of D, normalised (zero when none)
};
// Shared scratch space: slot i describes entry i of the type being searched and is overwritten by
// the next FindTargets call, so two such searches must not overlap.
EntryWork sWork[TargetManager::kMaxTargets];

bool TmFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Caps the priority to a valid index: 3 stays 3, 9 becomes 6.
uint32_t Bucket(uint32_t priority) { return priority < kPriorityBuckets ? priority : kPriorityBuckets - 1; }

// The class-flags word the object answers to kMsg_GetPlayerStateFlags (also named
// kMsg_GetStateComboFlags; 0 when it does not answer).
uint32_t ClassFlags(GameObjHandle object) {
    uint32_t flags = 0;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(object, nullptr, kMsg_GetPlayerStateFlags, &flags);
    return flags;
}

// A requireMask of exactly 1 means that nothing is required, not that bit 0 is. Otherwise every
// bit of the mask must be set: with requireMask 6 and flags 2, 6 & ~2 leaves 4 and the object is
// rejected. With no exclusion and no requirement the object is not even sent the message.
bool ClassRejected(GameObjHandle object, uint32_t excludeMask, uint32_t requireMask) {
    if (excludeMask == 0 && requireMask == 1) return false;
    const uint32_t flags = ClassFlags(object);
    if ((flags & excludeMask) != 0) return true;
    return requireMask != 1 && (requireMask & ~flags) != 0;
}

bool IsActiveObject(GameObjHandle object) {
    return object != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(object, nullptr);
}

// Starts from the world axes at the origin, so callers get a usable frame even without an object.
// A bone, when given, then replaces the object's own frame.
void SearcherFrame(GameObjHandle object, uint32_t bone, BXVector3& right, BXVector3& up, BXVector3& forward, BXVector3& pos) {
    right.Set(1.0f, 0.0f, 0.0f), up.Set(0.0f, 1.0f, 0.0f), forward.Set(0.0f, 0.0f, 1.0f), pos.Set(0.0f, 0.0f, 0.0f);
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(object, nullptr, &right, &up, &forward, &pos);
    if (bone != TargetManager::kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(object, nullptr, bone, &right, &up, &forward, &pos);
    }
}

}  // namespace

// The tables are static, so creating a manager also discards entries, pauses and parameters left
// from before.
TargetManager::TargetManager(void* paramData) : BaseLogic(0, paramData) { ResetStatics(); }

TargetManager::~TargetManager() {
    // The owners must hear that their index is gone before the reset, because the pointers to
    // their slots are held in the entries themselves.
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        for (uint32_t i = 0; i < smuiTargetCount[t]; ++i) {
            if (smTargets[t][i].piOwnerSlot != nullptr) *smTargets[t][i].piOwnerSlot = -1;
        }
    }
    // ResetStatics zeroes the counts, so they are carried over it in a copy. The list names five
    // types; if kTypeCount grew, a type not added here would come back with a count of 0.
    const uint32_t pauses[kTypeCount] = {smauiPauseCount[0], smauiPauseCount[1], smauiPauseCount[2],
                                         smauiPauseCount[3], smauiPauseCount[4]};
    ResetStatics();
    // Pauses belong to their pausers, not to the manager's life.
    for (uint32_t t = 0; t < kTypeCount; ++t) smauiPauseCount[t] = pauses[t];
    // From here on Request drops what it is given, and RequestUnregister works on the tables
    // directly.
    PlayerData::smhTargetManager = kInvalidGameObjHandle;
}

void TargetManager::Init() {
    mucByte0 = 0;
    mucByte1 = 0;
    // Requests reach the manager only once this handle is published; a registration requested
    // earlier is dropped.
    if (gpAPIGameObj != nullptr) PlayerData::smhTargetManager = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    BaseLogic::Init();
}

void TargetManager::ResetStatics() {
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        for (TargetInfo& e : smTargets[t]) e = TargetInfo();
        smuiTargetCount[t] = 0;
        smauiPauseCount[t] = 0;
        smpLastFoundTarget[t] = nullptr;
        smTargetGroupData[t] = TargetManagerGroupData();
    }
    smbForceCombatTarget = 0;
    smInitData = TargetManagerInitData();
}

// Returns 1 for the three target messages even when the payload is null or the request is turned
// down; other messages go to the base class. Each payload is copied out with memcpy, which asks
// nothing of the alignment of data.
int32_t TargetManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RegisterTargetObject) {
        if (data == nullptr) return 1;
        RegisterTargetObjectData r;
        std::memcpy(&r, data, sizeof r);
        RegisterObject(r.pModule, r.hObject, r.uiType, r.uiPriority);
        return 1;
    }
    if (message == kMsg_RegisterTargetPosition) {
        if (data == nullptr) return 1;
        RegisterTargetPositionData r;
        std::memcpy(&r, data, sizeof r);
        const BXVector3 offset(r.afOffset[0], r.afOffset[1], r.afOffset[2]);
        BXMatrix3 frame;
        std::memcpy(&frame, r.afFrame, sizeof r.afFrame);
        // Checked before the cast, so that no value above the highest accepted enumerator reaches
        // PositionHelper.
        if (r.uiOffsetType > Enums::kPositionOffset_Frame) return 1;
        PositionHelper helper(r.hObject, r.uiBone, &offset, Enums::PositionOffsetType_e(r.uiOffsetType), &frame);
        RegisterPosition(r.pModule, helper, r.uiType, r.uiPriority);
        return 1;
    }
    if (message == kMsg_UnregisterTarget) {
        if (data == nullptr) return 1;
        UnregisterTargetData r;
        std::memcpy(&r, data, sizeof r);
        Unregister(r.uiType, r.uiIndex);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------
// Registration

void TargetManager::Request(uint32_t message, const void* data, uint32_t size) {
    // Without a manager the request is lost; there is no queue for later delivery.
    const GameObjHandle manager = PlayerData::smhTargetManager;
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    const bool single = gpAPIEngine == nullptr || gpAPIEngine->IsInSingleThreadedState();
    // Sending runs HandleMessage at once on the caller's stack, so it is used only outside
    // construction and initialisation and on a single-threaded engine. In the other cases the data
    // is posted with its size, and the table changes later.
    if (gpAPILogic->IsInConstructor() || gpAPILogic->IsInitializing() || !single) {
        gpAPILogic->PostMessage(manager, nullptr, message, data, size, EngineStates_e(0xFFFFFFFFu));
    } else {
        // The const_cast does no harm to the caller's data: HandleMessage copies the three request
        // records and does not write to them.
        gpAPILogic->SendMessage(manager, nullptr, message, const_cast<void*>(data));
    }
}

void TargetManager::RequestRegister(TargetingModule* module, GameObjHandle object, uint32_t type, uint32_t priority) {
    // An early way out that saves a message. The manager repeats the test, since the table can
    // fill up between a posted request and its handling.
    if (type >= kTypeCount || smuiTargetCount[type] >= kMaxTargets) return;
    // A relative handle such as kGameObjHandle_Self is resolved here, in the caller's context,
    // before the request travels to the manager.
    if (gpAPIGameObj != nullptr) object = gpAPIGameObj->GetGameObj(object, nullptr);
    const RegisterTargetObjectData r{module, object, type, priority};
    Request(kMsg_RegisterTargetObject, &r, sizeof r);
}

void TargetManager::RequestRegister(TargetingModule* module, const PositionHelper& position, uint32_t type,
                                    uint32_t priority) {
    if (type >= kTypeCount || smuiTargetCount[type] >= kMaxTargets) return;
    // The helper is flattened into plain values because a posted message is described by an
    // address and a size; HandleMessage builds an equal helper from them.
    RegisterTargetPositionData r{};
    r.pModule = module;
    r.hObject = position.GetObjHandle();
    r.uiBone = position.GetBoneIndex();
    r.afOffset[0] = position.GetOffset().x, r.afOffset[1] = position.GetOffset().y, r.afOffset[2] = position.GetOffset().z;
    r.uiOffsetType = position.GetOffsetType();
    std::memcpy(r.afFrame, &position.GetFrame(), sizeof r.afFrame);
    r.uiType = type;
    r.uiPriority = priority;
    Request(kMsg_RegisterTargetPosition, &r, sizeof r);
}

// The entries stay registered and can still be found; they just no longer report index changes to
// anyone.
void TargetManager::ForgetOwnerSlots(const int32_t* begin, const int32_t* end) {
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        for (uint32_t i = 0; i < smuiTargetCount[t]; ++i) {
            const int32_t* slot = smTargets[t][i].piOwnerSlot;
            if (slot >= begin && slot < end) smTargets[t][i].piOwnerSlot = nullptr;
        }
    }
}

void TargetManager::RequestUnregister(uint32_t type, uint32_t index) {
    if (PlayerData::smhTargetManager == kInvalidGameObjHandle) {
        // Without the manager object the tables are still the truth: unregister at once.
        Unregister(type, index);
        return;
    }
    const UnregisterTargetData r{type, index};
    Request(kMsg_UnregisterTarget, &r, sizeof r);
}

void TargetManager::RegisterObject(TargetingModule* module, GameObjHandle object, uint32_t type, uint32_t priority) {
    if (object == kInvalidGameObjHandle || type >= kTypeCount || smuiTargetCount[type] >= kMaxTargets) return;
    // A posted request can arrive after its module has gone, so the module is checked before
    // anything is asked of the object.
    if (!TargetingModule::IsLive(module)) return;
    // An object that does not answer the message leaves kNoBone in place, which leads to the
    // bounding-sphere case below for a 3D object.
    uint32_t bone = kNoBone;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(object, nullptr, kMsg_GetTargetBone, &bone);
    PositionHelper helper;
    const bool is3d = gpAPIGameObj != nullptr && gpAPIGameObj->GetType(object, nullptr) == kType3dObj;
    if (bone == kNoBone && is3d) {
        // The centre of the bounding sphere, kept in the object's own axes.
        BUVector3 centre(0.0f, 0.0f, 0.0f);
        float radius = 0.0f;
        if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(object, nullptr, &centre, &radius);
        BXVector3 right, up, forward, pos;
        SearcherFrame(object, kNoBone, right, up, forward, pos);
        const BXVector3 d = BXVector3(centre) - pos;
        // Dot products with the three axes turn the world vector into the object's own axes. For
        // an object at (10,0,0) with forward (1,0,0), right (0,0,-1) and up (0,1,0), a centre at
        // (12,1,0) gives d = (2,1,0) and the offset (0,1,2). Kept this way, the point follows the
        // object as it turns.
        BXVector3 offset(d * right, d * up, d * forward);
        // A broken sphere or frame must not put NaN into the table; the entry then aims at the
        // object's position itself.
        if (!TmFinite(offset)) offset = BXVector3();
        helper.Init(object, kNoBone, &offset, Enums::kPositionOffset_Object, nullptr);
    } else {
        // Taken with a bone the object named, and also for an object that is not 3D, where the
        // bone may still be kNoBone.
        helper.Init(object, bone, nullptr, Enums::kPositionOffset_Bone, nullptr);
    }
    RegisterPosition(module, helper, type, priority);
}

void TargetManager::RegisterPosition(TargetingModule* module, const PositionHelper& position, uint32_t type,
                                     uint32_t priority) {
    if (type >= kTypeCount || smuiTargetCount[type] >= kMaxTargets) return;
    // A null module is allowed here and gives an entry without an owner; a module that is given
    // has to be live.
    if (module != nullptr && !TargetingModule::IsLive(module)) return;
    // A position is held once per type, whoever registers it. A repeat leaves the first entry's
    // priority and owner unchanged and writes no index to the second module.
    for (uint32_t i = 0; i < smuiTargetCount[type]; ++i) {
        if (smTargets[type][i].mPosHelper == position) return;
    }
    const uint32_t index = smuiTargetCount[type]++;
    TargetInfo& e = smTargets[type][index];
    e = TargetInfo();
    e.mPosHelper = position;
    e.uiPriority = priority;
    // The slot lets later removals tell the module where its entry has moved, so its memory must
    // outlive the entry or be withdrawn through ForgetOwnerSlots.
    e.piOwnerSlot = module != nullptr ? module->IndexSlot(type) : nullptr;
    if (e.piOwnerSlot != nullptr) *e.piOwnerSlot = int32_t(index);
    const GameObjHandle object = position.GetObjHandle();
    const bool is3d = object != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
                      gpAPIGameObj->GetType(object, nullptr) == kType3dObj;
    // FindTargets tests visibility only for entries with this option; without it an entry counts
    // as not visible when kScore_Visible is set.
    e.ucOptions = is3d ? TargetInfo::kOption_3DObject : 0;
}

// Removes in constant time by moving the last entry into the gap, so indices are not stable. With
// 5 entries, removing index 1 moves entry 4 to 1, writes 1 to its owner's slot and leaves a count
// of 4.
void TargetManager::Unregister(uint32_t type, uint32_t index) {
    if (type >= kTypeCount || index >= smuiTargetCount[type]) return;
    const uint32_t last = smuiTargetCount[type] - 1;
    TargetInfo* removed = &smTargets[type][index];
    TargetInfo* moved = &smTargets[type][last];
    // Done before the copy: afterwards this address holds a different target, and the last result
    // would silently become that one.
    if (smpLastFoundTarget[type] == removed) smpLastFoundTarget[type] = nullptr;
    if (index != last) {
        *removed = *moved;
        if (removed->piOwnerSlot != nullptr) *removed->piOwnerSlot = int32_t(index);
        // A last result that pointed at the moved entry follows it to its new place.
        if (smpLastFoundTarget[type] == moved) smpLastFoundTarget[type] = removed;
    }
    *moved = TargetInfo();
    smuiTargetCount[type] = last;
}

// ---------------------------------------------------------------------------------------------
// Parameters

TargetManagerGroupData* TargetManager::GetGroupParams(uint32_t type) {
    return type < kTypeCount ? &smTargetGroupData[type] : nullptr;
}

void TargetManager::Pause(bool paused, uint32_t type) {
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        // A type of 5 or more matches no single table and so applies to all five.
        if (type < kTypeCount && t != type) continue;
        if (paused) {
            ++smauiPauseCount[t];
        } else if (smauiPauseCount[t] != 0) {
            --smauiPauseCount[t];
        }
    }
}

TargetInfo* TargetManager::GetTarget(uint32_t type, uint32_t index) {
    // The pointer names a place in the table, not a target: after an Unregister it may hold
    // another entry or an empty one.
    if (type >= kTypeCount || index >= smuiTargetCount[type]) return nullptr;
    return &smTargets[type][index];
}

// ---------------------------------------------------------------------------------------------
// Searches

uint32_t TargetManager::CheckRayStatusForTarget(const BXVector3& from, const BXVector3& to, GameObjHandle ignore,
                                                GameObjHandle target, uint32_t type) {
    // With no physics to ask, nothing is treated as blocking.
    if (gpAPIPhysic == nullptr || type >= kTypeCount) return kRay_Clear;
    const TargetManagerGroupData& g = smTargetGroupData[type];
    PSRayIntersectionIn in;
    in.vOrigin = from;
    // The full vector, not a unit direction, so the ray ends at the target point and things behind
    // it do not count.
    in.vDelta = to - from;
    // The object and level masks (objects 0x40 and 1, the level 0x400000 and 0x2000001), and
    // the group's two masks as the ray's exclusions.
    in.uiObjMask = 0x40u | 0x1u;
    in.uiEnvMask = 0x400000u | 0x2000001u;
    in.uiDisableMask = g.uiRayMask1;
    in.uiExcludedMask = g.uiRayMask2;
    in.hIgnored = ignore;
    in.hRequester = 0x80000001u;
    PSRayIntersectionOut out;
    const uint32_t kind = gpAPIPhysic->RayIntersect(in, out);
    if (kind == uint32_t(kRayResult_Env)) return kRay_Blocked;
    // Hitting the target's own body means it can be seen. A ray that hits nothing falls through to
    // clear as well.
    if (kind == uint32_t(kRayResult_Object) && out.hObject != target) return kRay_Blocked;
    return kRay_Clear;
}

TargetInfo* TargetManager::FindTargets(FindTargetParams* queries, uint32_t count) {
    if (queries == nullptr || count == 0) return nullptr;
    const uint32_t t = queries[0].uiPriorityType;
    if (t >= kTypeCount) return nullptr;
    // 1.
    if (IsPaused(t)) return smpLastFoundTarget[t];
    const uint32_t entries = smuiTargetCount[t] < kMaxTargets ? smuiTargetCount[t] : kMaxTargets;
    if (entries == 0) {
        smpLastFoundTarget[t] = nullptr;
        return nullptr;
    }
    const TargetManagerGroupData& g = smTargetGroupData[t];
    // 2. The searcher's frame, the direction, the origin.
    BXVector3 right, up, forward, pos;
    SearcherFrame(smInitData.hSearcher, smInitData.uiBone, right, up, forward, pos);
    // An override shorter than 0.1 (squared 0.01) counts as not set, and the searcher's forward
    // axis is used.
    BXVector3 dir = smInitData.vDirectionOverride.SquaredLength() > 0.01f ? smInitData.vDirectionOverride : forward;
    // A zero or non-finite direction cannot be normalised; the world's Z axis stands in so that
    // the angles and projections stay defined.
    if (dir.SquaredLength() > 1e-12f && TmFinite(dir)) {
        dir.Normalize();
    } else {
        dir.Set(0.0f, 0.0f, 1.0f);
    }
    const BXVector3& o = smInitData.vOriginOffset;
    const BXVector3 origin = o.SquaredLength() > 0.01f ? pos + right * o.x + up * o.y + forward * o.z : pos;
    bool hasAlt = false;
    BXVector3 altDir;
    // The second direction widens the cone test only; the cylinder test and the origin keep to the
    // main one.
    if (g.hAltDirectionObject != kInvalidGameObjHandle) {
        BXVector3 ar, au, af, ap;
        SearcherFrame(g.hAltDirectionObject, kNoBone, ar, au, af, ap);
        if (af.SquaredLength() > 1e-12f && TmFinite(af)) {
            af.Normalize();
            altDir = af;
            hasAlt = true;
        }
    }
    const GameObjHandle renderCam = gpAPICamera != nullptr ? gpAPICamera->GetRenderCam(0) : kInvalidGameObjHandle;
    // 3. Working flags; results arrays cleared.
    uint32_t flags = g.uiScoringFlags;
    for (uint32_t q = 0; q < count; ++q) {
        FindTargetParams& p = queries[q];
        if (p.uiPriorityType != t) continue;
        if ((p.uiFlags & FindTargetParams::kFlag_RemoveExtra) != 0) {
            flags &= ~p.uiExtraScoringFlags;
        } else {
            flags |= p.uiExtraScoringFlags;
        }
        if (p.uiResultCount > 1 && p.ppResults != nullptr) {
            for (uint32_t i = 0; i < p.uiResultCount; ++i) p.ppResults[i] = nullptr;
        } else if (p.ppResults == nullptr) {
            // Without an array there is room for one result only, and it is returned through
            // pCurrentTarget.
            p.uiResultCount = 1;
        }
    }
    const bool coneActive = g.fConeAngle > 0.01f && g.fConeAngle < kTwoPi;
    const float cosCone = std::cos(g.fConeAngle);
    const GameObjHandle excluded = smInitData.hExcluded;
    // The ray starts at or near the searcher, whose own body could otherwise block it; an excluded
    // object takes that role when there is one.
    const GameObjHandle rayIgnore = excluded != kInvalidGameObjHandle ? excluded : smInitData.hSearcher;
    // 4. Each entry once.
    for (uint32_t i = 0; i < entries; ++i) {
        EntryWork& w = sWork[i];
        w = EntryWork{};
        const TargetInfo& e = smTargets[t][i];
        const GameObjHandle object = e.mPosHelper.GetObjHandle();
        // The class masks come from the first query and hold for all queries of the call. The
        // handle comparison runs first and the message to the object last.
        w.bValid = object != excluded && IsActiveObject(object) &&
                   !ClassRejected(object, queries[0].uiClassExcludeMask, queries[0].uiClassRequireMask);
        if (!w.bValid) continue;
        w.vPoint = e.mPosHelper.GetPos();
        const BXVector3 d = w.vPoint - origin;
        w.fDistSq = d.SquaredLength();
        // NaN makes both comparisons of the later distance test false, so such an entry would pass
        // as in range if it were not dropped here.
        if (!TmFinite(d) || !std::isfinite(w.fDistSq)) {
            w.bValid = false;
            continue;
        }
        if ((flags & TargetManagerGroupData::kScore_Visible) != 0) {
            w.bVisible = (e.ucOptions & TargetInfo::kOption_3DObject) != 0 && gpAPI3dObj != nullptr &&
                         gpAPI3dObj->IsVisibleInCam(object, nullptr, renderCam, nullptr);
        }
        BXVector3 ref = dir;
        if (coneActive) {
            // The main cone is tried first; an entry inside both cones is scored against the main
            // direction.
            if (MathUtil::IsVectorInArcOptimize(d, w.fDistSq, dir, 0.0f, cosCone)) {
                w.bInCone = true;
            } else if (hasAlt && MathUtil::IsVectorInArcOptimize(d, w.fDistSq, altDir, 0.0f, cosCone)) {
                w.bInCone = true;
                ref = altDir;
            }
        }
        if ((flags & TargetManagerGroupData::kScore_Cylinder) != 0) {
            // p is the length along the axis and off the sideways rest. With dir (0,0,1) and d
            // (3,0,10), p is 10 and off (3,0,0): inside for a radius of 4 (9 < 16) and a maximum
            // distance of 20. Entries behind the origin have p at or below 0 and fail.
            const float p = d * dir;
            const BXVector3 off = d - dir * p;
            w.bInCylinder = p > 0.0f && p < g.fMaxDistance && off.SquaredLength() < g.fCylinderRadius * g.fCylinderRadius;
        }
        // Flattened along the world's Y, not the searcher's up. An entry straight above or below
        // keeps the zero vector, which later gives an alignment of 0.
        BXVector3 h(d.x, 0.0f, d.z);
        if (h.SquaredLength() > 1e-12f) {
            h.Normalize();
            w.vHorizontal = h;
        }
        w.fProjection = d * ref;
        w.fAngle3D = g.fAngleWeight * MathUtil::Get3DVectorAngle(d, ref);
        w.fAngleH = g.fAngleWeight * std::fabs(MathUtil::Get2DVectorAngle(d, ref, up));
        // Height above the origin weighs three quarters of height below. With a weight of 40, 2
        // units up gives 2 * 30 = 60 and 2 units down gives -80, which lowers the score.
        const float height = d * up;
        w.fHeight = height * (height > 0.0f ? g.fHeightWeight * 0.75f : g.fHeightWeight);
    }
    // 5. Each query.
    TargetInfo* best[kPriorityBuckets] = {};
    for (uint32_t q = 0; q < count; ++q) {
        FindTargetParams& p = queries[q];
        if (p.uiPriorityType != t) continue;
        // A query's own limits are already squared; the group's are plain distances and are
        // squared here to match fDistSq.
        const bool own = (p.uiFlags & FindTargetParams::kFlag_OwnDistance) != 0;
        const float minSq = own ? p.fMinDistanceSq : g.fMinDistance * g.fMinDistance;
        const float maxSq = own ? p.fMaxDistanceSq : g.fMaxDistance * g.fMaxDistance;
        const bool cone = (p.uiFlags & FindTargetParams::kFlag_NoCone) == 0 && coneActive;
        const bool cylinder = (flags & TargetManagerGroupData::kScore_Cylinder) != 0;
        const uint32_t n = p.uiResultCount > 1 && p.ppResults != nullptr ? p.uiResultCount : 1;
        for (uint32_t i = 0; i < entries; ++i) {
            EntryWork& w = sWork[i];
            if (!w.bValid) continue;
            // pCurrentTarget acts as a threshold: whether the caller set it or an earlier entry
            // did, entries of lower priority are skipped from then on.
            TargetInfo& e = smTargets[t][i];
            // a.
            if (p.pCurrentTarget != nullptr && p.pCurrentTarget->uiPriority > e.uiPriority) continue;
            // b.
            if ((flags & TargetManagerGroupData::kScore_Visible) != 0 && !w.bVisible) continue;
            // c.
            if (w.fDistSq > maxSq || w.fDistSq < minSq) continue;
            // d.
            if ((cone || cylinder) && !((cone && w.bInCone) || (cylinder && w.bInCylinder))) continue;
            // e.
            float s = 0.0f;
            if ((p.uiFlags & FindTargetParams::kFlag_InputAlignment) != 0) {
                // Entries on the far side of the input are dropped, and the negated test drops NaN
                // too. From 0.7 up the alignment costs nothing; below that the penalty jumps, so
                // 0.5 adds 500 + 0.2 * 500 = 600, and 0 adds 850.
                const float a = w.vHorizontal * p.vInputDir;
                if (!(a >= 0.0f)) continue;
                if (a < 0.7f) s += 500.0f + (0.7f - a) * 500.0f;
            }
            if ((flags & TargetManagerGroupData::kScore_Distance) != 0) {
                // Squared distances: at distance 5 with a reference of 3 this adds 25 - 9 = 16,
                // and an entry nearer than the reference gets a negative amount.
                s = s + w.fDistSq - g.fReferenceDistance * g.fReferenceDistance;
            }
            // Being further ahead raises the score and so counts against the entry. The clamp
            // keeps entries behind from gaining by it.
            if ((flags & TargetManagerGroupData::kScore_Projection) != 0) s += std::fmax(w.fProjection, 0.0f);
            if ((flags & TargetManagerGroupData::kScore_Angle3D) != 0) s += w.fAngle3D;
            if ((flags & TargetManagerGroupData::kScore_AngleHorizontal) != 0) s += w.fAngleH;
            if ((flags & TargetManagerGroupData::kScore_Height) != 0) s += w.fHeight;
            // f. The place: priority first, then the lower score.
            uint32_t place = 0;
            if (n > 1) {
                // n stands for no place found. The list is ordered by priority, then by rising
                // score, and the newcomer goes in front of an equal: with scores 10, 20, 30 at one
                // priority, a score of 20 takes place 1.
                place = n;
                for (uint32_t k = 0; k < n; ++k) {
                    const TargetInfo* r = p.ppResults[k];
                    if (r == nullptr || r->uiPriority < e.uiPriority || (r->uiPriority == e.uiPriority && r->fScore >= s)) {
                        place = k;
                        break;
                    }
                }
                if (place == n) continue;
            } else if (p.pCurrentTarget != nullptr && p.pCurrentTarget->uiPriority == e.uiPriority &&
                       p.pCurrentTarget->fScore < s) {
                continue;
            }
            // g. The line of sight, once per entry.
            if ((flags & TargetManagerGroupData::kScore_NoLineOfSight) == 0) {
                // Cast last, so an entry that would get no place costs no ray. The stored answer
                // is 1 or 2, so 0 can mean not cast yet.
                if (w.ucRay == 0) {
                    w.ucRay = uint8_t(CheckRayStatusForTarget(origin, w.vPoint, rayIgnore, e.mPosHelper.GetObjHandle(), t));
                }
                if (w.ucRay == kRay_Blocked) continue;
            }
            // h.
            if (n > 1) {
                // Runs from the back so that no pointer is overwritten before it is copied; the
                // last result drops off.
                for (uint32_t k = n - 1; k > place; --k) p.ppResults[k] = p.ppResults[k - 1];
                p.ppResults[place] = &e;
            } else if (p.ppResults != nullptr) {
                p.ppResults[0] = &e;
            }
            // Written only once the entry has its place. The score belongs to the entry, not to
            // the query, so when several queries accept the same entry the last one's score
            // remains.
            e.fScore = s;
            // Lower places fill the list but change neither the query's current target nor the
            // overall result.
            if (place == 0) {
                p.pCurrentTarget = &e;
                TargetInfo*& b = best[Bucket(e.uiPriority)];
                // On equal scores the one found first stays.
                if (b == nullptr || b->fScore > s) b = &e;
            }
        }
    }
    // 6.
    for (uint32_t k = kPriorityBuckets; k-- > 0;) {
        if (best[k] != nullptr) {
            smpLastFoundTarget[t] = best[k];
            return best[k];
        }
    }
    // A search without a result also clears the last target, so a later pause answers null and not
    // an old target.
    smpLastFoundTarget[t] = nullptr;
    return nullptr;
}

TargetInfo* TargetManager::FindTargetToMatchInput(uint32_t type, const BXVector3& input, GameObjHandle exclude,
                                                  float range, const BXVector3* upIn, uint32_t excludeMask,
                                                  uint32_t requireMask, uint32_t count, TargetInfo** results) {
    // This search does not look at the pause count and leaves the last found target alone.
    if (type >= kTypeCount) return nullptr;
    // 1.
    uint32_t n = count;
    if (n > 1 && results == nullptr) n = 1;
    if (n == 0) n = 1;
    if (n > kMaxInputResults) n = kMaxInputResults;
    if (results != nullptr) {
        for (uint32_t i = 0; i < n; ++i) results[i] = nullptr;
    }
    // Serves as the lift of the origin and as the axis for height and flattening. It should have
    // length 1, or the flattening below leaves part of the vertical in.
    const BXVector3 up = upIn != nullptr && TmFinite(*upIn) ? *upIn : BXVector3(0.0f, 1.0f, 0.0f);
    BXVector3 heroPos;
    GameObjHandle hero = PlayerData::GetObjControlled();
    // A killed hero counts as none: its position is not read and the ray has no hero to ignore.
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(hero, nullptr)) {
        hero = kInvalidGameObjHandle;
    }
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &heroPos);
    }
    const BXVector3 origin = heroPos + up;
    // Below a length of about 0.001 the stick counts as released, and direction plays no part.
    const bool hasInput = TmFinite(input) && input.SquaredLength() > 1e-6f;
    const TargetManagerGroupData& g = smTargetGroupData[type];
    // 2. The places: a placeholder at 0; every place weak with dot -1.
    TargetInfo placeholder;
    // With the lowest priority and the largest score, the placeholder loses to the first usable
    // entry, so the loop needs no special case for an empty list.
    placeholder.uiPriority = 0;
    placeholder.fScore = FLT_MAX;
    TargetInfo* places[kMaxInputResults] = {&placeholder, nullptr, nullptr, nullptr, nullptr};
    float dots[kMaxInputResults] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    bool strong[kMaxInputResults] = {false, false, false, false, false};
    // The place a newcomer has to beat before its ray is cast. After an insertion it moves to the
    // next filled place behind the new one, or stays on the new one when there is none.
    uint32_t m = 0;
    const float rangeSq = range * range;
    // 3.
    for (uint32_t i = 0; i < smuiTargetCount[type]; ++i) {
        TargetInfo& e = smTargets[type][i];
        const GameObjHandle object = e.mPosHelper.GetObjHandle();
        if (object == exclude) continue;
        if (object == kInvalidGameObjHandle || ClassRejected(object, excludeMask, requireMask)) continue;
        const BXVector3 point = e.mPosHelper.GetPos();
        const BXVector3 d = point - origin;
        const float d2 = d.SquaredLength();
        // Written as a negation so that a NaN distance is dropped as well; an entry exactly at the
        // range is out.
        if (!(d2 < rangeSq)) continue;
        if (!IsActiveObject(object)) continue;
        // A plain distance, where FindTargets uses the square, so the scores of the two searches
        // cannot be compared.
        float u = std::sqrt(d2);
        if ((g.uiScoringFlags & TargetManagerGroupData::kScore_Height) != 0) {
            const float height = d * up;
            u += height * (height > 0.0f ? g.fHeightWeight * 0.75f : g.fHeightWeight);
        }
        BXVector3 flat = d - up * (d * up);
        float a = 0.0f;
        if (flat.SquaredLength() > 1e-12f) {
            flat.Normalize();
            // The cosine of the angle to the stick when input has length 1; a shorter input scales
            // it down. An entry straight above or below keeps 0.
            a = flat * input;
        }
        // 4.
        const TargetInfo* atM = places[m];
        // The same order as in FindTargets, higher priority and then lower score, except that an
        // equal score does not win here.
        const bool better = atM == nullptr || e.uiPriority > atM->uiPriority ||
                            (e.uiPriority == atM->uiPriority && u < atM->fScore);
        bool accept = false, isStrong = false;
        float dot = 1.0f;
        if (!hasInput) {
            // Without input each entry is strong, which leaves priority and distance to decide.
            accept = better, isStrong = true;
        } else {
            if (!(a >= 0.0f)) continue;
            dot = a;
            if (a > 0.7f) {
                // Above 0.7, within about 45 degrees of the stick, an entry is strong: it beats
                // any weak one outright and other strong ones by priority and distance. At 0.6 it
                // is weak and is ranked by direction alone.
                accept = !strong[m] || better, isStrong = true;
            } else {
                // A strong place holds a dot above 0.7 and a weak entry has at most 0.7, so with
                // input a weak entry cannot push out a strong one.
                accept = a > dots[m];
            }
        }
        if (!accept) continue;
        // The origin lies inside the controlled hero's own body: the ray leaves that body out (a hit
        // on the entry itself counts as clear anyway).
        const GameObjHandle rayIgnore = hero != kInvalidGameObjHandle ? hero : object;
        if (CheckRayStatusForTarget(origin, point, rayIgnore, object, type) != kRay_Clear) continue;
        // 5. InsertTargetByDir.
        e.fScore = u;
        int32_t passed = -1;
        // Walks from place m towards the front and stops at the first place that holds, so the
        // newcomer lands in the foremost place of the unbroken run it beats.
        for (int32_t k = int32_t(m); k >= 0; --k) {
            const TargetInfo* r = places[k];
            bool beats;
            if (isStrong) {
                beats = !strong[k] || r == nullptr || r->uiPriority < e.uiPriority ||
                        (r->uiPriority == e.uiPriority && r->fScore > u);
            } else {
                beats = !strong[k] && dots[k] < dot;
            }
            if (!beats) break;
            passed = k;
        }
        const uint32_t at = passed >= 0 ? uint32_t(passed) : m;
        // The three arrays describe the same places and have to shift together; whatever stood in
        // the last place is lost.
        for (uint32_t k = n - 1; k > at; --k) {
            places[k] = places[k - 1], dots[k] = dots[k - 1], strong[k] = strong[k - 1];
        }
        places[at] = &e, dots[at] = dot, strong[at] = isStrong;
        m = at;
        for (uint32_t k = at + 1; k < n; ++k) {
            if (places[k] != nullptr) {
                m = k;
                break;
            }
        }
    }
    // 6. No placeholder leaves the search.
    for (uint32_t k = 0; k < n; ++k) {
        // The placeholder lives on this function's stack, so a pointer to it would dangle after
        // the return. When nothing was found this turns place 0 into null.
        if (places[k] == &placeholder) places[k] = nullptr;
    }
    if (results != nullptr) {
        for (uint32_t k = 0; k < n; ++k) results[k] = places[k];
    }
    return places[0];
}
