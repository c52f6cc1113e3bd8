// DestructibleChunkManager: the creation budget and the rings of live chunks.
#include "GameAssets/GameLogic/BaseGameplay/Manager/DestructibleChunkManager.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Limits how many debris chunks are created and how many stay around. GetChunkSlots hands out a
// creation allowance per span of frames; the Add functions record chunks in fixed rings and first
// remove or freeze a live chunk whose place they need. The two are independent, as the Add
// functions do not check the allowance. Each ring has a cycle index naming the next place to
// write, which holds the oldest entry once the ring has gone round.
GL_LOGIC_FACTORY(DestructibleChunkManager)

GameObjHandle DestructibleChunkManager::smhBigChunkList[kBigCount] = {};
GameObjHandle DestructibleChunkManager::smhSmallChunkList[kSmallCount] = {};
GameObjHandle DestructibleChunkManager::smhCustomChunkList[kCustomCount] = {};
GameObjHandle DestructibleChunkManager::smhPhysicFreeChunkList[kPhysicFreeCount] = {};
uint32_t DestructibleChunkManager::smuiBigCycleIndex = 0;
uint32_t DestructibleChunkManager::smuiSmallCycleIndex = 0;
uint32_t DestructibleChunkManager::smuiCustomCycleIndex = 0;
uint32_t DestructibleChunkManager::smuiPhysicFreeCycleIndex = 0;
uint32_t DestructibleChunkManager::smuiChunkAddFrame = 0;
uint32_t DestructibleChunkManager::smuiRenderedChunkCount = 0;
// Steps 0, 1, 2, 0 in turn, not at random, and picks the ring that AddChunkToAnyList evicts from.
uint32_t DestructibleChunkManager::smuiRandomListAdd = 0;

namespace {

// The rings start empty (-1) before any manager is made.
struct ChunkRingInit {
    // The arrays above are zero-filled, and 0 is not the invalid handle, so without this call
    // empty places would be taken for handle 0.
    ChunkRingInit() { DestructibleChunkManager::ResetAll(); }
} gChunkRings;

bool ChunkLive(GameObjHandle h) {
    // Without the game-object API nothing counts as live, and places are then overwritten with no
    // eviction.
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

const char* ChunkRingName(const GameObjHandle* ring) {
    if (ring == DestructibleChunkManager::smhBigChunkList) return "big";
    if (ring == DestructibleChunkManager::smhSmallChunkList) return "small";
    if (ring == DestructibleChunkManager::smhCustomChunkList) return "custom";
    return "free";
}

// Overwrites the place without looking at it, so the caller must have dealt with a live chunk
// there. The index wraps: in a ring of 4, index 3 goes to (3 + 1) % 4 = 0.
void ChunkStore(GameObjHandle chunk, GameObjHandle* ring, uint32_t size, uint32_t& index) {
    VK_LOG("debris", "F%u ring %s slot %u %s", fxlogic::Frame(), ChunkRingName(ring), index, fxlogic::NameOf(chunk).sz);
    ring[index] = chunk;
    index = (index + 1) % size;
}

void ChunkKillRing(GameObjHandle* ring, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        // Kills outright, without the kMsg_StopAndRemove an eviction sends, so the chunk does not
        // fade out.
        if (ChunkLive(ring[i])) gpAPIGameObj->Kill(ring[i], nullptr);
        ring[i] = kInvalidGameObjHandle;
    }
}

}  // namespace

DestructibleChunkManager::DestructibleChunkManager(void* paramData) : BaseLogic(0, paramData) {
    // A new manager forgets earlier chunks without killing them; the creation allowance and the
    // ring rotation carry on.
    EmptyRings();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroup_LevelRespawn);
}

void DestructibleChunkManager::EmptyRings() {
    for (GameObjHandle& h : smhBigChunkList) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : smhSmallChunkList) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : smhCustomChunkList) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : smhPhysicFreeChunkList) h = kInvalidGameObjHandle;
    smuiBigCycleIndex = smuiSmallCycleIndex = smuiCustomCycleIndex = smuiPhysicFreeCycleIndex = 0;
}

void DestructibleChunkManager::ResetAll() {
    EmptyRings();
    smuiChunkAddFrame = 0;
    smuiRenderedChunkCount = 0;
    smuiRandomListAdd = 0;
}

uint32_t DestructibleChunkManager::GetChunkSlots(uint32_t wanted) {
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // A span starts with the first request that comes late enough, not at fixed frames. If
    // kBudgetFrames were 10 and a span began at frame 100, requests up to 109 would share it and
    // one at 110 would start another.
    if (frame >= smuiChunkAddFrame + kBudgetFrames) {
        smuiChunkAddFrame = frame;
        smuiRenderedChunkCount = 0;
    }
    // Does not wrap below 0, because a grant is never larger than what is free. With 3 left and 5
    // wanted, 3 are granted and the next request in the span gets 0.
    const uint32_t free = kBudget - smuiRenderedChunkCount;
    const uint32_t grant = free < wanted ? free : wanted;
    smuiRenderedChunkCount += grant;
    return grant;
}

void DestructibleChunkManager::AddChunk(GameObjHandle chunk) {
    float radius = 0.0f;
    // Without the 3D API the radius stays 0 and the chunk is sorted by that.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(chunk, nullptr, nullptr, &radius);
    if (radius >= kBigRadius) {
        AddChunkToList(chunk, true, smhBigChunkList, kBigCount, smuiBigCycleIndex);
    } else {
        AddChunkToList(chunk, true, smhSmallChunkList, kSmallCount, smuiSmallCycleIndex);
    }
}

void DestructibleChunkManager::AddChunkToAnyList(GameObjHandle chunk, bool kill) {
    // Looks just at the place next in line in each ring, so a free place further on goes
    // unnoticed. The kill argument matters only when all three are occupied.
    if (!ChunkLive(smhCustomChunkList[smuiCustomCycleIndex])) {
        ChunkStore(chunk, smhCustomChunkList, kCustomCount, smuiCustomCycleIndex);
    } else if (!ChunkLive(smhBigChunkList[smuiBigCycleIndex])) {
        ChunkStore(chunk, smhBigChunkList, kBigCount, smuiBigCycleIndex);
    } else if (!ChunkLive(smhSmallChunkList[smuiSmallCycleIndex])) {
        ChunkStore(chunk, smhSmallChunkList, kSmallCount, smuiSmallCycleIndex);
    } else {
        switch (smuiRandomListAdd) {
        case 0: AddChunkToList(chunk, kill, smhCustomChunkList, kCustomCount, smuiCustomCycleIndex); break;
        case 1: AddChunkToList(chunk, kill, smhBigChunkList, kBigCount, smuiBigCycleIndex); break;
        default: AddChunkToList(chunk, kill, smhSmallChunkList, kSmallCount, smuiSmallCycleIndex); break;
        }
        smuiRandomListAdd = (smuiRandomListAdd + 1) % 3;
    }
}

void DestructibleChunkManager::AddChunkToList(GameObjHandle chunk, bool kill, GameObjHandle* ring, uint32_t size, uint32_t& index) {
    if (ring == nullptr || size == 0) return;
    if (index >= size) index = 0;
    const GameObjHandle old = ring[index];
    if (ChunkLive(old) && gpAPILogic != nullptr) {
        VK_LOG("debris", "F%u evict %s %s", fxlogic::Frame(), fxlogic::NameOf(old).sz, kill ? "kill" : "freeze");
        if (kill) {
            // Both messages go out while the old handle is still in the ring; ChunkStore
            // overwrites it afterwards.
            gpAPILogic->SendMessage(old, nullptr, kMsg_StopAndRemove, nullptr);  // the chunk fades out
            gpAPILogic->SendMessage(old, nullptr, kMsg_ChunkEvicted, nullptr);
        } else {
            gpAPILogic->SendMessage(old, nullptr, kMsg_PhysicsBodyFreeze, nullptr);
            // A frozen chunk stays alive and moves to the physics-free ring. Passing true here
            // means a chunk pushed out of that ring is removed, not frozen again, so the recursion
            // ends after one level.
            AddChunkToList(old, true, smhPhysicFreeChunkList, kPhysicFreeCount, smuiPhysicFreeCycleIndex);
        }
    }
    ChunkStore(chunk, ring, size, index);
}

void DestructibleChunkManager::KillAllChunck() {
    ChunkKillRing(smhBigChunkList, kBigCount);
    smuiBigCycleIndex = 0;
    ChunkKillRing(smhSmallChunkList, kSmallCount);
    smuiSmallCycleIndex = 0;
    smuiPhysicFreeCycleIndex = 0;
    ChunkKillRing(smhPhysicFreeChunkList, kPhysicFreeCount);
}

int32_t DestructibleChunkManager::HandleMessage(uint32_t message, void* data) {
    // The message still goes on to BaseLogic after the chunks are killed.
    if (message == kMsg_LevelRespawned) KillAllChunck();
    return BaseLogic::HandleMessage(message, data);
}
