// What the emitter's draw hook hands to the particle renderer: the per-slot pre-pass list, the
// vertex layout and the draw record, and the two renderer entry points as an interface. Until
// the particle renderer exists, GOEmitterRenderRecorder stands in for it and keeps the data.
//
// Shared meanings with the renderer's emitter pass: an instance's source is the pass's "parent
// emitter" (CanRender walks it); the pass's "maximum draw distance" is the emitter's clip
// distance, where the largest float means no limit (a group's far distance of 0 in level data
// is stored as the largest float, so 0 never reaches the pass); the byte the hook calls the
// depth flag (type flag 0x20, cleared for HUD cameras) is the renderer's no-fog flag, which
// also selects additive blending.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

class GOEmitterData;
class GRCamera;
class RZParticleType;

// One entry per particle slot: skip (1) or draw (0), and the squared distance from the camera.
struct PrecalcParticles3DS {
    uint8_t ucSkip;
    float fDistanceSq;
};

// One vertex (15 floats): position and age / life; corner u, v and pivot offset x size; up and
// right; alpha.
struct GRParticleVertex3DS {
    float afPosition[4];
    float afUV[4];
    float afUp[3];
    float afRight[3];
    float fAlpha;
};
static_assert(sizeof(GRParticleVertex3DS) == 60, "a particle vertex is 60 bytes");

// One group's draw.
struct GRRenderEmitterParams {
    const RZParticleType* pType = nullptr;
    const void* pIndices = nullptr;  // 6 per particle; 8-bit up to 63 particles, else 16-bit
    const GRParticleVertex3DS* pVertices = nullptr;  // 4 per particle
    uint8_t ucDepth = 0;             // type flag 0x20, cleared for HUD cameras (kind 5): no fog
    uint32_t uiCount = 0;            // particles drawn
    const BUMatrix* pMatrix = nullptr;  // particle space
    const GRCamera* pCamera = nullptr;
};

// The particle renderer's entry points. Main thread, inside the render pass.
class GOEmitterRenderSink {
public:
    virtual ~GOEmitterRenderSink() = default;
    // Four vertices per drawn particle, in pre-pass order; the buffer lives until the frame's
    // buffers are reset. Null when none can be made.
    virtual const GRParticleVertex3DS* GenerateVtxBuffer(unsigned count, const GOEmitterData* group,
                                                         const PrecalcParticles3DS* prepass, const BUVector3& right,
                                                         const BUVector3& up, const BUVector3& forward,
                                                         const BUMatrix& particleSpace, const BUMatrix& camera) = 0;
    virtual void Render(const GRRenderEmitterParams& params) = 0;
};

// Keeps every vertex buffer it makes until Clear, and a record of every draw.
class GOEmitterRenderRecorder : public GOEmitterRenderSink {
public:
    struct Draw {
        const RZParticleType* pType;
        uint32_t uiCount;
        bool bSixteenBit;
        uint8_t ucDepth;
        std::vector<uint16_t> mIndices;  // widened copy
        const GRParticleVertex3DS* pVertices;
        BUMatrix mParticleSpace;
    };

    const GRParticleVertex3DS* GenerateVtxBuffer(unsigned count, const GOEmitterData* group,
                                                 const PrecalcParticles3DS* prepass, const BUVector3& right,
                                                 const BUVector3& up, const BUVector3& forward,
                                                 const BUMatrix& particleSpace, const BUMatrix& camera) override;
    void Render(const GRRenderEmitterParams& params) override;

    // Forgets the draws and the count of buffers made, and frees the vertex buffers (the end of
    // a frame).
    void Clear();
    const std::vector<Draw>& GetDraws() const { return mDraws; }
    uint32_t GetGeneratedCount() const { return muiGenerated; }

private:
    std::vector<std::unique_ptr<GRParticleVertex3DS[]>> mBuffers;
    std::vector<Draw> mDraws;
    uint32_t muiGenerated = 0;
};
