// Records game code hands to the physics through the facade: physic parameters, update-frequency
// distances, an environment material's view and a 3x3 rotation.
//
// PSPhysicParams holds no mass: the field at offset 20 is the deactivation time. (One reading of
// the record puts a mass there; the bodies read it as the time after which a slow body asks to
// sleep, and the mass is set through its own entry.)
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

// Tagged record: tag 0x4E3F0009, size 56. Readers take the two trailing fields (contact limit,
// restitution weight) only when the size covers them, and refuse a wrong tag or a size below
// the fixed part (kFixedSize).
struct PSPhysicParams {
    static constexpr uint32_t kTag = 0x4E3F0009;
    static constexpr uint32_t kFixedSize = 48;  // up to and with the angular damping

    PSPhysicParams() = default;

    uint32_t uiTag = kTag;
    uint32_t uiSize = 56;
    BUVector3 vGravity{0.0f, -10.0f, 0.0f};
    float fDeactivationTime = 2.0f;   // seconds; the body's time to sleep when > 0
    float fLinearSleepSpeed = 0.8f;   // units per second
    float fAngularSleepSpeed = 1.0f;  // radians per second
    float fRestitution = 0.0f;
    float fFriction = 0.75f;
    float fLinearDamping = 0.0f;   // fraction removed over 60 velocity updates
    float fAngularDamping = 0.0f;  // likewise for the angular velocity
    float fContactLimit = FLT_MAX;     // offset 48, read when the size is over 48
    float fRestitutionWeight = 0.0f;   // offset 52, read when the size is over 52
};
static_assert(sizeof(PSPhysicParams) == 56, "PSPhysicParams is a 56-byte record");
static_assert(offsetof(PSPhysicParams, fDeactivationTime) == 20, "deactivation time at 20");
static_assert(offsetof(PSPhysicParams, fContactLimit) == 48, "contact limit at 48");
static_assert(offsetof(PSPhysicParams, fRestitutionWeight) == 52, "restitution weight at 52");

// Two update-frequency distances; the facade stores FLT_MAX for a value of 0 or less.
struct PSUpdateFrequencyParams {
    float fDistance0 = FLT_MAX;
    float fDistance1 = FLT_MAX;
};

// An environment material as the facade shows it.
struct PSColMaterialParams {
    float fFriction = 0.0f;
    float fRestitution = 0.0f;
    float fRestitutionWeight = 0.0f;
    uint32_t uiSurfaceId = 0;  // the material's 16-bit id, widened
};
static_assert(sizeof(PSColMaterialParams) == 16, "PSColMaterialParams is four words");

// A 3x3 rotation, nine floats row by row, as the facade passes it (the game's BXMatrix3 has
// this layout and converts to and from it).
struct GLAPIMatrix3 {
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};
static_assert(sizeof(GLAPIMatrix3) == 36, "GLAPIMatrix3 is nine floats");
