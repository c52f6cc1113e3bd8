// GOEmitterData: one particle group of an emitter: its emission parameters (GOEmission), then
// its run-time state (timers, ring of particle slots, box, world emission points). Also the
// emitter-data record (sub-chunk 513) it is read from.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOEmitterTypes.h"
#include "Engine/UpdateFrequencyParams.h"

class GOSpline;
class RZParticleType;

// The emitter-data record of sub-chunk 513 (176 bytes for version 8, else 240), native.
struct CMChunkEmitterData {
    static constexpr uint32_t kSizeV8 = 176;
    static constexpr uint32_t kSize = 240;

    uint32_t uiFlags = 0;
    uint32_t uiParticleTypeCRC = 0xFFFFFFFFu;
    float fWarmUp = 0.0f;
    float fRate = 0.0f;
    float fScale = 1.0f;
    float fPitchMin = 0.0f, fPitchMax = 0.0f, fYawMin = 0.0f, fYawMax = 0.0f;
    float fSpeedMin = 0.0f, fSpeedMax = 0.0f;
    BUVector3 vExtents{0.0f, 0.0f, 0.0f};
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};
    uint32_t uiMaxParticles = 1;
    float fStartDelay = 0.0f;
    float fDuration = 0.0f;
    float fFarDistance = 0.0f;
    float fFarFade = 0.0f;
    UpdateFrequencyParams mFrequency;
    uint32_t uiSplineCRC = 0xFFFFFFFFu;
    uint32_t uiExtraTypeFlags = 0;
    float fNearDistance = 0.0f;
    float fNearFade = 0.0f;
    BUMatrix mLocal;  // identity for version 8

    CMChunkEmitterData() { mLocal.SetIdentity(); }
    // Reads the record of a sub-chunk payload. False when fewer bytes than the version's
    // record size are given. Any thread.
    bool Read(const uint8_t* data, uint32_t size, uint16_t version);
};

// The emission parameters of a group.
struct GOEmission {
    uint32_t uiFlags = 0;
    BUVector3 vExtents{0.0f, 0.0f, 0.0f};
    float fScale = 1.0f;
    RZParticleType* pType = nullptr;  // one reference held
    float fRate = 0.0f;
    float fInterval = 0.0f;
    float fPitchMin = 0.0f, fPitchMax = 0.0f, fYawMin = 0.0f, fYawMax = 0.0f;
    float fSpeedMin = 0.0f, fSpeedMax = 0.0f;
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};
    uint32_t uiMaxParticles = 0;
};

// One group. Pooled (768 groups, then chunks of 128). Main thread.
class GOEmitterData : public GOEmission {
    BU_POOLED_CLASS(GOEmitterData, 128)

public:
    static void StaticInit();

    // Cleared: no type, no particles, identity local matrix, opacity 1, emission points far
    // away (-10,000,000).
    GOEmitterData();

    float fTimer = 0.0f;        // time to the next emission; negative: emissions are due
    float fTimeLeft = 0.0f;     // of a timed group
    APIParticleData* pParticles = nullptr;
    uint32_t uiNextSlot = 0;
    BUVector3 vBoxCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vBoxHalf{0.0f, 0.0f, 0.0f};
    float fBoxMargin = 0.0f;
    float fFarDistance = FLT_MAX;
    float fFarFade = 0.0f;
    float fNearDistance = 0.0f;
    float fNearFade = 0.0f;
    uint32_t uiLiveCount = 0;
    float fWarmUp = 0.0f;
    float fStartDelay = 0.0f;
    float fDuration = 0.0f;
    uint32_t uiSplineCRC = 0xFFFFFFFFu;
    GOSpline* pSpline = nullptr;
    BUVector3 vWorldPoint{-10000000.0f, -10000000.0f, -10000000.0f};
    BUVector3 vPrevWorldPoint{-10000000.0f, -10000000.0f, -10000000.0f};
    BUMatrix mLocal;
    float fOpacity = 1.0f;
    uint32_t uiExtraTypeFlags = 0;
};
