// The profile manager: measures frames per second.
#pragma once

#include <cstdint>

#include "BaseUtils/BUTimer.h"

// Created by the engine manager's Init and freed by its Terminate; updated once per frame on
// the main thread.
class alignas(16) PFProfileMgr {
public:
    // Frames counted before each frames-per-second measurement.
    static constexpr uint32_t kFramesPerMeasure = 15;

    // Starts the timer.
    PFProfileMgr();

    // Counts a frame; every 15 frames computes the frames per second and restarts the timer.
    void Update();
    // The last measured frames per second (0.0 until the first measurement).
    float GetFPS() const { return mfFPS; }

private:
    float mfFPS = 0.0f;
    BUTimer mTimer;
    uint32_t muiFrameCount = 0;
};

// The profile manager, null while the engine does not run.
extern PFProfileMgr* gpProfileMgr;
