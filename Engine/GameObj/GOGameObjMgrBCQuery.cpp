// GOGameObjMgrBC: the object handle table, handle resolution and the query walk.
#include <cfloat>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"

GOGameObjHandleTable GOGameObjMgrBC::sHandles;

namespace {

// With none of these bits set, the walk skips the distance calculation and returns the first
// object that passes.
constexpr uint32_t kDistanceFlags = kGetObj_InsideRadius | kGetObj_OutsideRadius | kGetObj_Nearest | kGetObj_Farthest;
// PassesFilters is skipped for queries with no type, list or field restriction, so a new flag
// tested there must also be added here, or an otherwise unrestricted query would ignore it.
constexpr uint32_t kFieldFilters = kGetObj_RunningOnly | kGetObj_Identifier | kGetObj_IdentifierMask |
                                  kGetObj_IdentifierOrMask | kGetObj_ExcludeMask | kGetObj_Package |
                                  kGetObj_CopiedFrom;

// The filters that do not depend on distance.
bool PassesFilters(const GOGameObj* o, const GetObjParams& p, GameObjectTypes_e type, uint32_t lists,
                   bool includeDying) {
    uint32_t f = o->GetFlags();
    uint32_t q = p.muiFlags;
    if ((f & kGOFlag_Dying) && !includeDying) return false;
    if (type != kGOType_Any && o->GetType() != type) return false;
    // Needed even though Search skips unwanted type lists: a package's own list is walked as one
    // chain, and a walk can resume in the list of a previous object whose type was not asked for.
    if (lists != kGetObj_TypeMask && !(lists & (1u << o->GetTypeIndex()))) return false;
    if ((q & kGetObj_RunningOnly) && (f & kGOFlag_Running) != kGOFlag_Running) return false;
    if (q & (kGetObj_Identifier | kGetObj_IdentifierMask | kGetObj_IdentifierOrMask | kGetObj_ExcludeMask)) {
        // The either-or form replaces the two separate tests. Asked for identifier 7 or mask 0x2,
        // an object with identifier 3 and mask 0x6 passes on the shared bit; with the separate
        // flags it would fail on the identifier.
        if (q & kGetObj_IdentifierOrMask) {
            if (o->GetIdentifier() != p.muiIdentifier && !(o->GetIdentifierMask() & p.muiIdentifierMask)) return false;
        } else {
            if ((q & kGetObj_Identifier) && o->GetIdentifier() != p.muiIdentifier) return false;
            if ((q & kGetObj_IdentifierMask) && !(o->GetIdentifierMask() & p.muiIdentifierMask)) return false;
        }
        if ((q & kGetObj_ExcludeMask) && (o->GetIdentifierMask() & p.muiExcludeMask)) return false;
    }
    if ((q & kGetObj_Package) && o->GetPackageIndex() != p.muiPackageIndex) return false;
    if ((q & kGetObj_CopiedFrom) && o->GetCopiedFrom() != p.mhCopiedFrom) return false;
    return true;
}

}  // namespace

GameObjHandle GOGameObjMgrBC::GetGameObjectHandle(GOGameObj* obj) { return sHandles.Add(obj); }

void GOGameObjMgrBC::ReleaseGameObjectHandle(GameObjHandle handle) { sHandles.Remove(handle); }

GOGameObj* GOGameObjMgrBC::GetObj(GameObjHandle handle, GetObjParams* params, GOGameObj* previous,
                                  GameObjectTypes_e type, bool unused, bool includeDying) {
    GOGameObj* result;
    if (handle == kGameObjHandle_Self) {
        // One object is the whole answer here, so a continued query ends. This return leaves the
        // held object as it was.
        if (previous) return nullptr;
        GLLogicInstance* logic = GLLogicMgrBC::GetCurrentLogicInstance();
        result = logic ? logic->GetOwner() : nullptr;
    } else if (handle == kGameObjHandle_Held) {
        if (!params || previous) return nullptr;
        result = params->mpHeldObj;
    } else {
        return GetObjEx(handle, params, previous, type, unused, includeDying);
    }
    // A type mismatch counts as no match and also clears the held object below. Neither the dying
    // flag nor the query filters are checked on this path.
    if (result && type != kGOType_Any && result->GetType() != type) result = nullptr;
    if (params) params->mpHeldObj = result;
    return result;
}

GOGameObj* GOGameObjMgrBC::GetObjEx(GameObjHandle handle, GetObjParams* params, GOGameObj* previous,
                                    GameObjectTypes_e type, bool unused, bool includeDying) {
    (void)unused;
    if (handle == kInvalidGameObjHandle) return nullptr;
    GOGameObj* result = nullptr;
    // A clear top bit marks a handle from the table; the query handles have it set.
    if (!(handle & 0x80000000u)) {
        if (previous) return nullptr;
        result = sHandles.Get(handle);
        if (result && result->IsDying() && !includeDying) result = nullptr;
    } else if (handle == kGameObjHandle_First || handle == kGameObjHandle_Next || handle == kGameObjHandle_NextAfter) {
        if (!params) return nullptr;
        if (handle == kGameObjHandle_First && previous) return nullptr;
        // The held object replaces the caller's previous. Once a walk has ended with null, the
        // next call stops here instead of starting over.
        if (handle == kGameObjHandle_Next) {
            previous = params->mpHeldObj;
            if (!previous) return nullptr;
        }
        // These modes compare all candidates in one walk and give a single answer, so there is
        // nothing to continue.
        if ((params->muiFlags & (kGetObj_Nearest | kGetObj_Farthest)) && previous) return nullptr;
        PKPackage* package = nullptr;
        if (params->muiFlags & kGetObj_Package) {
            uint32_t index = params->muiPackageIndex;
            package = index < kMaxPackageIndex && gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(index) : nullptr;
            if (!package) return nullptr;
            // A package whose objects are in the scene is searched through the manager's lists.
            if (package->GetStateFlags() & kPackageState_Active) package = nullptr;
        }
        if (gpGameObjMgrPtr) result = gpGameObjMgrPtr->Search(*params, previous, type, includeDying, package);
    }
    if (result && type != kGOType_Any && result->GetType() != type) result = nullptr;
    // Stored on failure too, which is what ends a chain of Next queries. The early returns above
    // do not reach this.
    if (params) params->mpHeldObj = result;
    return result;
}

GOGameObj* GOGameObjMgrBC::Search(GetObjParams& p, GOGameObj* previous, GameObjectTypes_e type, bool includeDying,
                                  PKPackage* packageList) const {
    uint32_t q = p.muiFlags;
    uint32_t lists = q & kGetObj_TypeMask;
    if (lists == 0) lists = kGetObj_TypeMask;
    bool nearest = (q & kGetObj_Nearest) != 0;
    bool farthest = (q & kGetObj_Farthest) != 0;
    if (nearest && farthest) return nullptr;
    // Distances are compared squared. With radius 5 the limit is 25, and an object exactly 5 away
    // counts as outside.
    float r2 = p.mfRadius * p.mfRadius;
    GOGameObj* best = nullptr;
    // The farthest search starts below zero so that an object exactly at the point can still be
    // chosen.
    float bestD = nearest ? FLT_MAX : -1.0f;
    // A query with no type, list or field filter tests only the dying flag per object.
    const bool plain = type == kGOType_Any && lists == kGetObj_TypeMask && !(q & kFieldFilters);

    uint32_t t;
    GOGameObj* cand;
    if (packageList) {
        t = kGOTypeCount;
        cand = previous ? previous->mpNext : packageList->GetFirstGameObj();
    } else if (previous) {
        t = previous->GetTypeIndex();
        // The walk resumes through the link of previous, which must therefore still be in its
        // list.
        cand = previous->mpNext;
    } else {
        t = 0;
        cand = (lists & 1u) ? maTypeLists[0].pHead : nullptr;
    }
    for (;;) {
        if (!cand) {
            if (packageList) break;
            // With lists 0x9, the walk goes from type 0 straight to type 3.
            do {
                ++t;
            } while (t < kGOTypeCount && !(lists & (1u << t)));
            if (t >= kGOTypeCount) break;
            cand = maTypeLists[t].pHead;
            continue;
        }
        GOGameObj* o = cand;
        // Advance before testing, so that each continue below moves on.
        cand = cand->mpNext;
        const bool passes = plain ? includeDying || !(o->GetFlags() & kGOFlag_Dying)
                                  : PassesFilters(o, p, type, lists, includeDying);
        if (!passes) continue;
        if (!(q & kDistanceFlags)) return o;
        float d = (o->GetWorldPosition() - p.mvPoint).LengthSq();
        // The inside test wins when both radius flags are set.
        if (q & kGetObj_InsideRadius) {
            if (!(d < r2)) continue;
        } else if (q & kGetObj_OutsideRadius) {
            if (d < r2) continue;
        }
        if (!nearest && !farthest) return o;
        // On equal distances, nearest keeps the earlier object and farthest takes the later one.
        if (nearest ? !(d < bestD) : d < bestD) continue;
        best = o;
        bestD = d;
    }
    return best;
}
