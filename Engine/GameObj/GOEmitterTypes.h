// Records shared by the emitter, its fields, game logic and the renderer: the particle, the
// facade's emission parameters, the emitter and group flags and the emitter messages' payloads.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"

// One particle: 28 four-byte words, also read and written by game logic through the emitter
// messages. An age of exactly -1.0 marks a free slot; any negative age a dead particle.
struct APIParticleData {
    float fAge;
    float fLife;
    BUVector3 vVelocity;
    BUVector3 vPosition;      // world space, or the group frame for groups with kGroupFlag_Local
    float afUV[8];            // (u, v) of the four corners from the type's current frame
    BUVector3 vFirstHalfAxis;
    BUVector3 vSecondHalfAxis;
    float fSize;
    BUVector3 vEmitUp;        // the Y row of the group's world frame at emission
    float afReserved[2];
};
static_assert(sizeof(APIParticleData) == 28 * 4, "a particle is 28 words");

constexpr float kParticleFree = -1.0f;

// A slot is free exactly when its age holds -1.0 (bit pattern 0xBF800000).
inline bool IsFreeSlot(const APIParticleData& p) {
    uint32_t bits;
    std::memcpy(&bits, &p.fAge, sizeof(bits));
    return bits == 0xBF800000u;
}

// Emitter flags.
enum GOEmitterFlags_e : uint32_t {
    kEmitterFlag_Stopped = 0x1,
    kEmitterFlag_OwnAxes = 0x2,
    kEmitterFlag_Hidden = 0x4,
    kEmitterFlag_Instance = 0x10,
    kEmitterFlag_Instanced = 0x20,
    kEmitterFlag_Hidden40 = 0x40,
    kEmitterFlag_NotifyDeaths = 0x80,
    kEmitterFlag_NotifyEmission = 0x100,
    kEmitterFlag_Type200 = 0x200,
    kEmitterFlag_Type400 = 0x400,
    kEmitterFlag_Type800 = 0x800,
    kEmitterFlag_ClipBoxStale = 0x1000,
};

// Group flags.
enum GOEmitterGroupFlags_e : uint32_t {
    kGroupFlag_Sphere = 0x2,
    kGroupFlag_Box = 0x4,
    kGroupFlag_LogicUpdates = 0x8,
    kGroupFlag_LogicEmits = 0x10,
    kGroupFlag_Interpolate = 0x20,
    kGroupFlag_Local = 0x40,
    kGroupFlag_WaitRegistration = 0x80,
    kGroupFlag_LogicUpdatesNoAnims = 0x100,
    kGroupFlag_NotifyUpdated = 0x200,
    kGroupFlag_ParentAnimSync = 0x400,
    kGroupFlag_Loop = 0x800,
    kGroupFlag_Finished = 0x1000,
    kGroupFlag_Spline = 0x2000,
    kGroupFlag_WorldPointSet = 0x4000,
    kGroupFlag_Ring = 0x8000,
    kGroupFlag_Surface = 0x10000,
};

// The Emitter facade's emission record (132 bytes with the rotation rows, 96 without).
struct EmissionParams {
    static constexpr uint32_t kTag = 0x87410001u;
    static constexpr uint32_t kSizeWithRotation = 132;
    static constexpr uint32_t kSizeWithoutRotation = 96;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSizeWithRotation;
    uint32_t uiFlags = 1;
    uint32_t uiMaxParticles = 10;
    float fRate = 1.0f;
    float fPitchMin = 0.0f;
    float fPitchMax = 0.0f;
    float fYawMin = -3.14159265f;
    float fYawMax = 3.14159265f;
    float fSpeedMin = 0.0f;
    float fSpeedMax = 0.0f;
    BUVector3 vExtents{0.0f, 0.0f, 0.0f};
    float fFarDistance = FLT_MAX;
    float fFarFade = FLT_MAX;
    float fScale = 1.0f;
    float fStartDelay = 0.0f;
    float fDuration = 0.0f;
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};
    float fNearDistance = -FLT_MAX;
    float fNearFade = -FLT_MAX;
    float afRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// Payload of kMsg_EmitterUpdateParticles and kMsg_EmitterParticlesUpdated; the live count is
// read back.
struct EmitterParticles_MsgData {
    uint32_t uiGroup;
    float fStep;
    uint32_t uiMaxParticles;
    uint32_t uiLiveCount;
    APIParticleData* pParticles;
};

// Payload of kMsg_EmitterEmitParticles; next slot and live count are read back.
struct EmitterEmit_MsgData {
    uint32_t uiGroup;
    float fStep;
    uint32_t uiNextSlot;
    uint32_t uiMaxParticles;
    uint32_t uiLiveCount;
    APIParticleData* pParticles;
};

struct EmitterDied_MsgData {
    uint32_t uiGroup;
    uint32_t uiDeaths;
};

struct EmitterEmitted_MsgData {
    uint32_t uiGroup;
    APIParticleData* pParticle;
};

// The facade's collision query: two leading words (not read), options (0x2: use the opacity
// threshold), threshold, radius and centre.
struct EmitterCollideParams {
    uint32_t auiLeading[2] = {};
    uint32_t uiOptions = 0;
    float fOpacityThreshold = 1.0f;
    float fRadius = 0.0f;
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
};
