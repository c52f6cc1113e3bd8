// Facade table APIEmitter, reached by game code through gpAPIEmitter: emitter flags, single
// particles, simulation ahead, emission parameters per group, force fields, render-camera
// masks, update frequency, collision tests, and particle-type descriptions and flags.
// Slots: Tables/APIEmitter.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOEmitterField.h"
#include "Engine/GameObj/GOEmitterTypes.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZParticleTypeBC.h"
#include "Engine/UpdateFrequencyParams.h"

struct GetObjParams;
using ResourceHandle = uint32_t;

// Tag and size word of the particle-type description record.
constexpr uint32_t kParticleTypeDescTag = 0x87410000u;
constexpr uint32_t kParticleTypeDescSize = 160;
static_assert(sizeof(ParticleTypeDesc) == kParticleTypeDescSize, "particle-type description is 160 bytes");

#define VK_API_SERVICE Emitter
#include "Engine/GameLogic/GLAPITableDecl.h"
