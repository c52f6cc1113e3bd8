// GOAutoDeactivationMgr: the entry array, the distance tests with their hysteresis and the
// array's growth and shrinking.
#include "Engine/GameObj/GOAutoDeactivationMgr.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOCameraBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

namespace {

// The two words offered to a logic before its object joins the sphere-on-wall cache.
constexpr uint32_t kSphereOnWallWord0 = 0x00010001u;
constexpr uint32_t kSphereOnWallWord1 = 0xFFFFFFFFu;

// The invalid and held handles give null without a lookup; the self handle goes through GetObj and
// every other one through GetObjEx. Update treats a null result as having no reference.
GOGameObj* ResolveReference(GameObjHandle h) {
    if (h == kInvalidGameObjHandle || h == kGameObjHandle_Held) return nullptr;
    if (h == kGameObjHandle_Self) return GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
    return GOGameObjMgrBC::GetObjEx(h, nullptr, nullptr, kGOType_Any);
}

}  // namespace

GOAutoDeactivationMgr::GOAutoDeactivationMgr()
    : mhReference(kInvalidGameObjHandle),
      mvReferencePos(0.0f, 0.0f, 0.0f),
      muiCapacity(kMinCapacity),
      muiCount(0),
      muiGrowthStep(kGrowthStep),
      muiMinCapacity(kMinCapacity),
      mbMayShrink(true),
      mbOwnsArray(true),
      mpEntries(new (std::nothrow) Entry[kMinCapacity]),
      mbArmed(true) {
    // Count and capacity are then both 0, so the first add finds the array full and asks
    // Reallocate for 0 + 32 entries; the manager can still recover.
    if (!mpEntries) {
        VK_LOG("autodeact", "no memory for %u entries", kMinCapacity);
        muiCapacity = 0;
    }
}

GOAutoDeactivationMgr::~GOAutoDeactivationMgr() {
    if (mbOwnsArray) delete[] mpEntries;
    mpEntries = nullptr;
}

void GOAutoDeactivationMgr::SetReferenceGameObject(GOGameObj* obj) {
    if (!obj) {
        RemoveReferenceGameObject();
        return;
    }
    mhReference = obj->GetHandle();
    mvReferencePos = obj->GetWorldPosition();
    VK_LOG("autodeact", "reference is object %08X at (%.2f, %.2f, %.2f)", mhReference, double(mvReferencePos.x),
           double(mvReferencePos.y), double(mvReferencePos.z));
}

void GOAutoDeactivationMgr::RemoveReferenceGameObject() { mhReference = kInvalidGameObjHandle; }

// Linear search that also visits removed entries. These hold null, so a null argument would match
// the first of them, which is why Contains rules out null before calling.
int32_t GOAutoDeactivationMgr::Find(const GOGameObj* obj) const {
    for (uint32_t i = 0; i < muiCount; ++i)
        if (mpEntries[i].pObject == obj) return int32_t(i);
    return -1;
}

bool GOAutoDeactivationMgr::Contains(const GOGameObj* obj) const { return obj && Find(obj) >= 0; }

// The old array is freed only once the new one holds the kept entries, so a failed allocation
// changes nothing. keep must not exceed the current count or the new capacity; at 0 the copy is
// skipped, as mpEntries may be null.
bool GOAutoDeactivationMgr::Reallocate(uint32_t capacity, uint32_t keep) {
    Entry* entries = new (std::nothrow) Entry[capacity];
    if (!entries) return false;
    if (keep) std::memcpy(entries, mpEntries, keep * sizeof(Entry));
    if (mbOwnsArray) delete[] mpEntries;
    mpEntries = entries;
    mbOwnsArray = true;
    muiCapacity = capacity;
    return true;
}

bool GOAutoDeactivationMgr::AddDeactivableGameObject(GOGameObj* obj) {
    if (!obj) return false;
    // An object removed since the last pass is not found, because its entry now holds null. It
    // gets a new entry at the end, and the next pass drops the old one.
    const int32_t i = Find(obj);
    if (i >= 0) {
        mpEntries[i].fRemaining = 0.0f;
        return true;
    }
    if (muiCount == muiCapacity && (muiGrowthStep == 0 || !Reallocate(muiCapacity + muiGrowthStep, muiCount))) {
        VK_LOG("autodeact", "no room for another object (%u entries)", muiCount);
        return false;
    }
    mpEntries[muiCount++] = Entry{obj, 0.0f};
    return true;
}

void GOAutoDeactivationMgr::ResetDeactivableGameObject(GOGameObj* obj) {
    const int32_t i = Find(obj);
    if (i >= 0) mpEntries[i].fRemaining = 0.0f;
}

void GOAutoDeactivationMgr::RemoveDeactivableGameObject(GOGameObj* obj) {
    const int32_t i = Find(obj);
    if (i >= 0) mpEntries[i].pObject = nullptr;
}

// Switches one object with a dead band, so small movements at the border do not toggle it. With a
// deactivation distance of 40, an in-range object goes off above 45 and comes back at 40 or less;
// at 43 it keeps its state. The scale applies to the measured distance, not to the limits.
void GOAutoDeactivationMgr::TestEntry(GOGameObj* obj, const BUVector3& refPos, float scale) {
    const float d = (obj->GetWorldPosition() - refPos).Length() * scale;
    const bool inRange = (obj->GetFlags() & kGOFlag_InRange) != 0;
    const float distance = obj->GetDeactivationDistance();
    GLLogicInstance* logic = obj->GetLogicInstance();
    if (inRange && distance + kHysteresis < d) {
        obj->SetActiveFlags(true, false);
        VK_LOG("autodeact", "object %08X off at %.2f (distance %.2f): message %u", obj->GetCachedHandle(), double(d),
               double(distance), unsigned(kMsg_AutoDeactivationChanged));
        uint32_t payload = 0;
        if (logic) logic->SendMessage(kMsg_AutoDeactivationChanged, &payload);
        if (obj->GetFlags() & kGOFlag_SphereOnWall) gpSphereOnWallObjs->Unregister(obj);
    } else if (!inRange && d <= distance) {
        obj->SetActiveFlags(true, true);
        VK_LOG("autodeact", "object %08X on at %.2f (distance %.2f): message %u", obj->GetCachedHandle(), double(d),
               double(distance), unsigned(kMsg_AutoDeactivationChanged));
        uint32_t payload = 1;
        if (logic) logic->SendMessage(kMsg_AutoDeactivationChanged, &payload);
        if (obj->GetFlags() & kGOFlag_SphereOnWall) {
            // The words are passed by pointer, so the logic can replace them before Register reads
            // them. Without a logic the defaults are registered.
            uint32_t words[2] = {kSphereOnWallWord0, kSphereOnWallWord1};
            if (logic) logic->SendMessage(kMsg_SphereOnWallParams, words);
            VK_LOG("autodeact", "object %08X joins the sphere-on-wall cache (%08X, %08X): message %u",
                   obj->GetCachedHandle(), words[0], words[1], unsigned(kMsg_SphereOnWallParams));
            gpSphereOnWallObjs->Register(obj, words[0], words[1]);
        }
    }
    // The far flag is decided apart from the range bit, with the same margin: for a physics
    // distance of 20 it is set above 25, cleared at 20 or less and left alone in between.
    if (PSRigidBodyGO* body = obj->GetPhysic()) {
        const float physic = obj->GetPhysicDistance();
        if (physic + kHysteresis < d) body->AddEntityFlags(PSRigidBodyGO::kEntityFlag_Far);
        else if (d <= physic) body->RemoveEntityFlags(PSRigidBodyGO::kEntityFlag_Far);
    }
}

uint32_t GOAutoDeactivationMgr::Compact() {
    uint32_t kept = 0;
    // kept never passes i, so writing forward in the same array cannot overwrite an unread entry.
    for (uint32_t i = 0; i < muiCount; ++i)
        if (mpEntries[i].pObject) mpEntries[kept++] = mpEntries[i];
    return kept;
}

void GOAutoDeactivationMgr::Resize(uint32_t kept) {
    muiCount = kept;
    if (muiGrowthStep == 0) return;
    const uint32_t need = kept > muiMinCapacity ? kept : muiMinCapacity;
    // Rounds up to whole growth steps above the minimum: 540 kept entries give (40 + 31) / 32 = 2
    // steps and a target of 500 + 64 = 564, while 500 or fewer give 500.
    const uint32_t steps = (need - muiMinCapacity + muiGrowthStep - 1) / muiGrowthStep;
    const uint32_t target = muiMinCapacity + muiGrowthStep * steps;
    if (muiCapacity < target || (muiCapacity > target && mbMayShrink)) {
        if (!Reallocate(target, kept)) VK_LOG("autodeact", "no memory to resize to %u entries", target);
    }
}

void GOAutoDeactivationMgr::Update(float dt) {
    (void)dt;
    if (!mbArmed) {
        mbArmed = true;
        return;
    }
    GOGameObj* reference = ResolveReference(mhReference);
    if (!reference) {
        // Nothing is switched, but removed entries still go.
        Resize(Compact());
        return;
    }
    const BUVector3 refPos = reference->GetWorldPosition();
    const float moved = (refPos - mvReferencePos).Length();
    mvReferencePos = refPos;
    float scale = 1.0f;
    // A narrower view makes objects count as nearer. A field of view of pi/2 gives scale 1; pi/3
    // gives about 0.58, so an object 60 away is tested as about 35.
    if (reference->GetType() == kGOType_Camera)
        scale = std::tan(static_cast<GOCameraBC*>(reference)->GetFieldOfView() * 0.5f);

    uint32_t kept = 0;
    const uint32_t count = muiCount;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e = mpEntries[i];
        e.fRemaining -= moved;
        if (e.fRemaining > 0.0f) {
            mpEntries[kept++] = e;
            continue;
        }
        if (!e.pObject) continue;
        // Objects without the active flag keep their entry but are not tested, so their range bit
        // and far flag stay untouched by this pass.
        if (e.pObject->GetFlags() & kGOFlag_Active) TestEntry(e.pObject, refPos, scale);
        mpEntries[kept++] = e;
    }
    Resize(kept);
}
