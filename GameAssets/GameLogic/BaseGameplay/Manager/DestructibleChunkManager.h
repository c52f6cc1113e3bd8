// Keeps the amount of debris bounded for the whole game: a creation budget of 10 chunks per 20
// frames, and fixed rings of live chunks (10 big, 20 small, 20 custom for the rain, 100 frozen)
// in which a new chunk replaces the one stored `size` chunks earlier. Writes "[debris]" lines.
// The statics work whether or not a manager object exists; the object only empties the rings at
// a level respawn. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DestructibleChunkManager : public BaseLogic {
public:
    static constexpr uint32_t kBigCount = 10;
    static constexpr uint32_t kSmallCount = 20;
    static constexpr uint32_t kCustomCount = 20;
    static constexpr uint32_t kPhysicFreeCount = 100;
    static constexpr uint32_t kBudget = 10;
    static constexpr uint32_t kBudgetFrames = 20;
    static constexpr float kBigRadius = 1.0f;
    static constexpr uint32_t kGroup_LevelRespawn = 0x2000;

    explicit DestructibleChunkManager(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

    // How many chunks the caller may create now (0 to `wanted`), counted against the window.
    static uint32_t GetChunkSlots(uint32_t wanted);
    // A new chunk into the big (bounding radius 1.0 or more) or the small ring.
    static void AddChunk(GameObjHandle chunk);
    // A new chunk into the free slot at the custom, big or small ring's index, else evicting from
    // the rings in turn.
    static void AddChunkToAnyList(GameObjHandle chunk, bool kill);
    // Stores the chunk at ring[index], evicting the live occupant (killed, or frozen into the
    // physics-free ring), and advances the index.
    static void AddChunkToList(GameObjHandle chunk, bool kill, GameObjHandle* ring, uint32_t size, uint32_t& index);
    // Kills the chunks of the big, small and physics-free rings; the custom ring stays.
    static void KillAllChunck();
    // Empties the rings and the counters without touching any object (a new game).
    static void ResetAll();

    static GameObjHandle smhBigChunkList[kBigCount];
    static GameObjHandle smhSmallChunkList[kSmallCount];
    static GameObjHandle smhCustomChunkList[kCustomCount];
    static GameObjHandle smhPhysicFreeChunkList[kPhysicFreeCount];
    static uint32_t smuiBigCycleIndex;
    static uint32_t smuiSmallCycleIndex;
    static uint32_t smuiCustomCycleIndex;
    static uint32_t smuiPhysicFreeCycleIndex;
    static uint32_t smuiChunkAddFrame;
    static uint32_t smuiRenderedChunkCount;
    static uint32_t smuiRandomListAdd;

private:
    static void EmptyRings();
};
