// The attack side of a hit: HitHelper<N> turns the contacts of an attack primitive into posted
// kMsg_HitData records, each object at most once per attack (a ring of the last N objects hit).
// An area definition turns a contact into a request to the area damage manager instead
// (TriggerAutomatedHit). The fields are in the common base so that a helper can name the helper
// of its wielder (another N) as its parent; the attacker of a hit is the owner of the topmost
// helper of that chain. Main thread, inside the owner's message handling.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"

struct PhysicPrimCollision_MsgData;

// The context a filter sees: the contact normal, the hit object, the owner, the two words of
// the collision message (-1, -1 for area hits) and the contact point.
struct HitHelper_CallBackData {
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
    GameObjHandle hHitObject = kInvalidGameObjHandle;
    GameObjHandle hOwner = kInvalidGameObjHandle;
    uint32_t auiCollisionWords[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};
};

// A filter may change the hit or veto it (false).
using HitFilterFn = bool (*)(HitHelper_CallBackData*, HitData&);
// The owner's block and damage filters.
using HitBlockFilterFn = bool (*)(HitData&, const GameObjHandle&);

// Filters travel in requests as 32-bit ids (a request record keeps its 32-bit layout): id 0 is
// none; ids are handed out on first use from a table of 31. Main thread.
namespace hitfilters {
uint32_t IdOf(HitFilterFn fn);        // 0 for null or a full table
HitFilterFn FromId(uint32_t id);      // null for 0 and unknown ids
}  // namespace hitfilters

class HitHelperBase {
public:
    static constexpr uint32_t kFilterCount = 4;
    static constexpr uint32_t kNoBone = 255;
    static constexpr uint32_t kOption_ForwardDirection = 1;  // direct hit along the owner's forward axis
    static constexpr uint32_t kOption_AreaFxAtPosition = 2;  // the area FX is not attached
    static constexpr uint32_t kHittableGroup = 0x20;
    static constexpr uint32_t kAoeManagerCRC = 0x10EE7642u;
    static constexpr uint32_t kAoeCollisionMask = 0x41;
    static constexpr uint32_t kMaxParentDepth = 16;

    // The mask rule of the setters: 1 gives no bit, 0 every bit, any other v gives 1 << v (none
    // for v of 32 or more).
    static uint32_t MaskOf(uint32_t value);
    // The definition's damage (signed) times the multiplier, truncated; a negative or NaN
    // product gives 0, a huge one the largest damage.
    static int32_t ScaledDamage(uint32_t damage, float multiplier);

    void SetBlockHitData(const HitDefinition& def, HitBlockFilterFn filter);
    void SetDefaultBlockHitData(const HitDefinition& def, HitBlockFilterFn filter);
    void SetIgnoreHitData(const HitDefinition& def);
    // The area request of the current area definition, posted to the area damage manager; the
    // definition is cleared. Nothing without a current definition.
    void TriggerAutomatedHit();
    // The owner of the topmost helper of the parent chain (the own owner without a parent).
    GameObjHandle RootOwner() const;

    GameObjHandle mhOwner = kInvalidGameObjHandle;
    GameObjHandle mhDefaultHitFX = kInvalidGameObjHandle;  // spare: Reset sets it to -1
    GameObjHandle mhAreaFX = kInvalidGameObjHandle;
    GameObjHandle mhAreaCentreObj = kInvalidGameObjHandle;  // -1: the owner
    uint32_t muiAreaCentreBone = kNoBone;
    uint32_t muiRingIndex = 0;
    HitFilterFn mapfnFilters[kFilterCount] = {nullptr, nullptr, nullptr, nullptr};
    const HitDefinition* mpCurrentDef = nullptr;  // null: the attack is not active
    uint32_t muiOptions = 0;
    uint32_t muiExtraFlags = 0;
    float mfDamageMultiplier = 1.0f;
    uint32_t muiIgnoreTypeMask = 0;
    uint16_t musIgnoreSubtypeMask = 0;
    HitBlockFilterFn mpfnBlockFilter = nullptr;
    uint32_t muiBlockTypeMask = 0;
    uint16_t musBlockSubtypeMask = 0;
    HitBlockFilterFn mpfnDefaultBlockFilter = nullptr;
    uint32_t muiDefaultBlockTypeMask = 0;
    uint16_t musDefaultBlockSubtypeMask = 0;
    HitBlockFilterFn mpfnDamageFilter = nullptr;  // read by the owner, never by the helper
    HitHelperBase* mpParent = nullptr;

protected:
    HitHelperBase() = default;
    void ResetFields();
    static bool ListHas(const GameObjHandle* list, uint32_t n, GameObjHandle h);
    void ListAdd(GameObjHandle* list, uint32_t n, GameObjHandle h);
    void CollisionHit(GameObjHandle* list, uint32_t n, const PhysicPrimCollision_MsgData* msg);
};

template <uint32_t N>
class HitHelper : public HitHelperBase {
public:
    static_assert(N > 0, "a helper lists at least one object");
    static constexpr uint32_t kListLength = N;

    HitHelper() { ClearList(); }
    void Reset() {
        ResetFields();
        ClearList();
    }
    void ClearList() {
        for (GameObjHandle& h : mahHitList) h = kInvalidGameObjHandle;
        muiRingIndex = 0;
    }
    // An object already hit by this attack (the list searched up to its first empty entry).
    bool WasHit(GameObjHandle h) const { return ListHas(mahHitList, N, h); }
    // Enters an object at the ring index (the index then advances modulo N).
    void AddHit(GameObjHandle h) { ListAdd(mahHitList, N, h); }
    void OnCollisionHit(const PhysicPrimCollision_MsgData* msg) { CollisionHit(mahHitList, N, msg); }

    GameObjHandle mahHitList[N];
};
