// The stand-in material loader of geometry resources.
#include "Engine/Resources/RZGeometryMaterial.h"

#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometryReader.h"

// Reads a material's flags and texture CRCs at fixed payload offsets, failing before any member
// changes if the flags don't fit.
bool RZGeometryMaterial::Load(BUStream& stream, LDChunk& chunk) {
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream) || r.Size() < kFlagsOffset + 4) return false;
    muiVersion = chunk.GetVersion();
    r.Skip(kFlagsOffset);
    muiFlags = r.U32();
    // A payload without these 12 bytes still loads, its texture CRCs left untouched.
    if (r.Size() >= kTexturesOffset + 12) {
        r.Seek(kTexturesOffset);
        for (uint32_t& crc : mauiTextureCRC) {
            crc = r.U32();
            // Zero also means no texture, so both forms end as one value.
            if (crc == 0) crc = kNoTexture;
        }
    }
    return r.Ok();
}
