// The records of the sphere sweep: a sphere moving against an environment triangle, a line, a
// segment or a fixed sphere (PSColSphere::CheckEnvCol and the PSShape sweep tests).
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

// Result codes of the sweep tests (bits).
constexpr uint32_t kPSSweep_Touch = 1;        // touches during the motion
constexpr uint32_t kPSSweep_Overlap = 2;      // overlaps at the start (segment, triangle)
constexpr uint32_t kPSSweep_Never = 4;        // never touches
constexpr uint32_t kPSSweep_Behind = 8;       // the touch lies before the start
constexpr uint32_t kPSSweep_Beyond = 16;      // the touch lies beyond the range
constexpr uint32_t kPSSweep_StartInside = 32; // (line, sphere) the start lies within the radius
constexpr uint32_t kPSSweep_NoHitMask = 0x1C;

struct PSCheckColIn {
    float fRange = 1.0f;
    BUVector3 vMotion{0.0f, 0.0f, 0.0f};
    BUVector3 vOffset{0.0f, 0.0f, 0.0f};
    uint8_t ucWantPoint = 0;
};

struct PSCheckColOut {
    float fT = 0.0f;
    BUVector3 vNormal{0.0f, 1.0f, 0.0f};
    float fDepth = 0.0f;
    uint32_t uiPointReported = 0;
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};
};

struct PSSphereVectorColIn {
    BUVector3 vStart{0.0f, 0.0f, 0.0f};  // relative to the line's origin
    BUVector3 vMotion{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    float fRange = 1.0f;
    BUVector3 vDirection{1.0f, 0.0f, 0.0f};  // a segment: from its first end to its second
};

struct PSSphereVectorColOut {
    float fT = 0.0f;
    BUVector3 vNormal{0.0f, 1.0f, 0.0f};
    BUVector3 vDisplacement{0.0f, 0.0f, 0.0f};
    float fDepth = 0.0f;
};

struct PSSphereSphereColIn {
    BUVector3 vStart{0.0f, 0.0f, 0.0f};  // relative to the fixed centre
    BUVector3 vMotion{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;                // the sum of both radii
    float fRange = 1.0f;
};
