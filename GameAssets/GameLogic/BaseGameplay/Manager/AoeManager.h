// The area damage manager: the one logic object that delivers area hits. A request
// (AoeDataIn, posted with kMsg_AoeRequest) without duration is one sphere cast at once; one with
// a duration is a ring whose radius grows from the start radius to the full radius over the
// duration, cast once per 0.1 s step (one slot per step, five ring slots), each object hit at
// most once per request. Each touched object that passes the group filters, the walls, the
// attacker's pre-hit query and the filters gets a HitData whose damage falls off from the
// centre. The "aoe" channel writes each cast, hit, finished ring and dropped request. Main
// thread; requests arrive posted, cast results (engine message 108) during the cast.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// The request (144 bytes). Its first 56 bytes are the sphere cast's own request; the filters
// travel as 32-bit filter ids (hitfilters).
struct AoeDataIn {
    static constexpr size_t kWireSize = 144;
    static constexpr uint32_t kOption_AskAttacker = 1;
    static constexpr uint32_t kOption_Walls = 2;
    static constexpr uint32_t kOption_HitAttacker = 4;
    static constexpr uint32_t kOption_FromAttacker = 8;
    static constexpr uint32_t kOption_AreaFlag = 0x800000;

    AoeDataIn();

    PSSphereCastIn cast;          // requester word = the attacker; collision mask 64
    float fDuration = 0.0f;       // 1e-6 or less: a single cast
    uint32_t uiOptions = 0;
    uint32_t uiType = 2;
    uint32_t uiSubtype = 1;
    uint32_t uiSubtypeParam = 0;
    float fForce = 1.0f;
    uint32_t auiReserved[3] = {0, 0xFFFFFFFFu, 0};
    uint32_t uiMinDamage = 0;     // at the edge (all of it without falloff)
    uint32_t uiMaxDamage = 0;     // at the centre; 0 no falloff
    uint32_t uiTagValue = 0;
    uint32_t uiHitFlags = 0;
    GameObjHandle hHitAttacker = kInvalidGameObjHandle;  // -1: the request's attacker
    GameObjHandle hHitSource = kInvalidGameObjHandle;
    uint32_t uiIgnoredGroupId = 0;
    uint32_t uiRequiredGroupMask = 0;
    float fStartRadius = 0.0f;
    uint32_t auiFilters[HitHelperBase::kFilterCount] = {0, 0, 0, 0};

    // The request from `size` bytes; false (nothing read) when they are fewer than the record.
    static bool FromBytes(const void* data, size_t size, AoeDataIn* out);
};
static_assert(sizeof(PSSphereCastIn) == 56, "the cast request is 56 bytes");
static_assert(sizeof(AoeDataIn) == AoeDataIn::kWireSize, "AoeDataIn is 144 bytes");
static_assert(offsetof(AoeDataIn, fDuration) == 56 && offsetof(AoeDataIn, uiOptions) == 60);
static_assert(offsetof(AoeDataIn, uiType) == 64 && offsetof(AoeDataIn, fForce) == 76);
static_assert(offsetof(AoeDataIn, auiReserved) == 80 && offsetof(AoeDataIn, uiMinDamage) == 92);
static_assert(offsetof(AoeDataIn, uiMaxDamage) == 96 && offsetof(AoeDataIn, uiTagValue) == 100);
static_assert(offsetof(AoeDataIn, uiHitFlags) == 104 && offsetof(AoeDataIn, hHitAttacker) == 108);
static_assert(offsetof(AoeDataIn, hHitSource) == 112 && offsetof(AoeDataIn, uiIgnoredGroupId) == 116);
static_assert(offsetof(AoeDataIn, uiRequiredGroupMask) == 120 && offsetof(AoeDataIn, fStartRadius) == 124);
static_assert(offsetof(AoeDataIn, auiFilters) == 128);

// The pre-hit query sent to the attacker (option bit 0): a nonzero cancel byte vetoes the hit.
// The 28 bytes of its record hold a 32-bit word for the HitData's address; on this host the
// record carries the pointer in a field of its own after them.
struct AoePreHitQueryData {
    GameObjHandle hObject = kInvalidGameObjHandle;
    uint32_t uiUserWord = 0;
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    uint8_t ucCancel = 0;
    uint8_t aucPad[3] = {0, 0, 0};
    HitData* pHit = nullptr;
};

class AoeManager : public BaseLogic {
public:
    static constexpr uint32_t kRingSlots = 5;
    static constexpr uint32_t kImmediateUser = 5;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr float kStepInterval = 0.1f;
    static constexpr uint32_t kManagerGroup = 0x4000;
    static constexpr uint32_t kKillQueryId = 43;
    enum State_e : uint32_t { kState_Active = 0, kStateCount };

    // One area hit in progress.
    struct AoeData {
        GameObjHandle hAttacker = kInvalidGameObjHandle;
        uint32_t uiUserWord = 0;
        PSSphereCastIn cast;
        float fMaxRadius = 0.0f;
        float fDuration = 0.0f;
        uint32_t uiIgnoredGroupId = 0;
        uint32_t uiRequiredGroupMask = 0;
        float fStartRadius = 0.0f;
        HitFilterFn apfnFilters[HitHelperBase::kFilterCount] = {nullptr, nullptr, nullptr, nullptr};
        float fElapsed = 0.0f;
        // The hit words of the request (type to hit source).
        uint32_t uiType = 2, uiSubtype = 1, uiSubtypeParam = 0;
        float fForce = 1.0f;
        uint32_t auiReserved[3] = {0, 0xFFFFFFFFu, 0};
        uint32_t uiMinDamage = 0, uiMaxDamage = 0, uiTagValue = 0, uiHitFlags = 0;
        GameObjHandle hHitAttacker = kInvalidGameObjHandle, hHitSource = kInvalidGameObjHandle;
        uint32_t uiOptions = 0;
        bool bDone = true;  // the slot is free
        HitHelper<32> helper;
    };

    explicit AoeManager(void* paramData);
    ~AoeManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Posts the request to the manager; an attacker of 0 or -1 becomes the calling logic's own
    // object. Any logic object.
    static void ExecuteAoe(AoeDataIn& request);
    static GameObjHandle GetHandle() { return mhMyHandle; }

    // Falloff: min + ceil((1 - min(d, r) / R) x (max - min)), in signed arithmetic so that a
    // maximum below the minimum stays between the two.
    static int32_t Falloff(uint32_t minDamage, uint32_t maxDamage, float d, float castRadius, float maxRadius);

    void AddAoe(const AoeDataIn& request);
    void Reset();
    // Views for tests.
    const AoeData& Ring(uint32_t i) const { return maRing[i % kRingSlots]; }
    const AoeData& Immediate() const { return mImmediate; }
    uint32_t BusyCount() const { return muiBusy; }

private:
    static AoeManager* Self(BaseObject* o) { return static_cast<AoeManager*>(o); }
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ProcessAoe(uint32_t slot);
    void Cast(AoeData& slot, uint32_t slotIndex, float radius);
    void HandleSphereCastHit(const SphereCastHit_MsgData& hit);
    bool IsBlockedByWalls(const BUVector3& from, const BUVector3& to, GameObjHandle attacker, GameObjHandle object) const;
    void BuildSlot(const AoeDataIn& request, AoeData* slot) const;
    uint32_t FirstFreeFrom(uint32_t start) const;
    void Drop(const char* why) const;

    static GameObjHandle mhMyHandle;
    AoeData maRing[kRingSlots];
    AoeData mImmediate;
    float mfStepTimer = 0.0f;
    float mfStepInterval = kStepInterval;
    uint32_t muiBusy = 0;
    uint32_t muiProcessIndex = 0;
    uint32_t muiNextFree = 0;
};
