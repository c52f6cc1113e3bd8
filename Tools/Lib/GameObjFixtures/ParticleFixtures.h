// Writers of particle-type bodies, emitter records, emitter-data (513) and field (514)
// sub-chunks, and the demo level's particle types and emitters, shared by the demo data, the
// tests, the particles tool and the benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

// Library chunk of particle types (resource type 8).
constexpr uint32_t kParticleTypeLibrary = 13;

struct PakParticleFrame {
    uint32_t index = 0;
    std::array<float, 8> uv = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
};

// The particle-type record's fields (the body of a type-8 entry).
struct PakParticleType {
    uint16_t version = 16;           // below 16: 248-byte record, else 252
    uint32_t flags = 0x3;            // billboard
    uint32_t textureCRC = 0xFFFFFFFFu;
    float lifeMin = 1.0f, lifeMax = 1.0f;
    std::array<float, 3> keyTimes = {0.25f, 0.75f, 1.0f};
    float sizeMin = 1.0f, sizeMax = 1.0f;
    std::array<float, 8> sizeCurve = {1, 1, 1, 1, 1, 1, 1, 1};
    std::array<float, 16> colourCurve = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    std::array<float, 3> facing = {0.0f, 0.0f, 1.0f};
    uint32_t frameCount = 0;         // u16 in the record
    int64_t storedFrames = -1;       // n written; -1: frames.size()
    std::vector<PakParticleFrame> frames;
    float frameRate = 0.0f;
    float cyclesPerLife = 0.0f;
    std::array<float, 4> scalarCurve = {0, 0, 0, 0};
    float stretch = 0.0f;
    float fullAngle = 0.0f, vanishAngle = 0.0f;
};
std::vector<uint8_t> ParticleTypeBody(const PakParticleType& t);
// A library entry for a particle type named `name`.
PakResource ParticleTypeResource(const std::string& name, const PakParticleType& t);

// One emitter-data record (513).
struct PakEmitterData {
    uint16_t version = 9;            // 8: 176 bytes without the local matrix
    uint32_t flags = 0;
    uint32_t typeCRC = 0xFFFFFFFFu;
    float warmUp = 0.0f, rate = 10.0f, scale = 1.0f;
    float pitchMin = 0.0f, pitchMax = 0.0f, yawMin = -3.14159265f, yawMax = 3.14159265f;
    float speedMin = 1.0f, speedMax = 1.0f;
    std::array<float, 3> extents = {0, 0, 0};
    std::array<float, 3> position = {0, 0, 0};
    uint32_t maxParticles = 64;
    float startDelay = 0.0f, duration = 0.0f;
    float farDistance = 0.0f, farFade = 0.0f;
    float visibleMaxDistance = 0.0f, hiddenMaxDistance = 0.0f;
    uint32_t splineCRC = 0xFFFFFFFFu;
    uint32_t extraTypeFlags = 0;
    float nearDistance = 0.0f, nearFade = 0.0f;
    std::array<float, 16> local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int64_t payloadBytes = -1;       // bytes written; -1: the version's record size
};
PakSubChunk EmitterDataSubChunk(const PakEmitterData& d);

// One field sub-chunk (514).
struct PakField {
    uint32_t kindId = 1701;          // 1700 base .. 1705 vortex
    uint32_t coordMode = 1;          // 1 world
    std::array<float, 3> position = {0, 0, 0};
    std::array<float, 3> direction = {0, -1, 0};
    bool enabled = true;
    uint16_t shape = 0;
    std::array<float, 3> boxOffset = {0, 0, 0};
    std::array<float, 3> boxHalf = {0, 0, 0};
    std::array<float, 3> sphereOffset = {0, 0, 0};
    float sphereRadius = 0.0f;
    uint32_t groupMask = 0xFFFFFFFFu;
    std::array<float, 4> values = {0, 0, 0, 0};
    int64_t payloadBytes = -1;       // -1: the kind's record size after the identifier
};
PakSubChunk FieldSubChunk(const PakField& f);

// The record tail of an emitter (type 259) from offset 76: copy source, group count, a word.
std::vector<uint8_t> EmitterRecordTail(uint32_t sourceCRC, uint32_t groupCount);
// An emitter object entry with its groups and fields.
PakGameObj EmitterObject(const std::string& name, const std::vector<PakEmitterData>& groups,
                         const std::vector<PakField>& fields, std::array<float, 3> position = {0, 0, 0},
                         uint32_t groupCount = 0xFFFFFFFFu);

// The demo level's particle types and emitters: "DemoFountain" (gravity, drag and a vortex),
// "DemoBurst" (a looping sphere burst), "DemoSparks" (a box surface with a radial field) and
// "DemoTrail" (along the demo spline "DemoPath") and "DemoFountainCopy" (an instance of the
// fountain).
std::vector<PakResource> DemoParticleTypes();
std::vector<PakGameObj> DemoParticleObjects();

}  // namespace tools
