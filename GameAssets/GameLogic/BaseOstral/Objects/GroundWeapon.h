// A chunk of the ground that the Ostral hero tears up and swings on a web: placed inactive,
// activated with a position and a chunk index it plays the grab effect on the ground below;
// its collisions go to the controlled hero as kMsg_WeaponContact; told to detonate it explodes
// on the next posted-message pass: the explode effect on the ground below, its sub-model chunks
// flying away from the controlled hero, a decal, then it removes itself. A level respawn
// removes it too.
//
// Lines on "heroobj": "GroundWeapon <name> active", "GroundWeapon <name> explode at x y z" and
// "GroundWeapon <name> chunks dir x y z". Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// kMsg_Activate's payload for a ground weapon.
struct GroundWeaponActivateData {
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiChunkIndex = 0;
};
static_assert(sizeof(GroundWeaponActivateData) == 16, "the activation is 16 bytes");

class GroundWeapon : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Live, kState_Spare, kState_Count };
    static constexpr float kMass = 10.0f;
    static constexpr uint32_t kPhysicFlag = 0x20;
    static constexpr uint32_t kGroupId = 35;
    static constexpr uint32_t kParam_ChunkList = 16;
    static constexpr uint32_t kParam_DecalBlock = 28;
    static constexpr uint32_t kEmitterType = 259;
    static constexpr uint32_t kDecalBlockType = 21;
    static constexpr uint32_t kRayFlags = 0x2000001u;
    static constexpr float kChunkSpeed = 10.0f;
    static constexpr float kGroundSearch = 5.0f;
    // Engine messages: a primitive's collision, the logic init arguments refreshed.
    static constexpr uint32_t kEngineMsg_PrimCollision = 7;
    static constexpr uint32_t kEngineMsg_InitArgs = 18;

    explicit GroundWeapon(void* paramData);
    ~GroundWeapon() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t ChunkIndex() const { return muiChunkIndex; }

private:
    // The effect of the chunk index (0 grab, 1 explode) started on the ground below `from`
    // (raised by 2 m); false when the ray finds no ground or there is no effect.
    bool PlayGroundEffect(const BUVector3& from, uint32_t which, bool threadSafe);
    bool ActivateVFXGrabChunk(const BUVector3& position) { return PlayGroundEffect(position, 0, true); }
    bool ActivateVFXExplodeChunk(const BUVector3& position) { return PlayGroundEffect(position, 1, false); }
    // The sub-model chunks, flying away from the controlled hero.
    void GenerateChunks(const BUVector3& position);
    void Explode();
    const char* Name();

    const void* mpParams = nullptr;
    uint32_t muiChunkIndex = 0;
    char mszName[48] = {};
};
