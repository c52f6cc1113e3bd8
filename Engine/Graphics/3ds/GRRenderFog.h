// GRRenderFog: a camera's fog settings turned into the GPU's fog state: fog mode and colour in
// the state cache and, when the settings change, a new 128-entry fog table written at once into
// the active command buffer. Keeps no instance data. Main thread.
#pragma once

#include <cstdint>

struct PostFx_Fog;

// Built by GRGraphicsMgrImp::SetFog.
struct GRRenderFogParams {
    uint8_t ucEnabled = 0;
    float fNear = 0.0f;
    float fFar = 1.0f;
    const PostFx_Fog* pFog = nullptr;
};

class GRRenderFog {
public:
    // Fog off: mode 0. Fog on: mode 5, the colour (halved at half intensity) and, when the six
    // values of the table differ from the ones last written, a new table.
    void SetupFog(const GRRenderFogParams* params) const;
    // Computes the table and its differences (written by SetupFog).
    void SetupFogLUT(const GRRenderFogParams* params) const;
    // The table of a setting: entry k is the share of a fragment's own colour that survives at
    // depth k / 128; deltas[k] = entry k+1 - entry k (the last towards 1 - amount).
    static void ComputeFogLUT(float nearDistance, float farDistance, float start, float end, float amount,
                              float exponent, float entries[128], float deltas[128]);
    // Forgets the table last written: the next SetupFog with fog on writes one. Called whenever
    // a state cache is invalidated (a rebuilt GPU state may have lost the table).
    static void InvalidateKey() { smbKeyValid = false; }
    static uint32_t GetTableWrites() { return smuiTableWrites; }

private:
    // The six values of the table last written (near, far, exponent, start, end, amount).
    static float smafLastKey[6];
    static bool smbKeyValid;
    static uint32_t smuiTableWrites;
};
