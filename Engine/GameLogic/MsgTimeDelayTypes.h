// The clocks on which a delayed message counts down its delay.
#pragma once

#include <cstdint>

enum MsgTimeDelayTypes_e : uint8_t {
    kMsgTimeDelay_None = 0,              // frames only
    kMsgTimeDelay_FrameTime = 1,         // the frame's time step
    kMsgTimeDelay_MeasuredTime = 2,      // the measured frame time
    kMsgTimeDelay_UnscaledFrameTime = 3, // the time step with the time scale divided out
    kMsgTimeDelay_UnscaledMeasuredTime = 4,
};
