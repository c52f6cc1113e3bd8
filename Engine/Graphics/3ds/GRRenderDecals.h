// GRRenderDecals: the decal pass's GPU set-up: triangle lists of position, colour and texture
// coordinate through the decal entry point, depth test without writes, no culling.
#pragma once

#include <cstdint>

class GRCamera;
class GRTexture;

// State in the active command buffer's cache only. Main thread.
class GRRenderDecals {
public:
    static void Begin(GRCamera* camera);
    // Binds the texture (none: the marks' vertex colour alone) and the blending.
    static void SetupTextureAndCombiners(const GRTexture* texture, bool additive);
    // One batch: vertices and indices at these buffer offsets.
    static void Render(uint32_t vertexOffset, uint32_t indexOffset, uint32_t count, bool byteIndices);
    static void End();
};
