// Fog: the fog unit's mode, colour and depth table.
#include "Engine/Graphics/3ds/GRRenderFog.h"

#include <cmath>
#include <cstring>

#include "Engine/GameObj/3ds/GOCameraImp.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Platform/Os/Log.h"

// Maps fog settings to cached mode and colour state, and to a 128-entry table recorded directly
// into the active command buffer. SetupFog is the entry point: it sets the cached state, compares
// six inputs with a static key and, on a difference, has SetupFogLUT compute and write the table.
// The key is shared by all instances, so it describes the last table written through SetupFog,
// whichever object did it.
float GRRenderFog::smafLastKey[6] = {};
bool GRRenderFog::smbKeyValid = false;
uint32_t GRRenderFog::smuiTableWrites = 0;

namespace {

using D = GRCmdCache;

uint32_t FogIndex(float x) {
    // Truncated; negative (and not-a-number) values give 0, the table ends at 128.
    if (!(x > 0.0f)) return 0;
    // Clamped before the cast, since converting a float too large for uint32_t is undefined; 127.9
    // gives 127.
    return x >= 128.0f ? 128u : uint32_t(x);
}

uint8_t FogByte(float c) {
    float v = c * 255.0f;
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    return uint8_t(v);
}

}  // namespace

// Table depth is A + B / z, which is 0 at near and 1 at far, so n and f must differ.
void GRRenderFog::ComputeFogLUT(float n, float f, float s0, float e, float a, float p, float entries[128],
                                float deltas[128]) {
    const float A = f / (f - n);
    const float B = -A * n;
    const float s = s0 > n ? s0 : n;
    float r = e - s;
    // Keeps the division below valid when end is not beyond start.
    if (!(r > 1.17549435e-38f)) r = 1.17549435e-38f;
    // Start's index rounds up (12.3 gives 13, 12.0 stays 12), while end's truncates.
    const uint32_t i0 = FogIndex(0.9999f + (B / s + A) * 128.0f);
    const uint32_t i1 = FogIndex((B / e + A) * 128.0f);
    for (uint32_t k = 0; k < i0 && k < 128; ++k) entries[k] = 1.0f;
    for (uint32_t k = i0; k < i1; ++k) {
        // Inverts the depth mapping: with near 1 and far 101, k = 64 gives z of about 1.98.
        const float z = B / (float(k) * 0.0078125f - A);
        entries[k] = 1.0f - std::pow((z - s) / r, p) * a;
    }
    // Runs last, so if end lies before start the table steps straight to 1 - a at end.
    for (uint32_t k = i1; k < 128; ++k) entries[k] = 1.0f - a;
    for (uint32_t k = 0; k < 127; ++k) deltas[k] = entries[k + 1] - entries[k];
    deltas[127] = (1.0f - a) - entries[127];
}

void GRRenderFog::SetupFogLUT(const GRRenderFogParams* params) const {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b || !params || !params->pFog) return;
    const float* v = params->pFog->afValues;
    float entries[128], deltas[128];
    ComputeFogLUT(params->fNear, params->fFar, v[0], v[1], v[5], params->pFog->fGamma, entries, deltas);
    b->SetFogLUT(entries, deltas);
    ++smuiTableWrites;
}

void GRRenderFog::SetupFog(const GRRenderFogParams* params) const {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !params) return;
    // The key stays valid while fog is off, so switching it back on with equal values writes no
    // table.
    if (!params->ucEnabled || !params->pFog) {
        c->Set(c->muiFogMode, 0, D::kDirty_FBCache, 0x20000);
        c->Set(c->muiFogFlip, 0, D::kDirty_FBCache, 0x20000);
        return;
    }
    c->Set(c->muiFogMode, 5, D::kDirty_FBCache, 0x20000);
    c->Set(c->muiFogFlip, 0, D::kDirty_FBCache, 0x20000);
    const float* v = params->pFog->afValues;
    const bool half = gpGraphicsMgrPtr && gpGraphicsMgrPtr->IsHalfIntensity();
    for (unsigned k = 0; k < 3; ++k) {
        uint8_t byte = FogByte(v[2 + k]);
        if (half) byte = uint8_t(byte >> 1);
        c->Set(c->muiFogColor[k], byte, D::kDirty_Common, 0x800);
    }
    // The table depends on exactly these six values: compared one by one (bit patterns, so a
    // value that is not a number still matches itself).
    const float key[6] = {params->fNear, params->fFar, params->pFog->fGamma, v[0], v[1], v[5]};
    if (smbKeyValid && std::memcmp(key, smafLastKey, sizeof key) == 0) return;
    SetupFogLUT(params);
    std::memcpy(smafLastKey, key, sizeof key);
    smbKeyValid = true;
    VK_LOG("render", "fog table: near %g far %g start %g end %g amount %g", double(key[0]), double(key[1]),
           double(key[3]), double(key[4]), double(key[5]));
}
