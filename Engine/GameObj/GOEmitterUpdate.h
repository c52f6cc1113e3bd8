// The free functions of the particle update: integration and ageing of a batch, animation
// frames, and the group box.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOEmitterTypes.h"

class GOEmitterData;
class RZParticleTypeBC;
struct GOEmission;

// Ages the live particles of a batch by `step`: a particle whose new age leaves [0, life] dies
// (age -1.0, not moved, counted in deaths); the others move by velocity x step and widen
// (lo, hi). Returns the number alive after the step.
uint32_t BatchStdUpdate(APIParticleData* particles, unsigned n, BUVector3& lo, BUVector3& hi, float step,
                        unsigned& deaths);
// Copies each live particle's current animation frame into it.
void BatchTypeAnimsUpdate(APIParticleData* particles, unsigned n, const RZParticleTypeBC* type);
// The group box before integration: empty for logic-emitting groups, else the group's origin
// grown by its emission volume.
void GetTypeBaseBBox(const GOEmission* group, const BUMatrix& w, BUVector3& lo, BUVector3& hi);
// For group-frame particles: the box brought into world space.
void CalculateNewBoundingBox(uint32_t flags, BUVector3& lo, BUVector3& hi, const BUMatrix& w);
// Stores centre and half-extents grown by the type's size margin (nothing for an empty box).
void UpdateBoundingBox(GOEmitterData* group, const RZParticleTypeBC* type, const BUVector3& lo, const BUVector3& hi);
