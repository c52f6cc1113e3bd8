// Frames-per-second measurement.
#include "Engine/Profile/PFProfileMgr.h"

// Averages the frame rate over 15 updates, so 15 frames in 0.25 seconds give 60.
PFProfileMgr* gpProfileMgr = nullptr;

PFProfileMgr::PFProfileMgr() { mTimer.Start(); }

void PFProfileMgr::Update() {
    ++muiFrameCount;
    if (muiFrameCount < kFramesPerMeasure) return;
    mfFPS = float(muiFrameCount) / mTimer.ElapsedSeconds();
    mTimer.Start();
    muiFrameCount = 0;
}
