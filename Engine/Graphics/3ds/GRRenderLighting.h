// Fragment lighting: loads a draw's selected lights into the GPU's eight light slots, with the
// distance-attenuation tables (once), a spotlight table per slot (when its key changes) and the
// specular colours that go with the material's specular table. Lights already in a slot with
// the same scale code are not sent again. Main thread; the statics are unsynchronised.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"

struct GRLight;
struct GRLightSelection;
class GOLight;

struct GRRenderLightingParams {
    GRLightSelection* pLightSelection;  // null for an unlit draw
    uint32_t uiSpecColour;              // 0x00RRGGBB, 0 without specular
    uint8_t uiSpecLUT;                  // table of the material's curve: 0 = D0, 1 = D1
};

class GRRenderLighting {
public:
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kDistAttnBlockBytes = 8352;
    static constexpr uint32_t kSpotBlockBytes = 1072;

    static void Begin(const GRRenderLightingParams* params);
    static void End();
    static void UploadLight(const GRLight* light, unsigned slot, float lightScale);
    static void UploadSpecColor(const unsigned char* keptSlots, unsigned keptCount, const unsigned char* newSlots,
                                unsigned newCount, unsigned specColour, unsigned specLUT);
    static void DisableDynLighting();
    static void UploadDistAttnTable();
    static void UploadSpotAttnTable(const GOLight* light, unsigned slot);

    // The command blocks of the tables (kDistAttnBlockBytes / kSpotBlockBytes bytes); the
    // spotlight block for the cone cosines' bytes i (outer) and j (inner).
    static void BuildDistAttnBlock(uint32_t* out);
    static void BuildSpotBlock(uint32_t* out, unsigned slot, float cosInner, float cosOuter);
    // One lighting-table block: select the table id, its 256 entries, flush, invalidate and
    // the end marker (1,072 bytes). Returns the word after the block.
    static uint32_t* BuildTableBlock(uint32_t* out, unsigned id, const uint32_t* entries);
    // A table value as 12 bits (0 when not positive or not finite, at most 4095) and a delta
    // as 12 bits (sign 0x800 and magnitude in 1/2048, 0 when zero or not finite).
    static uint32_t LutValue12(float v);
    // Appends a command block to the active command buffer's recording.
    static void SubmitBlock(const uint32_t* words, uint32_t bytes);
    static uint32_t LutDelta12(float d);
    // Forgets every slot and table (a new GPU context; tests).
    static void Reset();

    static GRLight* smppUploadedLights[kSlots];
    static uint8_t smpuiUploadedLightFlags[kSlots];
    static uint8_t smLightScale;
    static uint32_t smpuiDiffCol[kSlots];
    static uint16_t smpuiSpotAttnTableKey[kSlots];
    static bool smbDistAttnTableUploaded;
    // The renderer's half-intensity setting: specular colours are halved.
    static bool smbHalfIntensity;
};
