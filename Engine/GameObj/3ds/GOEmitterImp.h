// GOEmitterImp: the emitter's draw hook: per group the particles to draw for a camera, the
// index buffer (optionally depth-sorted) and the vertex buffer, cached per camera and frame and
// shared by instances where the result cannot differ, handed to the particle renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/GameObj/GOEmitterBC.h"
#include "Engine/GameObj/3ds/GOEmitterRenderSink.h"

class GRCamera;

// The camera a draw is made for: the camera object (the cache's identity), its world matrix,
// its kind (5: HUD camera) and the engine frame.
struct GOEmitterRenderView {
    const GRCamera* pCamera = nullptr;
    BUMatrix mCameraWorld;
    uint32_t uiCameraKind = 0;
    uint32_t uiFrame = 0;
};

// Main thread, inside the render pass.
class GOEmitterImp : public GOEmitterBC {
public:
    // Most particles one group draws: 4 vertices each must fit 16-bit indices.
    static constexpr uint32_t kMaxDrawnParticles = 16384;
    // Groups of at most this many drawn particles use 8-bit indices.
    static constexpr uint32_t kMaxEightBitParticles = 63;

    struct ParticlesIdxBufParams3DS {
        const GOEmitterRenderView* pView;
        GOEmitterData* pGroup;
        uint32_t uiGroup;
        const PrecalcParticles3DS* pPrepass;
        uint32_t uiCount;
        BUMatrix mParticleSpace;
    };

    explicit GOEmitterImp(uint32_t identifier) : GOEmitterBC(identifier) {}

    // Draws every group for the view through the installed renderer (the recorder when none).
    void Render(const GOEmitterRenderView& view);
    // The group's index buffer for the view's camera and frame (cached); its width in sixteenBit.
    const void* GetIdxBuffer(const ParticlesIdxBufParams3DS& params, bool* sixteenBit);
    // Quad axes, camera position and particle-space matrix for a group (see the .cpp).
    void CalculateOrientation(const GOEmitterData* group, const BUMatrix& camera, BUVector3& right, BUVector3& up,
                              BUVector3& forward, BUVector3& cameraPos, BUMatrix& particleSpace) const;

    // The renderer the hooks hand their data to (null: the shared recorder).
    static void SetRenderSink(GOEmitterRenderSink* sink);
    static GOEmitterRenderRecorder& GetRecorder();

private:
    struct CacheKey {
        const GRCamera* pCamera = nullptr;
        uint32_t uiFrame = 0;
        bool bValid = false;
        bool Matches(const GOEmitterRenderView& v) const { return bValid && pCamera == v.pCamera && uiFrame == v.uiFrame; }
        void Set(const GOEmitterRenderView& v) {
            pCamera = v.pCamera;
            uiFrame = v.uiFrame;
            bValid = true;
        }
    };
    struct GroupCache {
        std::vector<uint8_t> mIndices;
        bool bSixteenBit = false;
        CacheKey mIndexKey;
        const GRParticleVertex3DS* pVertices = nullptr;
        CacheKey mVertexKey;
    };
    struct SortPair {
        uint32_t uiQuad;
        float fKey;
    };

    // Fills the pre-pass list for a camera position; returns the number of particles drawn.
    static uint32_t BuildPrepass(const GOEmitterData* group, const BUVector3& cameraPos, std::vector<PrecalcParticles3DS>& out);

    GroupCache maCaches[kMaxGroups];
};
