// Record tails and node chunks of lights, cameras and splines for game object chunks (see
// PakGameObj::recordTail), shared by the demo data, the tests and the tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

namespace tools {

using PakVec3 = std::array<float, 3>;

// The light fields of a type-260 record, from offset 76 (172 bytes; the last word is texture
// B's CRC, which 244-byte records do not store).
struct PakLight {
    uint32_t flags = 0x10;           // point light
    std::array<uint8_t, 3> colourA = {0, 0, 0};
    std::array<uint8_t, 3> colourB = {255, 255, 255};
    float intensityA = 0.0f;
    float intensityB = 1.0f;
    float rangeStart = 1.0f;
    float rangeEnd = 10.0f;
    float angleInner = 0.0f;
    float angleOuter = 0.0f;
    uint32_t groupMask = 0xFFFFFFFFu;
    uint32_t textureA = 0xFFFFFFFFu;
    float fade[2] = {0.0f, 0.0f};
    float exponents[2] = {0.0f, 0.0f};
    float shadowDistance = 0.0f;
    uint32_t textureB = 0xFFFFFFFFu;
};
std::vector<uint8_t> LightRecordTail(const PakLight& light);

// The camera fields of a type-261 record, from offset 76 (24 bytes).
struct PakCamera {
    uint32_t flags = 0;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float fieldOfView = 1.0f;
    uint32_t screen = 0;
};
std::vector<uint8_t> CameraRecordTail(const PakCamera& camera);

// The spline fields of a type-263 record, from offset 76 (32 bytes).
struct PakSpline {
    uint32_t flags = 0;  // 0x1 looped
    uint32_t subdivisions = 4;
    uint32_t nodeCount = 0;
    PakVec3 sphereCentre = {0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
};
std::vector<uint8_t> SplineRecordTail(const PakSpline& spline);

// One node chunk (2503): the 36-byte record (control before, position, control after) and,
// when paramBlockId is not 0, a parameter block of `paramBytes` bytes of content.
PakSubChunk SplineNodeSubChunk(const PakVec3& before, const PakVec3& position, const PakVec3& after,
                               uint32_t paramBlockId = 0, uint32_t paramBytes = 0);
// The same with the node's parameter block given whole (its first word its size).
PakSubChunk SplineNodeSubChunkWithBlock(const PakVec3& before, const PakVec3& position, const PakVec3& after,
                                        uint32_t paramBlockId, const std::vector<uint8_t>& block);

// The demo level's camera (riding the spline with the DemoSplineRider class and the reference
// of auto-deactivation), its lights (ambient, directional, point, spot), its looped spline
// "DemoPath" and four lanterns (state cyclers) beside the path that switch off by distance.
std::vector<PakGameObj> DemoKindObjects();
// Logic classes those objects use (their logic-code resources go in the level's library).
std::vector<std::string> DemoKindLogicClasses();

}  // namespace tools
