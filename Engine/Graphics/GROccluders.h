// GROccluders: the culling manager's set of registered occluders, by environment handle and
// occluder index (the culling code tests against them).
#pragma once

#include <cstdint>

namespace GROccluders {
// Registers one occluder of an environment with the camera mask. Main thread.
void Register(uint32_t environment, uint32_t camMask, uint32_t index);
// Drops one occluder, or every occluder of the environment for index 0xFFFFFFFF.
void Unregister(uint32_t environment, uint32_t index);
// Gives every occluder of the environment a new camera mask.
void SetCamMask(uint32_t environment, uint32_t camMask);
// The camera mask of a registered occluder; 0 when it is not registered.
uint32_t GetCamMask(uint32_t environment, uint32_t index);
// Occluders registered for an environment (any environment for 0xFFFFFFFF).
uint32_t Count(uint32_t environment);
}  // namespace GROccluders
