// Run-time state of distance-driven update frequency for logic instances, 3D objects and
// emitters: the curves, the current delays and the time since the last update.
#pragma once

#include <cstdint>

#include "Engine/UpdateFrequencyParams.h"

// The curves followed by the run-time state. One owner, used on the thread that updates it.
class KNUpdateFrequencyData : public UpdateFrequencyParams {
public:
    enum Flags_e : uint32_t {
        kFlag_FirstUpdateDone = 0x1,
        kFlag_DelaysEnabled = 0x2,
        kFlag_KeepDelays = 0x4,
    };

    KNUpdateFrequencyData();

    // Stores new curves: a maximum distance <= 0 becomes the largest float; a curve whose
    // middle distance is not above its near distance gets the midpoint of its near and far
    // points as middle point. Resets the elapsed time, clears kFlag_KeepDelays, sets
    // kFlag_DelaysEnabled when the delays sum to nonzero, then recomputes the delays at the last
    // distance.
    void SetParams(const UpdateFrequencyParams& params);

    // Sets both delays for a distance from the two curves, each scaled by one random factor
    // from 0.900 to 1.099 drawn with BURand(), and remembers the distance.
    void ComputeDelays(float distance);

    uint32_t muiFlags = 0;
    float mfLongestWait;
    float mfElapsed = 0.0f;
    float mfFirstDelay = 0.0f;
    float mfSecondDelay = 0.0f;
    float mfLastDistance = 0.0f;
};
