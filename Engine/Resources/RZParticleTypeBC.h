// RZParticleTypeBC: the portable part of the particle-type resource (type 8): life and size
// ranges, the size, colour and scalar curves over the normalised life, texture-animation
// frames and the quad's axes, read from the type's record.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Resources/RZResource.h"

// One texture-animation frame (36 bytes in files): its index and the (u, v) of the four quad
// corners in the order the particle record keeps them.
struct CMParticleAnimFrame {
    static constexpr uint32_t kFileSize = 36;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    uint32_t uiIndex = kEmpty;
    float afUV[8] = {};
};

// The parameter block emitters pass around by address.
struct GOParticleType {
    uint32_t uiFlags = 0;
    BUVector3 vSecondAxis{1.0f, 0.0f, 0.0f};
    BUVector3 vFirstAxis{0.0f, 1.0f, 0.0f};
    float fLifeMin = 1.0f;
    float fLifeMax = 1.0f;
    float fSizeMin = 1.0f;
    float fSizeMax = 1.0f;
    float afKeyTimes[3] = {};   // t1, t2, t3 in normalised life (key 0 is at 0)
    float afSizeCurve[8] = {};  // (x, y) at keys 0 to 3
    float afColourCurve[16] = {};  // (r, g, b, a) at keys 0 to 3
    uint32_t uiFrameCount = 0;
    float fFrameRate = 0.0f;
    float fCyclesPerLife = 0.0f;
    float afScalarCurve[4] = {};
    float fVelocityStretch = 0.0f;
    float fCosFullVisibility = 1.0f;
    float fCosVanishing = 1.0f;
    uint32_t uiUntouched = 0;
};

// The facade's description record.
struct ParticleTypeDesc {
    uint32_t auiLeading[2] = {};
    uint32_t uiFlags = 0;
    float fLifeMin = 0.0f;
    float fLifeMax = 0.0f;
    float fSizeMin = 0.0f;
    float fSizeMax = 0.0f;
    float fFrameRate = 0.0f;
    float fCyclesPerLife = 0.0f;
    float afKeyTimes[3] = {};
    float afSizeCurve[8] = {};
    float afColourCurve[16] = {};
    float afScalarCurve[4] = {};
};

// Type flags the engine reads (the others are the renderer's and are kept as read).
enum ParticleTypeFlags_e : uint32_t {
    kPTFlag_CameraRight = 0x1,
    kPTFlag_CameraUp = 0x2,
    kPTFlag_FramesOverLife = 0x4,
    kPTFlag_LoopFrames = 0x8,
    kPTFlag_AxesInGroupFrame = 0x10,
    kPTFlag_Depth = 0x20,
    kPTFlag_Renderer40 = 0x40,
    kPTFlag_VelocityAligned = 0x400,
    kPTFlag_EmitterFlag400 = 0x1000,
    kPTFlag_NotDrawn = 0x2000,
    kPTFlag_MergeExtraFlags = 0x4000,
    kPTFlag_PivotBits = 0xF8000,
    kPTFlag_DepthSorted = 0x100000,
    kPTFlag_EmitterFlag800 = 0x200000,
    kPTFlag_DrawnInGroupFrame = 0x2000000,
};

// Loaded on its package's loading thread, then read on the main thread.
class RZParticleTypeBC : public RZResource {
public:
    static constexpr uint32_t kRecordSize = 248;        // chunk versions below 16
    static constexpr uint32_t kRecordSizeV16 = 252;     // from version 16 on
    static constexpr uint32_t kCurveSamples = 32;

    explicit RZParticleTypeBC(uint32_t crc);
    ~RZParticleTypeBC() override;

    // Fills the parameter block and the frames from the type's chunk payload: the record (248
    // bytes below version 16, else 252), then when the frame count is non-zero a u32 n and n
    // 36-byte frames. Frames naming an index at or above the frame count are dropped, n is
    // held to the frame count and to the bytes present, and gaps repeat the last frame before
    // them (slot 0 keeps the first frame read when none names 0). A stored life range with a
    // maximum of 0 or less is kept but never divided by. False (nothing changed) when the
    // payload is shorter than its record or no frame memory is left. Any thread (loading).
    bool ReadRecord(const uint8_t* data, uint32_t size, uint16_t version, uint32_t* textureCRC);

    // The facade's description (the two leading words are left as they are).
    void GetDesc(ParticleTypeDesc* desc) const;
    // The pivot position 0 to 8 of a 3 x 3 grid (4 the centre) the flags select.
    static uint32_t GetParticlePivot(uint32_t flags);
    // The corner offsets (x, y) of the four corners of a quad for each of the nine pivots.
    static const float sfPivotOffset[9][4][2];
    // The index of the frame a live particle shows at age over life (0 without frames); a life
    // of 0 or less counts as the start of the life.
    uint32_t ChooseFrame(float age, float life) const;
    // Builds the 32-entry (radius, opacity) table on first use; null when out of memory.
    const float* ComputeParticleCurveSample();

    const GOParticleType& GetParams() const { return mParams; }
    GOParticleType& GetParams() { return mParams; }
    uint32_t GetFlags() const { return mParams.uiFlags; }
    const CMParticleAnimFrame* GetFrames() const { return mpFrames; }
    uint32_t GetFrameCount() const { return mpFrames ? mParams.uiFrameCount : 0; }
    RZResource* GetTexture() const { return mpTexture; }
    uint32_t GetRendererByte() const { return muiRendererByte; }

protected:
    // Frees the frames and the curve table and releases the texture.
    void FreeLoaded();

    GOParticleType mParams;
    RZResource* mpTexture = nullptr;
    CMParticleAnimFrame* mpFrames = nullptr;
    uint32_t muiRendererByte = 0;
    float* mpCurveSamples = nullptr;
};
