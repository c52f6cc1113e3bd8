// The level object through which bosses command groups of tentacles: four copies of each
// template (low, high and loop tentacles, header spikes), floor attacks raising up to four
// tentacles round a point, loop tentacles risen and sent out together or one by one, and in
// HeaderActive a header spike every 6 s at one of four spots round the arena centre, the
// standing ones turned to follow the hero (a tick every 0.1 s). Without a fourth template there
// are no header spikes and kAction_MultiTentacleStartHeaders is refused. Lines on channel
// tentacle: "floor attack <count> index <i> low|high", "header spawn <spike> spot <s>",
// "header tick <n>" (once a second).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// The floor attack and header records (28 bytes): two points and a count or index.
struct MultiTentacleAttackData {
    static constexpr uint32_t kSize = 28;
    BXVector3 vFirst;
    BXVector3 vSecond;
    uint32_t uiCount = 0;
    // False for a shorter payload or a point that is not finite.
    static bool Read(const void* data, uint32_t size, MultiTentacleAttackData& out);
};

// Four sets of in, loop and out animations and the number of sets (52 bytes).
struct MultiTentacleAnimSetData {
    static constexpr uint32_t kSize = 52;
    static constexpr uint32_t kMaxSets = 4;
    uint32_t aahSets[kMaxSets][3] = {};
    uint32_t uiCount = 0;
};

class MultiTentacleManager : public BaseLogic {
public:
    static constexpr uint32_t kState_Idle = 0, kState_HeaderActive = 1;
    // aTentacleCRCs, aSpotCRCs, uiCentralObjCRC.
    static constexpr uint32_t kOffTentacles = 12, kOffSpots = 16, kOffCentre = 20;
    static constexpr uint32_t kCopies = 4;
    static constexpr float kHeaderInterval = 6.0f, kTickInterval = 0.1f;
    static constexpr float kHeaderDepth = 10.6f;
    static constexpr uint32_t kFloorMask = 0x2400001u;

    explicit MultiTentacleManager(void* paramData);
    ~MultiTentacleManager() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void DoFloorAttack(BXVector3 centre, BXVector3 target);
    void StartHeader();
    void SpawnHeader(BXVector3 pos, BXVector3 dir);
    // The floor below (pos.x, pos.y + 1, pos.z) within 30; 1 above pos when nothing is hit.
    static BXVector3 GetFloorCentralPos(BXVector3 pos, bool averageWithCaller);

    static GameObjHandle smhMyID;

    uint32_t TentacleIndex() const { return muiIndex; }
    uint32_t LoopCount() const { return muiLoopCount; }
    GameObjHandle Spot(uint32_t i) const { return i < kCopies ? mahSpots[i] : kInvalidGameObjHandle; }
    GameObjHandle Header(uint32_t i) const { return i < kCopies ? mahHeader[i] : kInvalidGameObjHandle; }

private:
    void EnterHeaderActive(uint32_t previous);
    void UpdateHeaderActive(float dt);
    void HeaderTick();
    void HeaderDone(GameObjHandle sender);
    void Raise(GameObjHandle h, const BXVector3& front, const BXVector3& pos, bool at);
    uint32_t SpotCount() const;

    trigger::Block mBlock;
    GameObjHandle mahLoop[kCopies];
    GameObjHandle mahLow[kCopies];
    GameObjHandle mahHigh[kCopies];
    GameObjHandle mahHeader[kCopies];
    uint32_t muiCount = 4;
    uint32_t muiLoopCount = 0;
    uint32_t muiIndex = 0;
    GameObjHandle mahSpots[kCopies];
    float mfHeaderTimer = 0.0f;
    float mfTickTimer = 0.0f;
    uint32_t muiTicksSinceLine = 0;
    float mfLineTimer = 0.0f;
    GameObjHandle mhHeaderTemplate = kInvalidGameObjHandle;  // copies go by its name in the log
};
