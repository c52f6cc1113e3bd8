// The speed profile of a moving object's leg: it accelerates for ta seconds, cruises, and slows
// down over the last ta seconds, covering the length L in the travel time T. A T too short for
// both ramps becomes 2.5·ta; a travel time of 0 or less (or not a number) puts the object at
// its end at once.
#pragma once

#include <cstdint>

struct MovingObjectMove {
    float fLength = 0.0f;      // L
    float fTravelTime = 0.0f;  // T (after the ramp correction)
    float fAccelTime = 0.0f;   // ta
    float fAccel = 0.0f;       // a
    float fSpeed = 0.0f;       // v, the cruise speed

    // The profile of a leg of `length` metres in `travelTime` seconds with `accelTime` seconds
    // of acceleration (negative or NaN times count as 0).
    static MovingObjectMove Compute(float length, float travelTime, float accelTime);
    // The distance covered after t seconds (L from T on, and at once for a T of 0).
    float Distance(float t) const;
    // The leg is over: the first time past T (at once for a T of 0).
    bool Arrived(float t) const { return !(fTravelTime > 0.0f) || t > fTravelTime; }
};
