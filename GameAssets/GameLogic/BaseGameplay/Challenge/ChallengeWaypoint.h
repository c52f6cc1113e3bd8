// The goal of a challenge: while active it is an objective of the hero's sense ability, plays its
// looping animation and effect, and answers how far the hero still is from it along its
// sub-waypoints. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// kMsg_RegisterVelkarSenseObject (36 bytes): the object, its colour and own range, four flag
// bytes, a byte and its kind.
struct RegisterVelkarSenseData {
    GameObjHandle hObject = kInvalidGameObjHandle;
    float afColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float fOwnRange = 0.0f;
    uint8_t ucSeeThrough = 0;
    uint8_t ucUseOwnRange = 0;
    uint8_t ucHUDObjective = 0;
    uint8_t ucActivateWithHalo = 0;
    uint8_t ucHUDObjectiveFlag = 0;
    uint8_t aucPad[3] = {0, 0, 0};
    uint32_t uiType = 0;
};
static_assert(sizeof(RegisterVelkarSenseData) == 36, "RegisterVelkarSenseData is 36 bytes");

class ChallengeWaypoint : public BaseLogic {
public:
    static constexpr uint32_t kMaxSubWaypoints = 16;
    static constexpr uint32_t kGroupId = 73;
    static constexpr uint32_t kGroupMask = 0x2100;
    static constexpr uint32_t kVisualBlockId = 0x0B031A9Bu;
    static constexpr uint32_t kSenseType = 8;

    explicit ChallengeWaypoint(void* paramData);
    ~ChallengeWaypoint() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void Activate();
    void Deactivate();
    // The path from a plain list of name CRCs: the first sub-waypoint (itself without any) and the
    // length from it through the others to the waypoint.
    void ComputePath(const uint32_t* crcs, uint32_t count);
    // The hero's distance to the waypoint along the path.
    float Distance() const;
    float GetPathLength() const { return mfPathLength; }
    bool HasVisual() const { return mbVisual; }

private:
    void PathFromBlock();
    void Sense(uint32_t message);
    bool OwnChallenge() const;

    GameObjHandle mhSelf;
    GameObjHandle mhFirst;
    float mfPathLength;
    bool mbVisual;
    GameObjHandle mhEmitter;
    uint32_t muiBone;
    uint32_t muiAnimation;
    uint32_t muiChallengeId;
    uint32_t muiAutoActivate;
};
