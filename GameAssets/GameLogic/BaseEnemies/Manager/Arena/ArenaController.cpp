// The arena controller.
#include "GameAssets/GameLogic/BaseEnemies/Manager/Arena/ArenaController.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Stores into the ring while it has room, otherwise into the backlog. From empty, 20 calls put 16
// entries in the ring and 4 in the backlog.
bool SpawnerActivationQueue::Add(GameObjHandle spawner, const ActivateSpawnerData& data) {
    const Entry entry{spawner, data};
    // Behind a backlog the new entry waits its turn there, so the order stays the order of Add.
    if (!mbFull && muiBacklogCount == 0) {
        maRing[muiWrite] = entry;
        muiWrite = (muiWrite + 1) % kRingSize;
        mbEmpty = false;
        // Equal indices can mean a full or an empty ring, so the two flags tell them apart. Here
        // an entry was just written, so equality means full.
        mbFull = muiWrite == muiRead;
        return true;
    }
    if (muiBacklogCount >= kBacklogSize) return false;
    // The backlog is circular too: its tail is head plus count, wrapped at 512.
    maBacklog[(muiBacklogHead + muiBacklogCount) % kBacklogSize] = entry;
    ++muiBacklogCount;
    return true;
}

// Takes the oldest entry, then refills the freed ring slot from the backlog. A backlog exists only
// behind a full ring, and moving one entry per pop keeps it so: 16 in the ring and 4 behind become
// 16 and 3. Testing the ring's empty flag alone is therefore enough to know the whole queue is
// empty.
bool SpawnerActivationQueue::Pop(Entry* out) {
    if (mbEmpty) return false;
    *out = maRing[muiRead];
    muiRead = (muiRead + 1) % kRingSize;
    mbFull = false;
    mbEmpty = muiRead == muiWrite;
    if (muiBacklogCount > 0) {
        // The write index still points at the slot just freed. With both indices at 0 and the ring
        // full, the pop moves read to 1, the refill goes into slot 0 and write becomes 1, so the
        // ring is full again.
        maRing[muiWrite] = maBacklog[muiBacklogHead];
        muiWrite = (muiWrite + 1) % kRingSize;
        muiBacklogHead = (muiBacklogHead + 1) % kBacklogSize;
        --muiBacklogCount;
        mbEmpty = false;
        mbFull = muiWrite == muiRead;
    }
    return true;
}

uint32_t SpawnerActivationQueue::Count() const {
    if (mbEmpty) return 0;
    // Adding the ring size before subtracting keeps the unsigned difference from wrapping: write 2
    // and read 14 give (2 + 16 - 14) % 16 = 4. A full ring would give 0 by this formula, hence its
    // own case.
    const uint32_t ring = mbFull ? kRingSize : (muiWrite + kRingSize - muiRead) % kRingSize;
    return ring + muiBacklogCount;
}

// Only indices, counts and flags are reset, the old entries are simply overwritten later.
// muiLastDispatchFrame is kept, so clearing does not allow a second dispatch in the same frame.
void SpawnerActivationQueue::Clear() {
    muiRead = muiWrite = 0;
    mbFull = false;
    mbEmpty = true;
    muiBacklogHead = muiBacklogCount = 0;
}

namespace {

uint32_t ArenaFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// With no game object API every spawner counts as gone, so callers skip their sends in that case.
bool ArenaSpawnerGone(GameObjHandle h) { return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

}  // namespace

ArenaController::ArenaController(void* paramData) : BaseLogic(kStateCount, paramData, 1), mpParams(paramData) {
    mhArenaObject = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    miKillCount = miAliveCount = 0;
    mbArenaEnabled = true;
    mbNextWavePreSpawned = false;
    SetStateFn(kState_Pending, UpdateFn(&ArenaController::UpdatePending), StateFn(&ArenaController::EnterPending), nullptr);
    SetStateFn(kState_Active, UpdateFn(&ArenaController::UpdateActive), StateFn(&ArenaController::EnterActive), nullptr);
    SetStateFn(kState_Done, nullptr, nullptr, nullptr);
    // The name has to be filled before AllocateMemory, whose log lines print it.
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(mhArenaObject).szText);
    AllocateMemory();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

// Turns the raw parameter block into maWaves, limiting counts and replacing unusable numbers. It
// runs in the constructor and again in Init, so the wave count restarts at 0 and each record is
// cleared before it is filled, which keeps a second run from appending or mixing old data.
void ArenaController::AllocateMemory() {
    const trigger::Block block(mpParams);
    muiTargetCRC = block.U32(kOffTargetCRC, 0xFFFFFFFFu);
    const bool replenish = block.U32(kOffReplenish) != 0;
    muiWaveCount = 0;
    const GLArgBlockArray<uint8_t>* waves = block.Array<uint8_t>(kOffWaves);
    if (waves == nullptr) return;
    // Every wave record must hold 0x2C (44) bytes. A smaller stride would make neighbouring
    // records overlap in the reads below, so the list is refused and the arena has no waves.
    if (!waves->IsInside(block.Begin(), block.End()) || waves->GetStride() < kWaveRecordBytes) {
        VK_LOG("spawn", "F%u arena %s waves outside their block: none", ArenaFrame(), mszName);
        return;
    }
    uint32_t count = waves->GetCount();
    if (count > kMaxWaves) {
        VK_LOG("spawn", "F%u arena %s has %u waves: the first %u kept", ArenaFrame(), mszName, count, kMaxWaves);
        count = kMaxWaves;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = waves->GetElementData(i);
        if (record == nullptr || record + kWaveRecordBytes > block.End()) break;
        // The record's offset in the block is kept because SendWaveActions later adds the field
        // offset of the start or end actions to it.
        const uint32_t at = uint32_t(record - block.Begin());
        Wave& w = maWaves[muiWaveCount++];
        w = Wave();
        w.uiRecord = at;
        w.fTimeLimit = block.F32(at + kWaveTimeLimit);
        // A limit of 0 means no time limit, as UpdateWaves ends a wave by time only when the limit
        // is above 0.
        if (!std::isfinite(w.fTimeLimit)) w.fTimeLimit = 0.0f;
        w.iKillsToComplete = block.S32(at + kWaveKills);
        // Zero kills selects the other rule in UpdateWaves: the wave ends when nobody is alive.
        if (w.iKillsToComplete < 0) w.iKillsToComplete = 0;
        w.fDelay = block.F32(at + kWaveDelay);
        if (!std::isfinite(w.fDelay) || w.fDelay < 0.0f) w.fDelay = 0.0f;
        w.uiAttackZoneCRC = block.U32(at + kWaveAttackZone, 0xFFFFFFFFu);
        w.uiPatrolZoneCRC = block.U32(at + kWavePatrolZone, 0xFFFFFFFFu);
        w.fTimer = w.fTimeLimit;
        w.ucFlags = replenish ? kWave_Replenish : 0;
        const GLArgBlockArray<uint8_t>* spawners = block.Array<uint8_t>(at + kWaveSpawners);
        // The wave has already been counted, so without a usable spawner list it remains as a wave
        // with no spawners.
        if (spawners == nullptr || spawners->GetStride() < kSpawnerElementBytes) continue;
        uint32_t n = spawners->GetCount();
        if (n > kMaxSpawnersPerWave) {
            VK_LOG("spawn", "F%u arena %s wave %u has %u spawners: the first %u kept", ArenaFrame(), mszName, i + 1, n,
                   kMaxSpawnersPerWave);
            n = kMaxSpawnersPerWave;
        }
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* element = spawners->GetElementData(k);
            if (element == nullptr || element + kSpawnerElementBytes > block.End()) break;
            uint32_t crc = 0xFFFFFFFFu;
            // The CRC fills bytes 12 to 15 of the 16-byte element. It is copied bytewise, so the
            // element needs no particular alignment.
            std::memcpy(&crc, element + kSpawnerCRCAt, 4);
            // A name that matches no object still counts among the wave's spawners.
            w.ahSpawners[w.uiSpawnerCount++] =
                gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, crc) : kInvalidGameObjHandle;
        }
    }
}

void ArenaController::Init() {
    BaseLogic::Init();
    // The spawners are placed objects: look them up again now that the level is in.
    AllocateMemory();
}

// Runs the common reset so that the level starts with all waves unstarted and the arena object
// switched off until a start or re-arm action switches it on.
void ArenaController::PostInit() {
    BaseLogic::PostInit();
    Reset();
}

// Returns waves, counters and queue to their starting values and resets every spawner that still
// exists. The current state is not changed here; callers that need another state set it
// themselves.
void ArenaController::Reset() {
    mbNextWavePreSpawned = false;
    miKillCount = miAliveCount = 0;
    for (uint32_t i = 0; i < muiWaveCount; ++i) {
        Wave& w = maWaves[i];
        // Only the progress bits are cleared. The replenish bit comes from the parameters and must
        // survive a reset.
        w.ucFlags &= uint8_t(~(kWave_Started | kWave_PreSpawned));
        w.fTimer = w.fTimeLimit;
        for (uint32_t k = 0; k < w.uiSpawnerCount; ++k) {
            if (!ArenaSpawnerGone(w.ahSpawners[k]) && gpAPILogic != nullptr) gpAPILogic->SendMessage(w.ahSpawners[k], nullptr, kMsg_Reset, nullptr);
        }
    }
    mQueue.Clear();
    muiStartedCount = 0;
    mbWaveFinished = false;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

// Returns the lowest wave not yet started, or -1. Since waves start in this order, the running
// wave is always at muiStartedCount - 1, which UpdateWaves relies on.
int32_t ArenaController::FindNextWave() const {
    if (muiStartedCount >= muiWaveCount) return -1;
    for (uint32_t i = 0; i < muiWaveCount; ++i) {
        if ((maWaves[i].ucFlags & kWave_Started) == 0) return int32_t(i);
    }
    return -1;
}

// The arena's own handle goes along as the requester, with the target shared by all waves and the
// two zones of this one.
ActivateSpawnerData ArenaController::Activation(const Wave& wave) const {
    ActivateSpawnerData data;
    data.hRequester = mhArenaObject;
    data.uiTargetCRC = muiTargetCRC;
    data.uiPatrolZoneCRC = wave.uiPatrolZoneCRC;
    data.uiAttackZoneCRC = wave.uiAttackZoneCRC;
    data.ucGeneration = 0;
    data.ucMode = 0;
    return data;
}

// A full wave of 32 spawners on an empty queue puts 16 in the ring and 16 in the backlog. Spawners
// that were not found are queued as well: they use up a dispatch and are dropped when popped.
void ArenaController::QueueWave(const Wave& wave) {
    const ActivateSpawnerData data = Activation(wave);
    for (uint32_t k = 0; k < wave.uiSpawnerCount; ++k) {
        if (!mQueue.Add(wave.ahSpawners[k], data)) {
            VK_LOG("spawn", "F%u arena %s activation queue full: one activation lost", ArenaFrame(), mszName);
        }
    }
}

// Queues the next wave's spawners without marking it started, so FindNextWave still returns it and
// StartNewWave can begin it properly. The flag keeps a repeated call from queueing the wave twice.
void ArenaController::PreSpawn() {
    const int32_t next = FindNextWave();
    if (next < 0) return;
    Wave& w = maWaves[next];
    if ((w.ucFlags & kWave_PreSpawned) != 0) return;
    w.ucFlags |= kWave_PreSpawned;
    QueueWave(w);
}

void ArenaController::SendWaveActions(const Wave& wave, uint32_t field) const {
    const trigger::Block block(mpParams);
    block.SendList(wave.uiRecord + field);
}

// Sends the wave's start actions, marks it started and activates its spawners. It does nothing
// more than clear mbWaveFinished when no wave is left.
void ArenaController::StartNewWave() {
    mbWaveFinished = false;
    const int32_t next = FindNextWave();
    if (next < 0) return;
    Wave& w = maWaves[next];
    VK_LOG("spawn", "F%u arena %s wave %d start", ArenaFrame(), mszName, next + 1);
    SendWaveActions(w, kWaveStartActions);
    w.ucFlags |= kWave_Started;
    // The spawners of a pre-spawned wave have already been put through the queue, so here each
    // gets its activation message posted directly, all in the same call. Other waves go through
    // the queue, one spawner per frame.
    if ((w.ucFlags & kWave_PreSpawned) != 0) {
        uint8_t bytes[ActivateSpawnerData::kWireSize];
        Activation(w).ToBytes(bytes);
        for (uint32_t k = 0; k < w.uiSpawnerCount; ++k) {
            if (!ArenaSpawnerGone(w.ahSpawners[k]) && gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(w.ahSpawners[k], nullptr, kMsg_ActivateSpawner, bytes, sizeof bytes, kPostQueue_Auto);
            }
        }
    } else {
        QueueWave(w);
    }
    ++muiStartedCount;
}

void ArenaController::Dispatch() {
    // At most one activation is posted per engine frame.
    if (mQueue.Empty()) return;
    // The frame number of the last post is remembered, so further calls in the same frame do
    // nothing. The message posted to the arena itself makes HandleMessage pop one entry and pass
    // it to the spawner.
    const uint32_t frame = ArenaFrame();
    if (frame == mQueue.muiLastDispatchFrame) return;
    mQueue.muiLastDispatchFrame = frame;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DispatchSpawnerActivation, nullptr, 0, kPostQueue_Auto);
}

// Runs one step: dispatch, then either the pause between waves or the checks of the running wave.
// The kill count is a reference because finished waves and replacements use kills up, while the
// alive count is only read.
bool ArenaController::UpdateWaves(float dt, int32_t& kills, int32_t alive) {
    Dispatch();
    if (mfWaveDelayTimer > 0.0f) mfWaveDelayTimer -= dt;
    if (mbWaveFinished) {
        // The next wave waits for both the delay and an empty queue. Once no wave is left, the
        // result depends only on the living enemies, so the arena holds here until the last one
        // falls.
        if (mfWaveDelayTimer > 0.0f || !mQueue.Empty()) return false;
        if (FindNextWave() >= 0) {
            StartNewWave();
            return false;
        }
        return alive == 0;
    }
    // Nothing is judged while activations are pending. Otherwise a wave without a kill target
    // would end at once, with nobody alive yet, and the time limit would run before all its
    // spawners were sent.
    if (!mQueue.Empty()) return false;
    // With no wave started, as after a reset during the fight, there is no running wave to index.
    // The arena is parked instead: 3.0e37 is so large that subtracting a frame's time leaves the
    // float unchanged, so the delay does not run out by itself.
    if (muiStartedCount == 0) {
        mbWaveFinished = true;
        mfWaveDelayTimer = kNoDelay;
        return false;
    }
    const uint32_t index = muiStartedCount - 1;
    Wave& w = maWaves[index];
    if (w.fTimer > 0.0f) w.fTimer -= dt;
    if ((w.ucFlags & kWave_Replenish) != 0) {
        // Each dead enemy of the wave, while kills last, is replaced: its spawner is reset and
        // activated again. The wave never completes.
        for (uint32_t k = 0; k < w.uiSpawnerCount && kills > 0; ++k) {
            const GameObjHandle s = w.ahSpawners[k];
            if (ArenaSpawnerGone(s) || gpAPILogic == nullptr) continue;
            uint8_t dead = 0;
            gpAPILogic->SendMessage(s, nullptr, kMsg_IsSpawnedEnemyDead, &dead);
            if (dead == 0) continue;
            --kills;
            if (!mQueue.Add(s, Activation(w))) VK_LOG("spawn", "F%u arena %s activation queue full: one activation lost", ArenaFrame(), mszName);
            // Although written after Add, the reset reaches the spawner first, since the queued
            // activation leaves only when a later dispatch pops it.
            gpAPILogic->SendMessage(s, nullptr, kMsg_Reset, nullptr);
        }
        return false;
    }
    // A wave with a kill target ends by kills or time, and nobody being alive does not end it. A
    // wave with target 0 ends when nobody is alive or by time. The limit must be tested too,
    // because an unlimited wave's timer already stands at 0.
    const int32_t n = w.iKillsToComplete;
    const bool byKills = n > 0 && kills >= n;
    const bool allDown = n == 0 && alive == 0;
    const bool byTime = w.fTimeLimit > 0.0f && w.fTimer <= 0.0f;
    if (!byKills && !allDown && !byTime) return false;
    VK_LOG("spawn", "F%u arena %s wave %u complete", ArenaFrame(), mszName, index + 1);
    SendWaveActions(w, kWaveEndActions);
    // A wave ended by its time limit keeps every kill for the next.
    if (!(byTime && !byKills && !allDown)) {
        // Surplus kills carry over: a target of 5 with 7 kills leaves 2 for the next wave. A wave
        // without a target clears the count.
        if (n > 0) kills -= n;
        else kills = 0;
    }
    mbWaveFinished = true;
    // The delay starts counting on the next update. With a delay of 0 and an empty queue, the next
    // wave starts in that update.
    mfWaveDelayTimer = w.fDelay;
    return false;
}

// Shared end of the fight, reached from the last wave, from the finish and stop actions, and from
// a start with no wave left. Done has no update function, so the waves stop advancing there.
void ArenaController::Finish() {
    SetNextState(kState_Done);
    VK_LOG("spawn", "F%u arena %s done", ArenaFrame(), mszName);
    const trigger::Block block(mpParams);
    block.SendList(kOffEndActions);
}

// The flag guards against queueing again when Pending is entered anew before the arena went
// active. It is set even if PreSpawn finds no wave.
void ArenaController::EnterPending(uint32_t) {
    if (mbNextWavePreSpawned) return;
    mbNextWavePreSpawned = true;
    PreSpawn();
}

// Only the queue is served here, so pre-spawned enemies can appear while wave timers and
// completion wait for Active.
void ArenaController::UpdatePending(float) {
    uint32_t spawners = 0;
    for (uint32_t i = 0; i < muiWaveCount; ++i) spawners += maWaves[i].uiSpawnerCount;
    if (spawners > 0) Dispatch();
}

// Clearing the flag lets a later re-arm into Pending pre-spawn the next wave.
void ArenaController::EnterActive(uint32_t) { mbNextWavePreSpawned = false; }

void ArenaController::UpdateActive(float dt) {
    if (UpdateWaves(dt, miKillCount, miAliveCount)) Finish();
}

// Carries out the arena's own actions and hands unreadable or unknown ones to the base class, as
// well as start and re-arm actions refused because the arena is disabled.
int32_t ArenaController::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    const uint32_t state = GetCurrentState();
    switch (a.uiAction) {
        case kAction_StartArena:
            if (!mbArenaEnabled) return BaseLogic::HandleAction(data);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            // Starting an arena that is already fighting only makes sure its object is active. No
            // second wave is begun.
            if (state == kState_Active) return 1;
            if (mbNextWavePreSpawned || FindNextWave() >= 0) {
                const trigger::Block block(mpParams);
                block.SendList(kOffStartActions);
                // The wave is started before Active is requested, so the first UpdateActive finds
                // a started count of at least 1 and does not take the parked branch of
                // UpdateWaves.
                StartNewWave();
                SetNextState(kState_Active);
            } else {
                // With all waves already started the arena finishes at once, sending its end
                // actions but not its start actions.
                Finish();
            }
            return 1;
        case kAction_FinishArena:
            if (state != kState_Done) Finish();
            return 1;
        case kAction_ResetArena:
            Reset();
            return 1;
        case kAction_StopArena:
            // Finishing comes first, so an interrupted fight still sends its end actions before
            // its waves, counters and queue are reset. Outside Active only the reset is done.
            if (state == kState_Active) Finish();
            Reset();
            return 1;
        case kAction_RearmArena:
            // A re-arm while already Pending is left to the base class. Otherwise entering Pending
            // queues the next unstarted wave early.
            if (state == kState_Pending || !mbArenaEnabled) return BaseLogic::HandleAction(data);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(kState_Pending);
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

// Handles the spawners' notices, the queries and the arena's own dispatch message. Every case
// leaves the switch by break, so the base class receives each message as well.
int32_t ArenaController::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_RespawnReset:  // the piece's kMsg_Reset
            Reset();
            break;
        case kMsg_DispatchSpawnerActivation: {
            SpawnerActivationQueue::Entry entry;
            // Pop comes first in the condition, so an entry whose spawner is gone is still removed
            // and cannot block those behind it. An empty queue, for instance one cleared after the
            // message was posted, sends nothing.
            if (mQueue.Pop(&entry) && !ArenaSpawnerGone(entry.hSpawner) && gpAPILogic != nullptr) {
                uint8_t bytes[ActivateSpawnerData::kWireSize];
                entry.data.ToBytes(bytes);
                gpAPILogic->SendMessage(entry.hSpawner, nullptr, kMsg_ActivateSpawner, bytes);
            }
            break;
        }
        case kMsg_IsActiveQuery:  // the arena's kMsg_QueryArenaActive
            if (data != nullptr) *static_cast<uint8_t*>(data) = GetCurrentState() == kState_Active ? 1 : 0;
            break;
        case kMsg_CheckpointReachedBroadcast:
            // A checkpoint reached after the arena is done disables it, and start and re-arm
            // actions are then refused. Reached in any other state, it leaves the arena enabled.
            mbArenaEnabled = GetCurrentState() != kState_Done;
            break;
        case kMsg_SpawnerEnemyDefeated:
            // A fallen enemy changes both counts: kills feed the wave's target or its
            // replacements, while the alive count decides waves without a target and the end of
            // the arena.
            ++miKillCount;
            --miAliveCount;
            break;
        case kMsg_SpawnerEnemySpawned:
            ++miAliveCount;
            break;
        case kMsg_DespawnArenaEnemies:
            // Goes through all waves, started or not, because a pre-spawned wave can have enemies
            // out before it starts.
            for (uint32_t i = 0; i < muiWaveCount; ++i) {
                for (uint32_t k = 0; k < maWaves[i].uiSpawnerCount; ++k) {
                    const GameObjHandle s = maWaves[i].ahSpawners[k];
                    if (!ArenaSpawnerGone(s) && gpAPILogic != nullptr) gpAPILogic->SendMessage(s, nullptr, kMsg_DespawnEnemy, nullptr);
                }
            }
            break;
        case kMsg_QueryAllWavesStarted:
            // An arena with no waves answers 1, as both counts are 0.
            if (data != nullptr) *static_cast<uint8_t*>(data) = muiStartedCount == muiWaveCount ? 1 : 0;
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(ArenaController)
