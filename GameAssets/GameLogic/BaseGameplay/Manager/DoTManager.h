// The damage-over-time manager: each entry posts the same HitData to its target at a fixed
// interval for a duration (the first tick at once), while the target lives, takes hits (group
// bit 0x20) and is active. Damage zones, damage surfaces, grabbing enemies and traps add entries
// with kMsg_ApplyDoT and remove them by owner (kMsg_RemoveOwnerDoT) or by target and owner
// (kMsg_RemoveTargetDoT); a removal examines the entry moved into the freed place too, so every
// matching entry goes. The "dot" channel writes each tick. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// The request (92 bytes).
struct DoTDataIn {
    static constexpr size_t kWireSize = 92;
    static constexpr uint32_t kFlag_RecomputeOrigin = 8;
    HitData hit;                   // posted at every tick; its damage is per tick
    float fTickInterval = 0.0f;    // seconds between ticks
    float fRemaining = 0.0f;       // seconds; the entry ends at 0 or below
    GameObjHandle hTarget = kInvalidGameObjHandle;
    GameObjHandle hOwner = kInvalidGameObjHandle;  // its forward axis orients the offset
    float afOffset[3] = {0.0f, 0.0f, 0.0f};        // hit origin relative to the target (flag 8)
    uint32_t uiFlags = 0;
};
static_assert(sizeof(DoTDataIn) == DoTDataIn::kWireSize, "DoTDataIn is 92 bytes");
static_assert(offsetof(DoTDataIn, fTickInterval) == 60 && offsetof(DoTDataIn, fRemaining) == 64);
static_assert(offsetof(DoTDataIn, hTarget) == 68 && offsetof(DoTDataIn, hOwner) == 72);
static_assert(offsetof(DoTDataIn, afOffset) == 76 && offsetof(DoTDataIn, uiFlags) == 88);

class DoTManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxEntries = 16;
    static constexpr uint32_t kManagerGroup = 0x4000;
    enum State_e : uint32_t { kState_Active = 0, kStateCount };

    struct DoTData : DoTDataIn {
        float fTickTimer = 0.0f;
    };

    explicit DoTManager(void* paramData);
    ~DoTManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static GameObjHandle GetHandle() { return smhMyHandle; }
    // The hit origin of a flag-8 tick: the target's position plus the offset turned about the
    // unit Y axis by the angle between the offset and the owner's negated forward axis.
    static BUVector3 RotatedOrigin(const BUVector3& targetPos, const BUVector3& offset, const BUVector3& ownerForward);

    // False when the request is refused (full, no target, an interval or time that is not a
    // number, an interval not above 0).
    bool Add(const DoTDataIn& request);
    void RemoveOwner(GameObjHandle owner);
    void RemoveTarget(GameObjHandle target, GameObjHandle owner);
    void Clear() { muiCount = 0; }
    uint32_t Count() const { return muiCount; }
    const DoTData& Entry(uint32_t i) const { return maEntries[i % kMaxEntries]; }
    void UpdateActive(float dt);

private:
    void RemoveAt(uint32_t i);

    static GameObjHandle smhMyHandle;
    DoTData maEntries[kMaxEntries];
    uint32_t muiCount = 0;
};
