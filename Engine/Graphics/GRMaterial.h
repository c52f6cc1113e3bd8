// Materials: how a surface is drawn (textures, the combiner program of each of three contexts,
// blending, alpha test, depth, specular) and the material animations found by name CRC.
// Owners (geometry resources, environment octrees) hold arrays of GRMaterial constructed in
// place and call Load once per material with its chunk.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Graphics/3ds/GRMaterial_3ds.h"
#include "Engine/Graphics/GRMaterialAnimation.h"

class BUStream;
class LDChunk;
class ANMaterialAnim;
struct GO3dObjText;

// The run-time state of one material on one placed object (a 3D object's material slot, an
// environment's material): its animation player, the material drawn in its place, whether it
// is drawn, and the text of a text material. Made on demand, from its pool.
struct MaterialInfo {
    BU_POOLED_CLASS(MaterialInfo, 16)

public:
    enum : uint8_t { kFlag_Visible = 0x1, kFlag_Distortion = 0x2 };
    // Makes the pool's first chunk (128 records, then chunks of 32). Once; main thread (the
    // graphics manager's Init, or the first 3D object class set-up).
    static void StaticInit();

    ANMaterialAnim* pMaterialAnim = nullptr;  // owned by the owner of the record
    uint16_t usDrawMaterial = 0;              // the material drawn in place of this one
    uint8_t ucFlags = kFlag_Visible;
    uint8_t ucSpare = 0;
    float afValues[2] = {};  // distortion parameters
    GO3dObjText* pText = nullptr;  // owned by the owner of the record
    uint32_t auiWords[4] = {};    // for the owner's use
};

class GRMaterial : public GRMaterialImp {
public:
    GRMaterial() = default;
    ~GRMaterial() override = default;

    // Loads the material from its chunk: the animation table sub-chunk, the record sub-chunk,
    // then one sub-chunk per animation. Animations loaded before are deleted first. False
    // (with a diagnostic on "resource") when a sub-chunk is missing or malformed; the material
    // keeps what was read. Loading thread.
    bool Load(BUStream& stream, LDChunk& chunk);
};
