// Loading of a material chunk: the animation table, the record and the animations.
#include "Engine/Graphics/GRMaterial.h"

#include <new>

#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometryReader.h"
#include "Platform/Os/Log.h"

// Fills a material in stream order: the animation table, the record read by the base class, then
// the animations. The table's entry count drives the rest, since it also sets how many animation
// sub-chunks must follow. A failure returns false without undoing what the members already hold.
BU_POOLED_CLASS_DEFINE(MaterialInfo, 16);

void MaterialInfo::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // Keeps the pool's result, so a failed set-up is tried again on the next call.
    sbDone = sPool.StaticInit(128, 32);
}

bool GRMaterial::Load(BUStream& stream, LDChunk& chunk) {
    FreeAnimations();
    LDChunk sub;
    if (!chunk.ReadSub(sub, stream)) {
        VK_LOG("resource", "material: no animation table: refused");
        return false;
    }
    RZGeometryReader r;
    if (!r.ReadPayload(sub, stream)) return false;
    const uint32_t n = r.U32();
    // An entry takes 8 bytes, so 3 entries need 24 left; the 0xFFFF limit lets the count fit the
    // 16-bit members set below.
    if (!r.Ok() || n > 0xFFFF || uint64_t(n) * 8 > r.Remaining()) {
        VK_LOG("resource", "material: animation table of %u entries in %u bytes: refused", n, r.Size());
        LDChunk::ReportCorruption(sub.GetType(), sub.GetStartPos(), "material animation table count");
        return false;
    }
    AnimEntry* table = nullptr;
    if (n > 0) {
        table = new (std::nothrow) AnimEntry[n];
        if (!table) return false;
        for (uint32_t i = 0; i < n; ++i) {
            table[i].uiCRC = r.U32();
            table[i].uiIndex = r.U32();
            // Equal neighbouring CRCs pass, descending ones do not; with n = 3 the highest index
            // accepted is 2.
            if (table[i].uiIndex >= n || (i && table[i].uiCRC < table[i - 1].uiCRC)) {
                VK_LOG("resource", "material: animation table entry %u out of order or range: refused", i);
                delete[] table;
                return false;
            }
        }
    }
    mpTable = table;
    musTableCount = musTableCapacity = uint16_t(n);
    muiTableFlags = kTableOwnsEntries;
    if (!chunk.ReadSub(sub, stream)) {
        VK_LOG("resource", "material: no record: refused");
        return false;
    }
    if (!GRMaterialImp::Load(stream, sub)) return false;
    if (n == 0) return true;
    mppAnimations = new (std::nothrow) GRMaterialAnimation*[n]();
    if (!mppAnimations) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!chunk.ReadSub(sub, stream)) {
            VK_LOG("resource", "material: animation %u of %u missing: refused", i, n);
            return false;
        }
        GRMaterialAnimation* a = new (std::nothrow) GRMaterialAnimation();
        if (!a) return false;
        // Stored and counted before it loads, so an animation that fails stays reachable through
        // the array.
        mppAnimations[muiAnimationCount++] = a;
        if (!a->Load(sub, stream)) return false;
    }
    return true;
}
