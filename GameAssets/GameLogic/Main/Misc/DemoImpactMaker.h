// A stand-in for the projectiles that will mark the walls: once activated (kMsg_Activate) it
// sends the level's decal manager a number of kMsg_RequestDecal, one every interval, then stops.
// Each shot is a ray from the maker's own position through an aim point against the level's
// environment: the mark goes where the ray hits, facing along the hit's normal, on whatever wall
// that is. Its parameter block is the decal description the requests carry, followed by its own
// fields. The aim points run from the first to the last in equal steps; every second one is
// raised by the rise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoImpactMaker : public BaseLogic {
public:
    // Fields after the decal description (72 bytes from the block's start).
    static constexpr uint32_t kOffCount = 72;
    static constexpr uint32_t kOffInterval = 76;
    static constexpr uint32_t kOffAimFirst = 80;  // x, y, z
    static constexpr uint32_t kOffAimLast = 92;   // x, y, z
    static constexpr uint32_t kOffRise = 104;
    static constexpr uint32_t kBlockSize = 108;
    static constexpr uint32_t kMaxCount = 64;
    // How far past its aim point a shot's ray reaches, as a multiple of the distance to it.
    static constexpr float kReach = 3.0f;

    explicit DemoImpactMaker(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    void Fire();

    void* mpBlock;
    uint32_t muiSent;
    uint32_t muiCount;
    float mfClock;
    bool mbRunning;
};
