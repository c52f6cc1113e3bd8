// A demo logic class for a camera (or any object): rides its object along a spline at a fixed
// speed, facing along the tangent, and makes it the reference of the auto-deactivation
// manager, so that objects around the path switch off behind it and on again ahead of it.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOSplineTypes.h"

// Parameter data (the object's parameter block):
//   0  u32 block size
//   4  u32 name CRC of the spline to follow
//   8  f32 speed in units per second (0: 10)
//  12  u32 not used
class DemoSplineRider : public BaseObject {
public:
    static constexpr uint32_t kParamSize = 16;

    explicit DemoSplineRider(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);

    uint32_t muiSplineCRC;
    float mfSpeed;
    float mfDistance;
    uint32_t muiUpdates;
    bool mbReferenceSet;
    BSplineCursor mCursor;
};
