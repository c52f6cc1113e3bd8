// The portable material base and the console material: the file record (versions 2 and 3),
// the context records of the combiner programs and the animation table.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRDelayedDeletion.h"
#include "Engine/Resources/CMResourceTypes.h"

class BUStream;
class LDChunk;
class GRMaterialAnimation;
class RZResource;

// Flag bits of a material.
enum GRMaterialFlags_e : uint32_t {
    kMatFlag_DoubleSided = 0x1,
    kMatFlag_SecondTransparency = 0x2,
    kMatFlag_NoProjectedShadows = 0x4,
    kMatFlag_Text = 0x10,
    kMatFlag_Unlit = 0x20,
    kMatFlag_NoFog = 0x80,
    kMatFlag_DepthOffset = 0x100,
    kMatFlag_DepthWrite = 0x800,
    kMatFlag_PrimPath = 0x4000,
    kMatFlag_NoDepthTest = 0x8000,
    kMatFlag_AcceptsDecals = 0x1000000,
    kMatFlag_AcceptsRayTests = 0x2000000,
    kMatFlag_BumpMapped = 0x10000000,
};

// Contexts of a material: standard, HDR, flat colour.
enum CM3DSMaterialContexts_e : uint8_t {
    kMatContext_Standard = 0,
    kMatContext_HDR = 1,
    kMatContext_FlatColour = 2,
    kMatContext_Count = 3,
};

// One combiner stage as stored (16 bytes, read by material rendering).
struct CMMaterialCombiner3DS {
    uint8_t aucData[16];
};

// One context: 112 bytes in the file.
struct CMMaterialContext3DS {
    static constexpr uint32_t kSize = 112;
    static constexpr uint32_t kMaxStages = 6;
    uint8_t ucTextureCount;         // 0 to 3
    uint8_t aucTextureIndex[3];     // material texture bound on texture unit 0, 1, 2
    uint8_t ucBufferUpdateMask;     // bits 0-3 colour, 4-7 alpha
    uint8_t ucStageCount;           // 1 to 6
    uint32_t uiBufferColour;
    CMMaterialCombiner3DS aCombiners[kMaxStages];
    uint16_t usAnimatedColourStages;  // four 4-bit stage numbers, colour 0 in bits 0-3
    uint8_t ucAnimatedIntensity;      // low 4 bits stage, high 4 bits divisor exponent
    uint8_t ucLightingStage;
};

// The material record, version 3 (408 bytes in the file). Version 2 (296 bytes) converts to it.
struct CMMaterial3DS {
    static constexpr uint32_t kSizeV3 = 408;
    static constexpr uint32_t kSizeV2 = 296;
    static constexpr uint32_t kNoTexture = 0xFFFFFFFFu;
    uint8_t aucHeader[32];  // not read by the loader
    uint32_t uiFlags;
    CMMaterialContext3DS aContexts[kMatContext_Count];
    uint8_t ucAlphaRef;
    uint8_t ucNormalMapTexture;
    uint8_t ucBlendMode;
    uint8_t aucUVSet[3];
    uint8_t aucAddressMode[3];
    uint8_t ucFlatColourStage;
    uint32_t auiTextureCRC[3];
    uint8_t aucSpecular[3];
    float fSpecularPower;
    float fSpecularIntensity;

    // Fills the record from the bytes of a version-3 record (kSizeV3 bytes) or a version-2
    // record (kSizeV2 bytes, converted: context 0 and 1 from block A, context 2 from block B,
    // lighting stages 0). False when the record is malformed (a texture count over 3, a stage
    // count over 6, a bound texture index over 2); the record is then unspecified.
    bool ParseV3(const uint8_t* data);
    bool ParseV2(const uint8_t* data);
};

// The portable part: flags, animations and the animation table.
class GRMaterialBC : public GRDelayedDeletion {
public:
    struct AnimEntry {
        uint32_t uiCRC;
        uint32_t uiIndex;
    };
    static constexpr uint32_t kTableOwnsEntries = 0x1;

    GRMaterialBC() = default;
    ~GRMaterialBC() override;

    // The animation index stored with crc in the table, or -1.
    int FindMatAnimIndexFromCRC(unsigned crc) const;

    uint32_t GetFlags() const { return muiFlags; }
    void SetFlags(uint32_t flags) { muiFlags = flags; }
    // The second flags word; materials have none, so it reads 0.
    uint32_t GetFlags2() const { return 0; }
    uint32_t GetAnimationCount() const { return muiAnimationCount; }
    GRMaterialAnimation* GetAnimation(uint32_t i) const { return i < muiAnimationCount ? mppAnimations[i] : nullptr; }
    uint16_t GetAnimTableCount() const { return musTableCount; }
    const AnimEntry* GetAnimTable() const { return mpTable; }

protected:
    // Deletes the animations and (when owned) the table.
    void FreeAnimations();

    uint32_t muiFlags = 0;
    GRMaterialAnimation** mppAnimations = nullptr;
    uint32_t muiAnimationCount = 0;
    AnimEntry* mpTable = nullptr;
    uint16_t musTableCount = 0;
    uint16_t musTableCapacity = 0;
    uint32_t muiTableFlags = kTableOwnsEntries;
};

// The console material: the record's render fields and the three textures (one reference each).
class GRMaterialImp : public GRMaterialBC {
public:
    static constexpr uint8_t kNoIndex = 255;

    GRMaterialImp();
    ~GRMaterialImp() override;

    // Reads the record sub-chunk (version 3 or more: 408 bytes, else a version-2 record of 296
    // bytes, converted) and takes a reference on each named texture that is loaded. False (with
    // a diagnostic) on a short or malformed record; the material is then left unchanged.
    bool Load(BUStream& stream, LDChunk& recordChunk);
    // Fills the material from a parsed record (textures looked up by CRC).
    void Apply(const CMMaterial3DS& record);
    // Reads a version-2 record from the stream and writes it as version 3.
    static bool ConvertMatDataV2ToV3(BUStream& stream, CMMaterial3DS* out);

    void RequestSubResourcesLoad(RZResDiscardablePriority_e priority, bool urgent);
    void RequestSubResourcesUnload(bool urgent);
    // True when every texture is loaded (a material without textures is).
    bool IsAllResPreloaded() const;

    uint8_t GetAlphaRef() const { return mucAlphaRef; }
    uint8_t GetBlendMode() const { return mucBlendMode; }
    uint8_t GetNormalMapTexture() const { return mucNormalMap; }
    uint8_t GetFlatColourStage() const { return mucFlatColourStage; }
    uint8_t GetUVSet(uint32_t i) const { return i < 3 ? maucUVSet[i] : kNoIndex; }
    uint8_t GetAddressMode(uint32_t i) const { return i < 3 ? maucAddressMode[i] : 0; }
    const uint8_t* GetSpecularColour() const { return maucSpecular; }
    float GetSpecularPower() const { return mfSpecularPower; }
    float GetSpecularIntensity() const { return mfSpecularIntensity; }
    RZResource* GetTexture(uint32_t i) const { return i < 3 ? mapTextures[i] : nullptr; }
    const CMMaterialContext3DS& GetContext(uint32_t c) const { return maContexts[c < kMatContext_Count ? c : 0]; }

protected:
    void ReleaseTextures();

    uint8_t mucAlphaRef = 0;
    uint8_t mucBlendMode = 0;
    uint8_t mucNormalMap = kNoIndex;
    uint8_t mucFlatColourStage = 0;
    uint8_t maucUVSet[3] = {kNoIndex, kNoIndex, kNoIndex};
    uint8_t maucAddressMode[3] = {};
    uint8_t maucSpecular[3] = {};
    float mfSpecularPower = 0.0f;
    float mfSpecularIntensity = 0.0f;
    RZResource* mapTextures[3] = {};
    CMMaterialContext3DS maContexts[kMatContext_Count];
};
