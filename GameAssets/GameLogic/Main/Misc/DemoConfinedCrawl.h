// The confined crawl object standing in for the game's own until it exists: it holds a duct's
// spline (by name CRC), whether the hero may crawl back along it, the exit kind (1 Idle,
// 2 WebZipLeap, 3 Fall) and the speed, and answers kMsg_ConfinedCrawlQuery by filling the
// hero's 20-byte record {spline handle, camera handle, both directions, exit kind, speed}.
// Its parameter block (from byte 12): u32 spline name CRC, u32 both directions, u32 exit kind,
// f32 speed, u32 camera name CRC (-1: no camera of its own); a short block leaves the defaults
// (no spline, one way, exit 1, speed 1.0, no camera), and a speed that is not positive and
// finite reads as 1.0. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoConfinedCrawl : public BaseLogic {
public:
    struct Args {
        uint32_t uiSplineCRC = 0xFFFFFFFFu;
        uint32_t uiBothDirections = 0;
        uint32_t uiExitKind = 1;
        float fSpeed = 1.0f;
        uint32_t uiCameraCRC = 0xFFFFFFFFu;
    };
    // The record the hero sends and this object fills.
    struct QueryData {
        GameObjHandle hSpline;
        GameObjHandle hCamera;
        uint32_t uiBothDirections;
        uint32_t uiExitKind;
        float fSpeed;
    };
    static_assert(sizeof(QueryData) == 20, "the confined crawl record is 20 bytes");

    explicit DemoConfinedCrawl(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    // The fields the block (its first word the size) holds over the defaults.
    static Args Read(const void* block);

private:
    Args mArgs;
};
