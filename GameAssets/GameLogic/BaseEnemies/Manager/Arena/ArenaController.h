// An arena controller runs a fight in waves: each wave activates its spawners (one per frame,
// through a queue the arena dispatches to itself), counts the enemies that appear and fall from
// the spawners' notices, and ends by kills, by its time limit or when nobody is alive; between
// waves it waits the wave's delay; when no wave is left and nobody is alive it sends its end
// actions. States: Pending (0), Active (1), Done (2). At level start the arena holds no state
// until it is started (or re-armed into Pending, which queues the next wave's spawners early).
//
// Log channel "spawn": "F<frame> arena <name> wave <n> start|complete" and
// "F<frame> arena <name> done".
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseEnemies/Spawner/Spawner.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// The queue of spawner activations: a ring of 16 dispatched one entry at a time, and behind it
// a backlog, so that a wave or a replenish larger than the ring keeps its activations pending
// instead of losing them; each dispatch moves the backlog's front into the ring.
class SpawnerActivationQueue {
public:
    static constexpr uint32_t kRingSize = 16;
    static constexpr uint32_t kBacklogSize = 512;
    struct Entry {
        GameObjHandle hSpawner = kInvalidGameObjHandle;
        ActivateSpawnerData data;
    };
    // False only when ring and backlog are both full (the activation is lost).
    bool Add(GameObjHandle spawner, const ActivateSpawnerData& data);
    // The front entry; false when empty.
    bool Pop(Entry* out);
    bool Empty() const { return mbEmpty; }
    uint32_t Count() const;
    void Clear();
    uint32_t muiLastDispatchFrame = 0xFFFFFFFFu;

private:
    Entry maRing[kRingSize];
    uint32_t muiRead = 0, muiWrite = 0;
    bool mbFull = false, mbEmpty = true;
    Entry maBacklog[kBacklogSize];
    uint32_t muiBacklogHead = 0, muiBacklogCount = 0;
};

class ArenaController : public BaseLogic {
public:
    enum States : uint32_t { kState_Pending = 0, kState_Active = 1, kState_Done = 2, kStateCount = 3 };
    // The parameter block.
    static constexpr uint32_t kOffWaves = 0x0C, kOffTargetCRC = 0x10, kOffReplenish = 0x1C, kOffEndActions = 0x20,
                              kOffStartActions = 0x24;
    // A wave record (one element of the waves list).
    static constexpr uint32_t kWaveTimeLimit = 0x0C, kWaveKills = 0x10, kWaveDelay = 0x14, kWaveAttackZone = 0x18,
                              kWavePatrolZone = 0x1C, kWaveSpawners = 0x20, kWaveStartActions = 0x24,
                              kWaveEndActions = 0x28, kWaveRecordBytes = 0x2C;
    // A spawner element: its name CRC after the element header.
    static constexpr uint32_t kSpawnerCRCAt = 0x0C, kSpawnerElementBytes = 16;
    static constexpr uint32_t kMaxWaves = 16, kMaxSpawnersPerWave = 32;
    static constexpr uint8_t kWave_Replenish = 1, kWave_Started = 2, kWave_PreSpawned = 4;
    static constexpr uint32_t kGroupMask = 0x86000;
    static constexpr float kNoDelay = 3.0e37f;

    struct Wave {
        uint32_t uiRecord = 0;  // the record's offset in the block
        float fTimeLimit = 0.0f;
        int32_t iKillsToComplete = 0;
        float fDelay = 0.0f;
        uint32_t uiAttackZoneCRC = 0xFFFFFFFFu, uiPatrolZoneCRC = 0xFFFFFFFFu;
        GameObjHandle ahSpawners[kMaxSpawnersPerWave];
        uint32_t uiSpawnerCount = 0;
        float fTimer = 0.0f;
        uint8_t ucFlags = 0;
    };

    explicit ArenaController(void* paramData);
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Reads the waves and finds their spawners.
    void AllocateMemory();
    void Reset();
    int32_t FindNextWave() const;
    void StartNewWave();
    void PreSpawn();
    // One frame of the waves: true once the last wave is over and nobody is alive.
    bool UpdateWaves(float dt, int32_t& kills, int32_t alive);
    void Finish();

    GameObjHandle mhArenaObject = kInvalidGameObjHandle;
    Wave maWaves[kMaxWaves];
    uint32_t muiWaveCount = 0;
    uint32_t muiStartedCount = 0;
    SpawnerActivationQueue mQueue;
    float mfWaveDelayTimer = 0.0f;
    bool mbWaveFinished = false;
    int32_t miKillCount = 0;
    int32_t miAliveCount = 0;
    bool mbArenaEnabled = true;
    bool mbNextWavePreSpawned = false;

private:
    void QueueWave(const Wave& wave);
    void Dispatch();
    void SendWaveActions(const Wave& wave, uint32_t field) const;
    void EnterPending(uint32_t);
    void UpdatePending(float dt);
    void EnterActive(uint32_t);
    void UpdateActive(float dt);
    ActivateSpawnerData Activation(const Wave& wave) const;

    void* mpParams = nullptr;
    uint32_t muiTargetCRC = 0xFFFFFFFFu;
    char mszName[48] = {};
};
