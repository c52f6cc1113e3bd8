// The shared tick frequency of the engine timers.
#include "BaseUtils/BUTimerBC.h"

#include "Platform/Os/Clock.h"

float BUTimerBC::sfFrequency = float(platform::kTicksPerSecond);
float BUTimerBC::sfInvFrequency = 1.0f / float(platform::kTicksPerSecond);

void BUTimerBC::InitFrequency() {
    sfFrequency = float(platform::kTicksPerSecond);
    sfInvFrequency = 1.0f / sfFrequency;
}
