// A stand-in for the projectiles that will mark the walls: once activated (kMsg_Activate) it
// sends the level's decal manager a number of kMsg_RequestDecal, one every interval, at points
// spread along a line of a wall, then stops. Its parameter block is the decal description the
// requests carry, followed by its own fields. The points: x from x0 to x1 in equal steps,
// leaving out the gap from -gap to gap (what stands before the wall there), y alternating
// between y0 and y1, on the plane z = wall; the front row is the wall's normal, (0, 0, facing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoImpactMaker : public BaseLogic {
public:
    // Fields after the decal description (72 bytes from the block's start).
    static constexpr uint32_t kOffCount = 72;
    static constexpr uint32_t kOffInterval = 76;
    static constexpr uint32_t kOffX0 = 80;
    static constexpr uint32_t kOffX1 = 84;
    static constexpr uint32_t kOffY0 = 88;
    static constexpr uint32_t kOffY1 = 92;
    static constexpr uint32_t kOffWall = 96;
    static constexpr uint32_t kOffFacing = 100;  // +1: the wall faces +z, -1: it faces -z
    static constexpr uint32_t kOffGap = 104;
    static constexpr uint32_t kBlockSize = 108;
    static constexpr uint32_t kMaxCount = 64;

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
