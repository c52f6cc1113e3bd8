// Fragment lighting: light slots, colours, permutation and lighting tables.
#include "Engine/Graphics/3ds/GRRenderLighting.h"

#include <cmath>

#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRPicaCmd.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuGl.h"

// Places the selected lights in hardware light slots and skips uploading those that are already in
// one. Begin compares the selection with the uploaded records, sends the remaining lights to free
// slots through UploadLight, and then sets specular colours, slot order and configuration. End
// switches lighting off but keeps the slot records, so a later Begin can reuse them. Register
// values pass through the command cache, while lookup tables are built as command blocks and sent
// by SubmitBlock. The static members mirror what was last uploaded; Reset clears that mirror so
// that lights and tables are sent again.
GRLight* GRRenderLighting::smppUploadedLights[kSlots] = {};
// Bit 0 marks a spot light; Begin reads it when it picks the configuration.
uint8_t GRRenderLighting::smpuiUploadedLightFlags[kSlots] = {};
// The scale code the uploaded diffuse colours were built with. A selection with another code
// matches no slot, because the scale is baked into those colours.
uint8_t GRRenderLighting::smLightScale = 0;
// Kept per slot because UploadSpecColor needs the diffuse colour of lights that are not uploaded
// again.
uint32_t GRRenderLighting::smpuiDiffCol[kSlots] = {};
uint16_t GRRenderLighting::smpuiSpotAttnTableKey[kSlots] = {};
bool GRRenderLighting::smbDistAttnTableUploaded = false;
// Halves the specular colour in UploadSpecColor; Reset leaves it alone.
bool GRRenderLighting::smbHalfIntensity = false;

namespace {

using grpica::Header;

constexpr unsigned kLC = GRCmdCache::kDirty_LightCommon;
constexpr unsigned kLS = GRCmdCache::kDirty_LightSetting;
constexpr unsigned kCfg = GRCmdCache::kDirty_LightConfig;

// Negative values and NaN give 0, and the upper bound is tested before the cast, since converting
// a float out of range is undefined. Fractions are cut off: 254.9 gives 254.
uint32_t Sat255(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : uint32_t(v);
}


// A world point (w 1) or direction (w 0) in the space of the lit normals: the graphics
// manager's fragment-light matrix, which the rendering camera sets up (none: world space).
BUVector3 ToLightingSpace(const BUVector3& v, float w) {
    const BUVector4* r = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetFragLightMatrix() : nullptr;
    if (!r) return v;
    // With w 1 the fourth column adds the translation for positions; with w 0 it drops out, so
    // directions are only rotated and scaled.
    return BUVector3(r[0].x * v.x + r[0].y * v.y + r[0].z * v.z + r[0].w * w,
                     r[1].x * v.x + r[1].y * v.y + r[1].z * v.z + r[1].w * w,
                     r[2].x * v.x + r[2].y * v.y + r[2].z * v.z + r[2].w * w);
}

// One 256-entry table (select, entries, padding word); returns the next write position.
uint32_t* Table(uint32_t* p, unsigned id, const uint32_t* entries) {
    *p++ = id << 8;
    *p++ = Header(0x01C5);
    *p++ = entries[0];
    *p++ = Header(0x01C8, 0xF, 255);
    // Entry 0 stands before the header because a PICA command puts its first parameter there; the
    // other 255 follow it.
    for (unsigned k = 1; k < 256; ++k) *p++ = entries[k];
    *p++ = 0;
    // A table takes 260 words: 4 up to the second header, 255 entries and the padding word, which
    // keeps the count even.
    return p;
}

// Flush, invalidate, end marker and two zero words.
uint32_t* Tail(uint32_t* p) {
    *p++ = 1;
    *p++ = Header(0x0111);
    *p++ = 1;
    *p++ = Header(0x0110);
    *p++ = 0x12345678;
    *p++ = Header(0x0010);
    *p++ = 0;
    *p++ = 0;
    // The tail adds 8 words and is needed once per block, so one table makes 268 words and the
    // eight distance tables make 8 * 260 + 8 = 2088.
    return p;
}

}  // namespace

// Without an active command buffer the block is dropped. The threshold check gets the block's size
// before the words are added, so it has to come first.
void GRRenderLighting::SubmitBlock(const uint32_t* words, uint32_t bytes) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    b->GetCurrentCmdList().CheckThreshold(bytes);
    platform::GpuAdd3DCommand(words, bytes, true);
    platform::GpuGlGetError();
}

// Forgetting the records makes the next Begin find no match, so it uploads its lights and the
// distance tables anew.
void GRRenderLighting::Reset() {
    for (unsigned i = 0; i < kSlots; ++i) {
        smppUploadedLights[i] = nullptr;
        smpuiUploadedLightFlags[i] = 0;
        smpuiDiffCol[i] = 0;
        smpuiSpotAttnTableKey[i] = 0;
    }
    smLightScale = 0;
    smbDistAttnTableUploaded = false;
}

// The table is a straight fall from 1 to nearly 0, with the value in the low 12 bits and the step
// to the next entry above them. Entry 128 holds 4096 - 2048 = 2048, or 0.5. Entry 0 would be 4096,
// which does not fit 12 bits, so 0xFFF stands in. The step 0x808 is -8/2048, the same -1/256 as
// 16/4096.
void GRRenderLighting::BuildDistAttnBlock(uint32_t* out) {
    uint32_t entries[256];
    entries[0] = 0x808FFF;
    for (unsigned j = 1; j < 255; ++j) entries[j] = (4096u - 16u * j) | 0x808u << 12;
    // The last entry keeps its value of 16 but has no step, as no entry follows it.
    entries[255] = 16;
    uint32_t* p = out;
    // Tables 16 to 23 serve one slot each. They can be identical because UploadLight scales each
    // light's range to 0..1.
    for (unsigned t = 0; t < 8; ++t) p = Table(p, 16 + t, entries);
    Tail(p);
}

// With an outer cosine of 0.5 and an inner one of 0.75, i is 127, j is 191 and the step is 1 /
// 63.75. Entries 0 to 126 are 0, entry 127 is one step or 64, the ramp climbs to entry 190, and
// from 191 on the value is 4095.
void GRRenderLighting::BuildSpotBlock(uint32_t* out, unsigned slot, float cosInner, float cosOuter) {
    const float fi = cosOuter * 255.0f, fj = cosInner * 255.0f;
    const unsigned i = fi > 0.0f ? (fi >= 255.0f ? 255u : unsigned(fi)) : 0u;
    const unsigned j = fj > 0.0f ? (fj >= 255.0f ? 255u : unsigned(fj)) : 0u;
    // Equal cosines divide by zero here, but then i equals j, no entry lies on the ramp, and
    // LutDelta12 turns the infinity into 0.
    const float step = 1.0f / (cosInner * 255.0f - cosOuter * 255.0f);
    const uint32_t delta = LutDelta12(step);
    uint32_t entries[256];
    // Off below the outer cosine, a ramp up to the inner one, full above; an inner index at or
    // below the outer one gives a step with no ramp.
    unsigned n = 1;
    for (unsigned k = 0; k < 256; ++k) {
        if (k >= j && k >= i) entries[k] = 4095;
        else if (k < i || k == 0) entries[k] = 0;
        else entries[k] = GRRenderLighting::LutValue12(float(n++) * step) | delta << 12;
    }
    BuildTableBlock(out, 8 + slot, entries);
}

uint32_t* GRRenderLighting::BuildTableBlock(uint32_t* out, unsigned id, const uint32_t* entries) {
    return Tail(Table(out, id, entries));
}

// Fixed point with 12 fraction bits: 0.5 gives 2048, and 1 is held at 4095. The subtraction test
// catches infinity and NaN, for which v - v is not 0.
uint32_t GRRenderLighting::LutValue12(float v) {
    if (!(v > 0.0f) || !(v - v == 0.0f)) return 0;
    const float s = v * 4096.0f;
    return s >= 4095.0f ? 4095u : uint32_t(s);
}

// Bit 11 is the sign and the lower 11 bits are the size in steps of 1/2048, so -1/256 gives 0x800
// + 8 = 0x808.
uint32_t GRRenderLighting::LutDelta12(float d) {
    if (d == 0.0f || !(d - d == 0.0f)) return 0;
    const float a = std::fabs(d) * 2048.0f;
    return (d < 0.0f ? 0x800u : 0u) | (a >= 2047.0f ? 2047u : uint32_t(a));
}

void GRRenderLighting::UploadDistAttnTable() {
    static uint32_t block[kDistAttnBlockBytes / 4];
    BuildDistAttnBlock(block);
    SubmitBlock(block, kDistAttnBlockBytes);
    smbDistAttnTableUploaded = true;
}

void GRRenderLighting::UploadSpotAttnTable(const GOLight* light, unsigned slot) {
    if (slot >= kSlots) return;
    const float fi = light->GetCosOuter() * 255.0f, fj = light->GetCosInner() * 255.0f;
    const unsigned i = fi > 0.0f ? unsigned(fi) : 0u, j = fj > 0.0f ? unsigned(fj) : 0u;
    // The outer index goes in the high byte and the inner in the low one: 127 and 191 give 0x7FBF.
    // A slot whose key is unchanged keeps its table, which saves a block of 1072 bytes.
    const uint16_t key = uint16_t(i << 8 | (j & 0xFF));
    if (key == smpuiSpotAttnTableKey[slot]) return;
    uint32_t block[kSpotBlockBytes / 4];
    BuildSpotBlock(block, slot, light->GetCosInner(), light->GetCosOuter());
    SubmitBlock(block, kSpotBlockBytes);
    smpuiSpotAttnTableKey[slot] = key;
}

void GRRenderLighting::UploadLight(const GRLight* record, unsigned slot, float lightScale) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || slot >= kSlots || !record || !record->pLight) return;
    const GOLight& l = *record->pLight;
    const uint32_t flags = l.GetLightFlags();
    const bool spot = (flags & GOLightBC::kLightFlag_Spot) != 0;
    const bool directional = (flags & GOLightBC::kLightFlag_Directional) != 0;
    // A light flagged both directional and point counts as directional.
    const bool point = (flags & GOLightBC::kLightFlag_Point) != 0 && !directional;
    const uint8_t bit = uint8_t(1u << slot);
    c->Set(c->muiLightSpotMask, spot ? (c->muiLightSpotMask | bit) : (c->muiLightSpotMask & ~bit), kLC, 0x20);
    // Spot lights fade with distance as point lights do; directional ones have no position to
    // measure from.
    c->Set(c->muiLightDistAttnMask, !directional ? (c->muiLightDistAttnMask | bit) : (c->muiLightDistAttnMask & ~bit),
           kLC, 0x20);
    c->Set(c->muiDirectionalMask, directional ? (c->muiDirectionalMask | bit) : (c->muiDirectionalMask & ~bit), kCfg,
           bit);
    if (spot) UploadSpotAttnTable(&l, slot);

    // Intensity, fade and scale are folded into the diffuse colour. With a product of 255, the
    // colour (1, 0.5, 0) packs to 0xFF7F00.
    const float k = l.GetIntensity() * record->fFade * lightScale * 255.0f;
    const BUVector3& col = l.GetColour();
    const uint32_t diffuse = Sat255(col.x * k) << 16 | Sat255(col.y * k) << 8 | Sat255(col.z * k);
    c->Set(c->muiDiffuse[slot], diffuse, kLS, 1u << slot);
    smpuiDiffCol[slot] = diffuse;

    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    BUVector3 direction(0, 0, 0);
    if (!point) {
        direction = ToLightingSpace(l.GetWorldMatrix().GetRow(2), 0.0f);
        b->SetFragLightDir(slot, &direction);
    }
    if (directional) {
        const BUVector3 neg(-direction.x, -direction.y, -direction.z);
        // A directional light's position register takes the vector towards the light, hence the
        // negated direction.
        b->SetFragLightPos(slot, &neg);
    } else {
        const BUVector3 pos = ToLightingSpace(l.GetWorldMatrix().GetRow(3), 1.0f);
        b->SetFragLightPos(slot, &pos);
        const float span = l.GetRangeEnd() - l.GetRangeStart();
        // Scale and bias map distance to (d - start) / (end - start). A range of 10 to 30 gives
        // 0.05 and -0.5, so distance 20 lands at 0.5, halfway down the table. An empty range gives
        // 0 for both, which reads the table's first entry at any distance.
        const float scale = span != 0.0f ? 1.0f / span : 0.0f;
        c->Set(c->mfAttnScale[slot], scale, kLS, 0x1000000u << slot);
        c->Set(c->mfAttnBias[slot], -l.GetRangeStart() * scale, kLS, 0x10000u << slot);
    }
    // Begin compares this pointer only for identity; the record is not owned here.
    smppUploadedLights[slot] = const_cast<GRLight*>(record);
    smpuiUploadedLightFlags[slot] = spot ? 1 : 0;
}

// Must run after the uploads, because it reads the diffuse colours they store. Kept lights are
// included, since the specular colour comes from the parameters and can change while a light stays
// in its slot.
void GRRenderLighting::UploadSpecColor(const unsigned char* keptSlots, unsigned keptCount, const unsigned char* newSlots,
                                       unsigned newCount, unsigned specColour, unsigned specLUT) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    float r = float((specColour >> 16) & 0xFF), g = float((specColour >> 8) & 0xFF), bl = float(specColour & 0xFF);
    if (smbHalfIntensity) {
        r *= 0.5f;
        g *= 0.5f;
        bl *= 0.5f;
    }
    auto apply = [&](unsigned slot) {
        if (slot >= kSlots) return;
        const uint32_t d = smpuiDiffCol[slot];
        // The brightness of the light's diffuse colour, from 0 to 1, scales the specular colour,
        // so a dim light gives a dim highlight. Diffuse white leaves the colour nearly unchanged
        // and black turns it off.
        const float lum = float((d >> 16) & 0xFF) * (0.3f / 255.0f) + float((d >> 8) & 0xFF) * (0.59f / 255.0f) +
                          float(d & 0xFF) * (0.11f / 255.0f);
        const uint32_t colour = Sat255(r * lum) << 16 | Sat255(g * lum) << 8 | Sat255(bl * lum);
        // The colour goes to one of the two specular terms and the other is cleared, so a value
        // left from an earlier choice adds nothing.
        c->Set(c->muiSpecular0[slot], specLUT == 0 ? colour : 0u, kLC, 0x200u << slot);
        c->Set(c->muiSpecular1[slot], specLUT == 0 ? 0u : colour, kLC, 0x20000u << slot);
    };
    for (unsigned i = 0; i < keptCount; ++i) apply(keptSlots[i]);
    for (unsigned i = 0; i < newCount; ++i) apply(newSlots[i]);
}

void GRRenderLighting::DisableDynLighting() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->muiDiffuse[0], 0u, kLS, 0x1);
    c->Set(c->muiSpecular0[0], 0u, kLC, 0x200);
    c->Set(c->muiSpecular1[0], 0u, kLC, 0x20000);
    // Every entry points at slot 0, whose colours have just been set to black.
    for (unsigned i = 0; i < kSlots; ++i) c->Set(c->muiLightPerm[i], 0u, kLC, 0x4);
    // Slot 0 no longer holds its light's colour, so its record is dropped and that light is
    // uploaded again; the other slots remain usable.
    smppUploadedLights[0] = nullptr;
}

void GRRenderLighting::Begin(const GRRenderLightingParams* params) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    const GRLightSelection* s = params ? params->pLightSelection : nullptr;
    // Null parameters or a null selection switch lighting off and return before any slot is
    // touched.
    c->Set(c->muiLightEnable, s ? 1u : 0u, kLC, 0x1);
    if (!s) {
        c->Set(c->muiLightCount, 0u, kLC, 0x2);
        return;
    }
    c->Set(c->muiGlobalAmbient, s->uiAmbient, kLC, 0x8);
    const unsigned count = s->uiCount < kSlots ? s->uiCount : kSlots;
    c->Set(c->muiLightCount, count, kLC, 0x2);
    // The ambient colour is already set, so a selection without lights is still lit by it.
    if (count == 0) {
        DisableDynLighting();
        return;
    }
    if (!smbDistAttnTableUploaded) UploadDistAttnTable();

    bool freeSlot[kSlots] = {true, true, true, true, true, true, true, true};
    unsigned char kept[kSlots], fresh[kSlots];
    const GRLight* toUpload[kSlots];
    unsigned keptCount = 0, uploadCount = 0;
    const bool same = s->uiScaleCode == smLightScale;
    for (unsigned k = 0; k < count; ++k) {
        int found = -1;
        if (same) {
            for (unsigned e = 0; e < kSlots; ++e) {
                if (smppUploadedLights[e] == s->apLights[k]) {
                    found = int(e);
                    break;
                }
            }
        }
        // A record listed twice finds its slot already claimed the second time and is uploaded to
        // another one.
        if (found >= 0 && freeSlot[found]) {
            freeSlot[found] = false;
            kept[keptCount++] = uint8_t(found);
        } else {
            toUpload[uploadCount++] = s->apLights[k];
        }
    }
    // Stored after the comparison above and before the uploads, which use the new scale.
    smLightScale = uint8_t(s->uiScaleCode);
    unsigned next = 0;
    for (unsigned u = 0; u < uploadCount; ++u) {
        while (next < kSlots && !freeSlot[next]) ++next;
        // Kept and new lights together number at most kSlots, so a free slot exists for each
        // upload and fresh is filled before it is read below.
        if (next >= kSlots) break;
        freeSlot[next] = false;
        fresh[u] = uint8_t(next++);
    }
    for (unsigned u = 0; u < uploadCount; ++u) UploadLight(toUpload[u], fresh[u], s->fLightScale);
    if (params->uiSpecColour) UploadSpecColor(kept, keptCount, fresh, uploadCount, params->uiSpecColour, params->uiSpecLUT);

    unsigned entry = 0;
    for (unsigned slot = 0; slot < kSlots; ++slot)
        if (!freeSlot[slot]) c->Set(c->muiLightPerm[entry++], slot, kLC, 0x4);
    for (; entry < kSlots; ++entry) c->Set(c->muiLightPerm[entry], 0u, kLC, 0x4);

    uint8_t config = 0;
    if (params->uiSpecLUT != 0) {
        config = 2;
        for (unsigned i = 0; i < kSlots; ++i)
            if (smpuiUploadedLightFlags[i] & 1) config = 6;
    }
    c->Set(c->muiLightEnvConfig, config, kLC, 0x10);
}

// Clears the enable, count and configuration and nothing else, so colours, tables and slot records
// carry over to the next Begin.
void GRRenderLighting::End() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->muiLightEnable, 0u, kLC, 0x1);
    c->Set(c->muiLightCount, 0u, kLC, 0x2);
    c->Set(c->muiLightEnvConfig, 0u, kLC, 0x10);
}
