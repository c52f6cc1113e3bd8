// GRRenderEmitter: the particle renderer. Turns a particle group's live particles into quads
// (four 60-byte vertices each, in the frame's device scratch memory) and records the group's
// indexed draw with the uber-shader's Emitter entry point. Keeps no data; its one instance is
// the emitters' render sink while the emitter pass draws. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/3ds/GOEmitterRenderSink.h"

class GOGameObj;
class GRCamera;

class GRRenderEmitter : public GOEmitterRenderSink {
public:
    // Vertex-shader registers: the type's curve constants, then both eyes' view x world rows.
    static constexpr unsigned kTypeConstantRegister = 11;
    static constexpr unsigned kViewRegister = 5;

    // count particles of the group whose pre-pass entry says draw, four vertices each, in slot
    // order. Null for count 0 or when no memory can be had.
    const GRParticleVertex3DS* GenerateVtxBuffer(unsigned count, const GOEmitterData* group,
                                                 const PrecalcParticles3DS* prepass, const BUVector3& right,
                                                 const BUVector3& up, const BUVector3& forward,
                                                 const BUMatrix& particleSpace, const BUMatrix& camera) override;
    // Records the group's draw into the active command buffer and puts back the states later
    // passes rely on (depth writes, culling, primitive mode, texture unit 0, stage-0 scale).
    void Render(const GRRenderEmitterParams& params) override;

    // Index buffer (8-bit below 255 vertices, else 16-bit), the five attributes, stride 60.
    static void SetupVtxArrays(const void* indices, unsigned indexCount, const GRParticleVertex3DS* vertices,
                               unsigned vertexCount);
    // Combiner stage 0 (texture x vertex colour, the vertex colour alone while unit 0 is off;
    // doubled unless at half intensity) and the blend (additive with type flag 0x20, else alpha).
    static void SetupCombiners(const RZParticleType* type);

    // Draws an emitter (a GOEmitterImp) for a camera through this renderer.
    static void RenderEmitterObj(GOGameObj* emitter, GRCamera* camera, float distance);
    static GRRenderEmitter& Instance();

    // Fade helpers of GenerateVtxBuffer: the near-distance fade for a squared distance, and
    // the facing mapping of a cosine between low and high.
    static float DistanceFade(float distanceSq, float nearDistance, float nearFade);
    static float FacingFade(float x, float low, float high);

    // Draws recorded since the last ResetCounters (traces, benchmarks).
    static uint32_t GetDrawCount() { return smuiDraws; }
    static void ResetCounters() { smuiDraws = 0; }

private:
    static uint32_t smuiDraws;
};
