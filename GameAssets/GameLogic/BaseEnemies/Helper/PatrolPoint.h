// A patrol point: a level object that answers the enemies patrolling through it. It tells its
// data (the event played there, how an enemy comes to it, its flag bits), chooses the next point
// at random by weight, and sends its trigger actions each time an enemy reaches it. Its game
// object is deactivated: the point only answers messages.
//
// Log channel "spawn": "F<frame> patrol <enemy> reached <point>".
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingTypes.h"

class PatrolPoint : public BaseLogic {
public:
    // The parameter block.
    static constexpr uint32_t kOffEventDuration = 0x0C, kOffEventType = 0x10, kOffEventAnims = 0x14, kOffLookAtFacing = 0x18,
                              kOffNextPoints = 0x1C, kOffEventObjects = 0x20, kOffActions = 0x24, kOffMoveMode = 0x28,
                              kOffFlagBits = 0x2C, kParamEnd = 0x30;
    // Elements: a flag or CRC at +0x0C, a CRC or weight at +0x10.
    static constexpr uint32_t kElementFirst = 0x0C, kElementSecond = 0x10, kElementBytes = 0x14;
    static constexpr uint32_t kMaxNextPoints = 16;
    static constexpr uint32_t kRandMax = 32767;

    explicit PatrolPoint(void* paramData);
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The index chosen among `count` weights for a draw of the engine's generator (0 to 32,767):
    // r = 1 + draw mod sum, the first index whose running sum reaches r; -1 when the sum is 0.
    // Weights summing above 32,767 are scaled down first, each keeping its share (a nonzero
    // weight stays at least 1).
    static int32_t ChooseWeighted(const uint32_t* weights, uint32_t count, uint32_t draw);
    // The mask of a list of bit numbers: each value 0 to 31 sets that bit, others nothing.
    static uint32_t MaskOfBits(const uint32_t* bits, uint32_t count);
    GameObjHandle GetNextPatrolPoint() const;

    NavMeshHandle mNavMesh{0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t muiTriIdx = 0xFFFFFFFFu;
    uint32_t muiFlags = 0;

private:
    void FillData(void* out) const;
    void* mpParams = nullptr;
};
