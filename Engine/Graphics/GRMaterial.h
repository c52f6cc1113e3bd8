// Materials: how a surface is drawn (textures, the combiner program of each of three contexts,
// blending, alpha test, depth, specular) and the material animations found by name CRC.
// Owners (geometry resources, environment octrees) hold arrays of GRMaterial constructed in
// place and call Load once per material with its chunk.
#pragma once

#include <cstdint>

#include "Engine/Graphics/3ds/GRMaterial_3ds.h"
#include "Engine/Graphics/GRMaterialAnimation.h"

class BUStream;
class LDChunk;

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
