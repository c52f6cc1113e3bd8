// The animated distance.
#include "GameAssets/GameLogic/Main/Helper/DistanceHelper.h"

// Moves the current value toward the wanted one at a fixed rate and, when the owner sets a finite
// mfHoldTime, sends it back to mfRest once that time has run out; Update does both and needs the
// frame time.
DistanceHelper::DistanceHelper() : mfWanted(0.0f), mfCurrent(0.0f), mfSpeed(0.0f), mfHoldTime(FLT_MAX), mfRest(0.0f) {}

DistanceHelper::DistanceHelper(float value, float speed)
    : mfWanted(value), mfCurrent(value), mfSpeed(speed), mfHoldTime(FLT_MAX), mfRest(value) {}

DistanceHelper& DistanceHelper::operator=(float value) {
    // At 0 the hold is over and the value is on its way back to rest, so new values are ignored
    // until Update sets the time to FLT_MAX again.
    if (mfHoldTime > 0.0f) {
        mfWanted = value;
        if (mfSpeed <= 0.0f) mfCurrent = value;
    }
    return *this;
}

bool DistanceHelper::Update(float dt) {
    if (mfHoldTime != FLT_MAX) {
        if (mfRest == 0.0f) mfRest = mfWanted;
        if (mfHoldTime > 0.0f) {
            mfHoldTime -= dt;
            if (mfHoldTime <= 0.0f) {
                mfHoldTime = 0.0f;
                mfWanted = mfRest;
                // Without a usable speed the return would be a jump or a crawl; the 3 per second
                // stays set afterwards.
                if (mfSpeed <= 0.01f) mfSpeed = 3.0f;
            }
        } else if (mfCurrent == mfRest) {
            mfHoldTime = FLT_MAX;
        }
    }
    if (mfCurrent != mfWanted) {
        if (mfSpeed > 0.0f) {
            const float step = mfSpeed * dt;
            if (mfCurrent < mfWanted) {
                mfCurrent = mfCurrent + step >= mfWanted ? mfWanted : mfCurrent + step;
            } else {
                mfCurrent = mfCurrent - step <= mfWanted ? mfWanted : mfCurrent - step;
            }
        } else {
            mfCurrent = mfWanted;
        }
    }
    return !(mfCurrent == mfWanted && mfHoldTime == FLT_MAX);
}
