// The delayed-hit manager: up to 10 pending hits kept sorted by due time (a stable insertion
// sort). A request's due field is a delay from its receipt; stored, it is a time on the
// manager's clock (0 when it enters Active). When a hit falls due the requester is told first
// (kMsg_DelayedHitDue {target, origin}, sent at once); the hit is posted to the target only
// while the requester keeps group bit 0x20. Requests beyond 10 are dropped. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DelayedHitManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxEntries = 10;
    enum State_e : uint32_t { kState_Active = 0, kStateCount };

    // The message to the requester when its hit falls due (16 bytes).
    struct DueData {
        GameObjHandle hTarget;
        float afOrigin[3];
    };
    static_assert(sizeof(DueData) == 16, "kMsg_DelayedHitDue is 16 bytes");

    explicit DelayedHitManager(void* paramData);
    ~DelayedHitManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static GameObjHandle GetHandle() { return smhMyHandle; }
    static uint32_t PendingCount() { return smuiPendingCount; }
    static float Clock() { return smfClock; }
    // Stores a request (due = delay from now); false when 10 are pending.
    bool Add(const ObjectToHitData& request);
    const ObjectToHitData& Entry(uint32_t i) const { return maEntries[i % kMaxEntries]; }

private:
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void Sort();

    static GameObjHandle smhMyHandle;
    static uint32_t smuiPendingCount;
    static float smfClock;
    ObjectToHitData maEntries[kMaxEntries];
};
