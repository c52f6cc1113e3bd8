// The demo walker's logic: once its blend tree can be found it gives the skinned walker the tree
// and plays the idle through gpAPIAnimation. Each cue-end message (0) answers with the next
// clip: three walks after the idle, then the idle again. A touch of the lower screen layers the
// wave on top. Each step event (message 6) of the walk re-asks for the tree from inside the
// animation pass, so the request is recorded and replayed at the end of the pass, and plays the
// step cue "DemoStep" at the walker through gpAPIAudio. The cue is prepared once first and never
// played: its samples are requested before the first step and stay in while it lives. Once the
// tree is given the head tracks the camera of the upper screen (a bone-track procedural on the
// tree's cue 12, within the skeleton's cones) and its tail swings with inertia (cue 13).
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

struct AnimEvent_MsgData;

class DemoWalkerLogic : public BaseObject {
public:
    static constexpr uint32_t kWalkLoops = 3;

    explicit DemoWalkerLogic(void* paramData);
    ~DemoWalkerLogic() override = default;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    uint32_t Find(uint32_t type, uint32_t crc) const;
    void Step(const AnimEvent_MsgData* event);
    void Look();
    uint32_t StepCue() const;

    // Name CRCs of the tree and the idle, walk and wave cues (the parameter block's words).
    uint32_t muiTreeCRC = 0xFFFFFFFFu;
    uint32_t muiIdleCRC = 0xFFFFFFFFu;
    uint32_t muiWalkCRC = 0xFFFFFFFFu;
    uint32_t muiWaveCRC = 0xFFFFFFFFu;
    uint32_t mhTree = 0xFFFFFFFFu;
    bool mbStarted = false;
    bool mbTouched = false;
    bool mbRefused = false;
    bool mbLooking = false;  // the head tracking was asked for
    uint32_t muiWalksLeft = 0;  // walks still to chain; 0 while idling
    uint32_t mhStepPrepared = 0xFFFFFFFFu;  // the prepared step cue that holds the samples
    bool mbStepCueFound = false;
    bool mbStepPrepareAsked = false;
    float mfFrameStep = 0.0f;  // the last update's step (one frame's game time)
};
