// An animated distance: a wanted and a current value, a speed per second (0 = jump at once),
// a hold time after which the wanted value returns to its rest value (the largest float = no
// hold) and that rest value. Main thread.
#pragma once

#include <cfloat>

class DistanceHelper {
public:
    // Everything zero but the hold time (none).
    DistanceHelper();
    // Wanted = current = rest = value.
    DistanceHelper(float value, float speed);
    // Takes a new wanted value while the hold time is positive; with no speed current follows
    // at once.
    DistanceHelper& operator=(float value);
    // Runs the hold and moves current toward wanted; false when current is wanted and no hold
    // is set.
    bool Update(float dt);

    float mfWanted;
    float mfCurrent;
    float mfSpeed;
    float mfHoldTime;
    float mfRest;
};
