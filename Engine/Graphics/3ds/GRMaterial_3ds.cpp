// The material record and the console material.
#include "Engine/Graphics/3ds/GRMaterial_3ds.h"

#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometryReader.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Decodes a material record from little-endian bytes and turns it into live material state. Load
// checks the chunk's size, reads a version-2 or version-3 record into a stack buffer and has
// ParseV2 or ParseV3 decode it through the shared ParseContext and ParseTail. Only a record that
// parsed reaches Apply, which copies the render fields and swaps the texture references. The base
// class separately owns the animations and a table that is binary searched, so its entries must be
// in ascending CRC order.
float MaterialReadF32(const uint8_t* p) {
    const uint32_t u = RZReadLE32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// One 112-byte context block; false when its counts or texture indices are out of range.
bool ParseContext(const uint8_t* p, CMMaterialContext3DS& c) {
    c.ucTextureCount = p[0];
    for (int i = 0; i < 3; ++i) c.aucTextureIndex[i] = p[1 + i];
    c.ucBufferUpdateMask = p[4];
    c.ucStageCount = p[5];
    c.uiBufferColour = RZReadLE32(p + 8);
    // All six stages are copied whatever the stage count says. They fill bytes 12 to 107, which is
    // why the next field is at 108.
    for (uint32_t s = 0; s < CMMaterialContext3DS::kMaxStages; ++s) std::memcpy(c.aCombiners[s].aucData, p + 12 + 16 * s, 16);
    c.usAnimatedColourStages = RZReadLE16(p + 108);
    c.ucAnimatedIntensity = p[110];
    c.ucLightingStage = p[111];
    // The checks come after the copying, so a rejected context has already been written to c.
    if (c.ucTextureCount > 3 || c.ucStageCount > CMMaterialContext3DS::kMaxStages) return false;
    // Only the indices in use are checked; slots past the texture count may hold any value.
    for (uint32_t i = 0; i < c.ucTextureCount; ++i)
        if (c.aucTextureIndex[i] > 2) return false;
    return true;
}

// The fields after the contexts, at base (0x174 in version 3, 0x104 in version 2).
void ParseTail(const uint8_t* p, CMMaterial3DS& r) {
    r.ucAlphaRef = p[0];
    r.ucNormalMapTexture = p[1];
    r.ucBlendMode = p[2];
    for (int i = 0; i < 3; ++i) r.aucUVSet[i] = p[3 + i];
    for (int i = 0; i < 3; ++i) r.aucAddressMode[i] = p[6 + i];
    // Offsets 9 and 10 are passed over: the address modes end at 8 and this byte is at 0x0B.
    r.ucFlatColourStage = p[0x0B];
    for (int i = 0; i < 3; ++i) r.auiTextureCRC[i] = RZReadLE32(p + 0x0C + 4 * i);
    for (int i = 0; i < 3; ++i) r.aucSpecular[i] = p[0x18 + i];
    r.fSpecularPower = MaterialReadF32(p + 0x1C);
    r.fSpecularIntensity = MaterialReadF32(p + 0x20);
}

}  // namespace

bool CMMaterial3DS::ParseV3(const uint8_t* data) {
    std::memcpy(aucHeader, data, 32);
    uiFlags = RZReadLE32(data + 0x20);
    bool ok = true;
    // ParseContext stands before "&& ok" so that a bad context does not stop the later ones from
    // being filled. Three contexts of 112 bytes from 0x24 end at 0x174, where the tail starts.
    for (uint32_t c = 0; c < kMatContext_Count; ++c)
        ok = ParseContext(data + 0x24 + CMMaterialContext3DS::kSize * c, aContexts[c]) && ok;
    ParseTail(data + 0x174, *this);
    return ok;
}

bool CMMaterial3DS::ParseV2(const uint8_t* data) {
    std::memcpy(aucHeader, data, 32);
    uiFlags = RZReadLE32(data + 0x20);
    bool ok = ParseContext(data + 0x24, aContexts[kMatContext_Standard]);
    ok = ParseContext(data + 0x94, aContexts[kMatContext_FlatColour]) && ok;
    // Version 2 has no HDR block, so the standard context serves for both. The copy comes before
    // the lighting stages are cleared, although the loop covers all contexts either way.
    aContexts[kMatContext_HDR] = aContexts[kMatContext_Standard];
    // Overwrites what ParseContext took from byte 111 of each block.
    for (CMMaterialContext3DS& c : aContexts) c.ucLightingStage = 0;
    ParseTail(data + 0x104, *this);
    return ok;
}

GRMaterialBC::~GRMaterialBC() { FreeAnimations(); }

// Leaves the animation members as a new object has them, so a second call finds nothing to free.
// The material flags are not touched.
void GRMaterialBC::FreeAnimations() {
    for (uint32_t i = 0; i < muiAnimationCount; ++i) delete mppAnimations[i];
    delete[] mppAnimations;
    mppAnimations = nullptr;
    muiAnimationCount = 0;
    // A table without the ownership flag is only forgotten, not deleted. The flag is then set
    // again to match the default.
    if (muiTableFlags & kTableOwnsEntries) delete[] mpTable;
    mpTable = nullptr;
    musTableCount = musTableCapacity = 0;
    muiTableFlags = kTableOwnsEntries;
}

// Binary search over ascending CRCs. With 10, 20, 30, 40, 50 and crc 40, mid is 2, lo becomes 2,
// mid is 3 and the loop breaks on the match.
int GRMaterialBC::FindMatAnimIndexFromCRC(unsigned crc) const {
    const uint32_t n = musTableCount;
    if (n == 0 || !mpTable) return -1;
    uint32_t lo = 0, hi = n - 1, mid = 0;
    if (n >= 3) {
        while (lo + 1 < hi) {
            mid = (lo + hi) / 2;
            if (mpTable[mid].uiCRC < crc) lo = mid;
            else if (mpTable[mid].uiCRC == crc) break;
            else hi = mid;
        }
    }
    // The loop can end with lo and hi adjacent and an end entry never compared, so all three
    // positions are tried. Searching 50 in the example above stops at lo 3, hi 4 and is found
    // through hi. Tables of one or two entries skip the loop and rely on these tests alone.
    if (mpTable[mid].uiCRC == crc) return int(mpTable[mid].uiIndex);
    if (mpTable[lo].uiCRC == crc) return int(mpTable[lo].uiIndex);
    if (mpTable[hi].uiCRC == crc) return int(mpTable[hi].uiIndex);
    return -1;
}

// The contexts are the one member without a default initializer, so they are zeroed here.
GRMaterialImp::GRMaterialImp() { std::memset(maContexts, 0, sizeof(maContexts)); }

GRMaterialImp::~GRMaterialImp() { ReleaseTextures(); }

void GRMaterialImp::ReleaseTextures() {
    // Iterates by reference so that each slot is nulled after its release; a repeated call then
    // releases nothing twice.
    for (RZResource*& t : mapTextures) {
        if (t) t->Release();
        t = nullptr;
    }
}

bool GRMaterialImp::ConvertMatDataV2ToV3(BUStream& stream, CMMaterial3DS* out) {
    uint8_t bytes[CMMaterial3DS::kSizeV2];
    if (!out || stream.Read(bytes, sizeof(bytes)) != sizeof(bytes) || stream.Fail()) return false;
    return out->ParseV2(bytes);
}

bool GRMaterialImp::Load(BUStream& stream, LDChunk& recordChunk) {
    const bool v3 = recordChunk.GetVersion() >= 3;
    const uint32_t need = v3 ? CMMaterial3DS::kSizeV3 : CMMaterial3DS::kSizeV2;
    // A larger chunk is accepted, and only the first need bytes are read from it.
    if (recordChunk.GetSize() < need) {
        VK_LOG("resource", "material: record of version %u holds %u bytes, %u needed: refused",
               recordChunk.GetVersion(), recordChunk.GetSize(), need);
        LDChunk::ReportCorruption(recordChunk.GetType(), recordChunk.GetStartPos(), "material record too short");
        return false;
    }
    CMMaterial3DS record;
    bool ok;
    if (v3) {
        uint8_t bytes[CMMaterial3DS::kSizeV3];
        // The order matters: the bytes are parsed only once the read has filled the whole buffer.
        ok = stream.Read(bytes, sizeof(bytes)) == sizeof(bytes) && !stream.Fail() && record.ParseV3(bytes);
    } else {
        ok = ConvertMatDataV2ToV3(stream, &record);
    }
    if (!ok) {
        VK_LOG("resource", "material: record of version %u unreadable or malformed: refused", recordChunk.GetVersion());
        LDChunk::ReportCorruption(recordChunk.GetType(), recordChunk.GetStartPos(), "material record malformed");
        return false;
    }
    // The members change only from here on, so every refusal above leaves the material as it was.
    Apply(record);
    return true;
}

void GRMaterialImp::Apply(const CMMaterial3DS& r) {
    muiFlags = r.uiFlags;
    mucAlphaRef = r.ucAlphaRef;
    mucBlendMode = r.ucBlendMode;
    mucNormalMap = r.ucNormalMapTexture;
    mucFlatColourStage = r.ucFlatColourStage;
    for (int i = 0; i < 3; ++i) {
        maucUVSet[i] = r.aucUVSet[i];
        maucAddressMode[i] = r.aucAddressMode[i];
        maucSpecular[i] = r.aucSpecular[i];
    }
    mfSpecularPower = r.fSpecularPower;
    mfSpecularIntensity = r.fSpecularIntensity;
    for (uint32_t c = 0; c < kMatContext_Count; ++c) maContexts[c] = r.aContexts[c];
    // Gives back the references of an earlier record and nulls the slots, so a texture skipped
    // below stays null rather than keeping the old one.
    ReleaseTextures();
    for (int i = 0; i < 3; ++i) {
        const uint32_t crc = r.auiTextureCRC[i];
        // Both 0 and kNoTexture mean that the slot names no texture.
        if (crc == 0 || crc == CMMaterial3DS::kNoTexture || !gpResourceMgrPtr) continue;
        mapTextures[i] = gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, crc, true);
    }
}

void GRMaterialImp::RequestSubResourcesLoad(RZResDiscardablePriority_e priority, bool urgent) {
    if (!gpResourceMgrPtr) return;
    for (RZResource* t : mapTextures)
        if (t) gpResourceMgrPtr->AcquireDiscardableData(t, priority, urgent);
}

void GRMaterialImp::RequestSubResourcesUnload(bool urgent) {
    if (!gpResourceMgrPtr) return;
    for (RZResource* t : mapTextures)
        if (t) gpResourceMgrPtr->ReleaseDiscardableData(t, urgent);
}

// Null slots do not count against the result, so it speaks only for textures the material holds.
bool GRMaterialImp::IsAllResPreloaded() const {
    for (RZResource* t : mapTextures)
        if (t && !t->IsResLoaded(false)) return false;
    return true;
}

