// Resource type numbers: the rows of the resource manager's library table.
#pragma once

#include <cstdint>

// The type stored in every resource; also the row of the library table that reads it.
enum CMResourceTypes_e : uint32_t {
    kRes_None = 0,
    kRes_LogicCode = 1,
    kRes_Hierarchy = 2,
    kRes_Geometry = 3,
    kRes_Texture = 4,
    kRes_HAnim = 5,
    kRes_BinaryData = 6,
    kRes_Font = 7,
    kRes_ParticleType = 8,
    kRes_AudioRPC = 9,
    kRes_CutScene = 11,
    kRes_AudioCue = 12,
    kRes_AudioSound = 13,
    kRes_AudioSample = 14,
    kRes_AudioCategory = 15,
    kRes_MotionTrail = 17,
    kRes_ParamBlock = 21,
    kRes_AudioReverb = 22,
    kRes_AnimationCue = 23,
    kRes_AnimTree = 24,
    kRes_TextStyle = 25,
    kRes_AnimGraph = 26,
    kRes_Curve = 27,
    kRes_ResourcesList = 28,
    kRes_Streamed29 = 29,
    kRes_Count = 30
};

// True for the types whose bulk data is streamed on demand (they derive from
// RZResourceDiscardable).
constexpr bool RZIsStreamedType(uint32_t type) {
    return type == kRes_Geometry || type == kRes_Texture || type == kRes_HAnim ||
           type == kRes_BinaryData || type == kRes_CutScene || type == kRes_AudioSample ||
           type == kRes_Streamed29;
}

// Urgency of a streamed-data request: 0 to 3, 3 the most urgent.
enum RZResDiscardablePriority_e : uint32_t {
    kResPriority_Low = 0,
    kResPriority_Normal = 1,
    kResPriority_High = 2,
    kResPriority_Urgent = 3
};
