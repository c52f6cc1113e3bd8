// Turns the sub-models of a breaking object's geometry into debris chunks (copies of a chunk
// template given each sub-model's geometry and hierarchy, placed where the sub-model sits,
// weighted by a physics preset and thrown), and computes the push a hit gives a chunk. The
// placed object only sets the game-wide statics and removes itself. Writes "[debris]" lines.
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/PhysicsParamsArgs.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct HitData;

// kMsg_ThrowChunk's payload.
struct ThrowDestrutibleChunkData {
    float fSpeed = 0.0f;
    BXVector3 vBaseVelocity;
};
static_assert(sizeof(ThrowDestrutibleChunkData) == 16, "the throw is 16 bytes");

class ChunkHelper : public BaseLogic {
public:
    static constexpr uint32_t k3dObjType = 258;
    static constexpr uint32_t kParamBlockType = 21;
    static constexpr uint32_t kDefaultChunkCRC = 0xAAECC12Fu;
    static constexpr uint32_t kPhysicsParamsTypeCRC = 0xFA35C99Fu;
    static constexpr uint32_t kPresetCount = 5;
    // The weight presets, lightest first: the sub-model flag and the resource's name CRC.
    static constexpr uint32_t kPresetFlags[kPresetCount] = {0x10000u, 0x20000u, 0x40000u, 0x80000u, 0x100000u};
    static constexpr uint32_t kPresetCRCs[kPresetCount] = {0x9F561B11u, 0x381DAF38u, 0xE85B4A97u, 0x24C8865Fu, 0x83833276u};
    static constexpr uint32_t kSubModel_NotChunk = 0x1;
    static constexpr uint32_t kSubModel_NoRing = 0x4;
    static constexpr uint32_t kSubModel_ChunkFlag = 0x8;
    static constexpr uint32_t kSubModel_Lifetime = 0x10;

    explicit ChunkHelper(void* paramData);
    void Init() override;

    // Chunks of the calling object's sub-models (as many as the budget grants); true when at
    // least one was made. Null arguments: zero velocity, no count, the default template.
    static bool CreateSubModelChunk(BXVector3* baseVelocity, float speed, uint32_t* outCount, uint32_t* templateCRC,
                                    bool lightGrid, GameObjHandle* handles);
    static bool CreateSubModelChunk(BXVector3* baseVelocity, float speed, bool lightGrid, GameObjHandle* handles);
    // The impulse a hit gives the calling chunk.
    static BXVector3 CalculateHit(const HitData* hit, float scale);
    // The weight presets from the resources (a missing or mistyped block keeps the previous).
    static void InitPhysicsParams();

    static GameObjHandle smhDefaultChunk;
    static float smfDefaultFade;
    static const ParamDescBlocks::PhysicsParamsArgs* smpPhysicsParamsSuperLight;
    static const ParamDescBlocks::PhysicsParamsArgs* smpPhysicsParamsLight;
    static const ParamDescBlocks::PhysicsParamsArgs* smpPhysicsParamsMedium;
    static const ParamDescBlocks::PhysicsParamsArgs* smpPhysicsParamsHeavy;
    static const ParamDescBlocks::PhysicsParamsArgs* smpPhysicsParamsSuperHeavy;

private:
    static bool HandleCreateSubModelChunk(BXVector3* baseVelocity, float speed, uint32_t* outCount, uint32_t* templateCRC,
                                          bool lightGrid);
    // The presets read from level data, copied out of their blocks.
    static ParamDescBlocks::PhysicsParamsArgs smaPresets[kPresetCount];
};
