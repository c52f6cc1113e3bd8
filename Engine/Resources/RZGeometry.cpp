// The geometry resource: loading and validating the load-time part, streaming the buffers into
// device memory (primitives switch between stored offsets and GPU addresses) and out again.
#include "Engine/Resources/RZGeometry.h"

#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryHeaps.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZGeometryReader.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {

// Loads a mesh in two stages. Load builds the lasting part: one block holding materials, their
// names and the primitive records, which LoadInfo sizes and LoadLOD fills. LoadDiscardableData
// later brings in the index and vertex buffers and the optional morph and soft-body blocks, and
// adds the buffers' GPU base to each primitive's stored offsets. UnloadLOD subtracts the same
// base, so the streamed part can come and go while the records stay. Streamed data has to be
// dropped before the records are freed, because undoing it walks them.
constexpr uint32_t kNone = RZGeomPrimitive::kNone;
// Smallest stored forms: a sub-chunk header, and a primitive's twelve words after it.
constexpr uint32_t kMinSubChunk = 12;
constexpr uint32_t kMinPrimitiveChunk = 12 + 48;

// Rounds up to a multiple of 16: 20 becomes 32, while 0 and 16 stay as they are.
size_t Align16(size_t n) { return (n + 15) & ~size_t(15); }

// A device-memory buffer the emulated GPU can address; null when there is none.
uint8_t* AllocDevice(uint32_t size) {
    MMMemoryMgr* mgr = gpMemoryMgr;
    if (!mgr) return nullptr;
    // An empty buffer still gets 16 bytes. Callers take null as failure, and UnloadLOD takes a
    // non-null buffer as the sign that offsets were converted.
    void* p = mgr->Alloc(size ? size : 16, 16, kMemHeap_Device);
    // A physical address of 0 means the GPU cannot reach the memory, so it is given back and
    // reported as no memory.
    if (p && platform::GetPhysicalAddress(p) == 0) {
        mgr->Free(p);
        return nullptr;
    }
    return static_cast<uint8_t*>(p);
}

void FreeDevice(uint8_t* p) {
    if (p && gpMemoryMgr) gpMemoryMgr->Free(p);
}

// GPU address of a device buffer relative to device memory's physical base.
uint32_t DeviceRelative(const uint8_t* p) { return platform::GetPhysicalAddress(p) - platform::kDeviceMemoryPhysicalBase; }

// Adds the flags that others imply: normalised unless the LOD opts out, and facing the camera in Z
// once both X and Y are set. The result is never 0, which LoadLOD uses to recognise a LOD it has
// already filled.
uint32_t NormaliseLODFlags(uint32_t flags) {
    if (!(flags & RZGeomLOD::kFlag_NoNormalise)) flags |= RZGeomLOD::kFlag_Normalised;
    if ((flags & (RZGeomLOD::kFlag_FaceCameraX | RZGeomLOD::kFlag_FaceCameraY)) ==
        (RZGeomLOD::kFlag_FaceCameraX | RZGeomLOD::kFlag_FaceCameraY))
        flags |= RZGeomLOD::kFlag_FaceCameraZ;
    return flags;
}

}  // namespace

BU_POOLED_CLASS_DEFINE(RZGeometry, 16);

void RZGeometry::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // Keeps the pool's own result, so a failed start is tried again on the next call.
    sbDone = sPool.StaticInit(256, 16);
}

RZGeometry::RZGeometry(uint32_t crc)
    : RZResourceDiscardable(kRes_Geometry, crc),
      mpDataBlock(nullptr),
      mpMaterials(nullptr),
      mSphere(BUVector3(0.0f, 0.0f, 0.0f), 0.0f),
      muiMaterialCount(0),
      mpMaterialNames(nullptr),
      mpSubModels(nullptr),
      mpSubGeometries(nullptr),
      mafLODDistances{},
      muiLODCount(0),
      musMorphCount(0),
      mpMorphNames(nullptr),
      muiMorphNameCount(0),
      muiSubModelCount(0),
      maLODs{},
      mpNextPrimitive(nullptr),
      mpNextTableEntry(nullptr),
      muiPrimitivesLeft(0),
      muiPaletteLeft(0),
      mbGeomLoaded(false) {
    sDeleteDelay = 3;
}

RZGeometry::~RZGeometry() {
    Unload();
    // Unload leaves the morph names alone, so they are freed here.
    delete[] mpMorphNames;
}

// Two primitives, one LOD and ten palette entries give 152 + 16 + 40 = 208 bytes. LoadInfo does
// not use this figure; it sizes its block from the record types.
uint32_t RZGeometry::GetTotalLODsAllocSize(const CMChunkGeomInfo& info) {
    return 76 * info.uiPrimitiveTotal + 16 * info.uiLODCount + 4 * info.uiPaletteTotal;
}

// Returns null for a LOD or primitive out of range, and for a LOD without a table, as after
// Unload.
RZGeomPrimitive* RZGeometry::GetPrimitive(uint32_t lod, uint32_t i) const {
    if (lod >= muiLODCount || !maLODs[lod].ppPrimitives || i >= maLODs[lod].GetPrimitiveCount()) return nullptr;
    return maLODs[lod].ppPrimitives[i];
}

// Reads the sub-chunks in a fixed order: optional sub-models, the information record, the
// materials, the LODs, then optional morph names. The information record has to precede the
// materials and LODs, since it allocates the block they are stored in.
bool RZGeometry::Load(LDChunk& body, BUStream& stream) {
    Unload();
    LDChunk sub;
    // A body without sub-chunks is accepted as an empty geometry; only a corrupt one fails.
    if (!body.ReadSub(sub, stream)) return !body.IsCorrupt();
    bool ok = true;
    if (sub.GetType() == kChunk_SubModels) {
        // When sub-models were present, sub must move on to the next sub-chunk, because LoadInfo
        // reads whatever it holds.
        ok = LoadSubModels(sub, stream) && body.ReadSub(sub, stream);
        if (!ok) VK_LOG("resource", "geometry %08X: no information record after the sub-models: refused", GetCRC());
    }
    CMChunkGeomInfo info{};
    // The body's bytes after the information record hold every material and primitive.
    if (ok) ok = LoadInfo(sub, stream, info, body.GetEndPos() - sub.GetEndPos());
    for (uint32_t i = 0; ok && i < info.uiMaterialCount; ++i) {
        if (!body.ReadSub(sub, stream) || !mpMaterials[i].Load(stream, sub)) {
            VK_LOG("resource", "geometry %08X: material %u missing or unreadable: refused", GetCRC(), i);
            ok = false;
        }
    }
    for (uint32_t i = 0; ok && i < info.uiLODCount; ++i) {
        // Receives the LOD's own number, which need not follow the order of the sub-chunks.
        uint32_t index = kNone;
        if (!body.ReadSub(sub, stream) || !LoadLOD(sub, stream, index)) {
            VK_LOG("resource", "geometry %08X: LOD sub-chunk %u missing or refused: refused", GetCRC(), i);
            ok = false;
        }
    }
    if (ok && body.ReadSub(sub, stream)) {
        if (sub.GetType() == kChunk_MorphNames) {
            ok = LoadMorphNames(sub, stream);
            if (ok && body.ReadSub(sub, stream)) sub.Skip(stream);
        } else {
            sub.Skip(stream);
        }
    }
    // ReadSub also returns false at damage, which the optional part above would take for the end
    // of the body. This check tells the two apart.
    if (ok && (body.IsCorrupt() || stream.Fail())) {
        VK_LOG("resource", "geometry %08X: corrupt body chunk: refused", GetCRC());
        ok = false;
    }
    if (!ok) {
        Unload();
        // Unload keeps the morph names and the counts, so a refused geometry clears them here and
        // lookups find nothing of it.
        delete[] mpMorphNames;
        mpMorphNames = nullptr;
        muiMorphNameCount = 0;
        musMorphCount = 0;
        muiLODCount = 0;
        return false;
    }
    return true;
}

bool RZGeometry::LoadSubModels(LDChunk& chunk, BUStream& stream) {
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream)) return false;
    const uint32_t n = r.U32();
    // Comparing with a quotient keeps a huge count from overflowing a product before the arrays
    // are allocated.
    if (!r.Ok() || n > r.Remaining() / kSubModelBytes) {
        VK_LOG("resource", "geometry %08X: %u sub-models do not fit %u bytes", GetCRC(), n, chunk.GetSize());
        return false;
    }
    if (n == 0) return true;
    mpSubModels = new (std::nothrow) SubModelInfo[n];
    mpSubGeometries = new (std::nothrow) RZResource*[n];
    if (!mpSubModels || !mpSubGeometries) {
        VK_LOG("resource", "geometry %08X: no memory for %u sub-models", GetCRC(), n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        SubModelInfo& s = mpSubModels[i];
        for (BUVector3& row : s.avTransform) {
            row.x = r.F32();
            row.y = r.F32();
            row.z = r.F32();
            // Each row is stored as four floats. The fourth is read only to reach the next row.
            r.F32();
        }
        s.uiGeometryCRC = r.U32();
        s.uiHierarchyCRC = r.U32();
        s.uiAttachmentCRC = r.U32();
        s.uiFlags = r.U32();
        mpSubGeometries[i] = nullptr;
    }
    // Set last: Unload releases as many entries as this count says, and after a failed allocation
    // there are none it could read.
    muiSubModelCount = n;
    return r.Ok();
}

// Reads the counts, checks them against the space that is really there, and lays out the data
// block. On failure Load calls Unload, which frees whatever was made up to then.
bool RZGeometry::LoadInfo(LDChunk& chunk, BUStream& stream, CMChunkGeomInfo& info, uint64_t bodyRoom) {
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream) || r.Size() < kInfoBytes) {
        VK_LOG("resource", "geometry %08X: information record of %u bytes: refused", GetCRC(), chunk.GetSize());
        return false;
    }
    info.mSphere.center.x = r.F32();
    info.mSphere.center.y = r.F32();
    info.mSphere.center.z = r.F32();
    info.mSphere.radius = r.F32();
    r.U32();
    info.uiLODCount = r.U32();
    info.uiMaterialCount = r.U32();
    info.uiMorphCount = r.U32();
    for (float& d : info.afLODDistances) d = r.F32();
    r.U32();
    info.uiPrimitiveTotal = r.U32();
    info.uiPaletteTotal = r.U32();
    r.U32();
    // Every material and primitive is a sub-chunk of the rest of the body: their counts are
    // bounded by its size (so a small body cannot declare a large block of records).
    const uint32_t room = chunk.GetSize();
    // The products are 64-bit so they cannot wrap. With 1000 bytes of body left, 10 materials take
    // at least 120, so 14 primitives (840) pass and 15 (900) are refused. Each material also needs
    // an 8-byte name entry in this record.
    if (info.uiLODCount > kMaxLODs || info.uiMorphCount > 0xFFFF ||
        uint64_t(info.uiMaterialCount) * kMinSubChunk + uint64_t(info.uiPrimitiveTotal) * kMinPrimitiveChunk > bodyRoom ||
        uint64_t(info.uiPaletteTotal) > uint64_t(info.uiPrimitiveTotal) * RZGeomPrimitive::kMaxPalette ||
        uint64_t(info.uiMaterialCount) * 8 > r.Remaining()) {
        VK_LOG("resource",
               "geometry %08X: information record declares %u LODs, %u materials, %u morphs, %u primitives, %u palette "
               "entries in %u bytes: refused",
               GetCRC(), info.uiLODCount, info.uiMaterialCount, info.uiMorphCount, info.uiPrimitiveTotal,
               info.uiPaletteTotal, room);
        return false;
    }
    mSphere = info.mSphere;
    muiLODCount = info.uiLODCount;
    musMorphCount = uint16_t(info.uiMorphCount);
    // LOD 0 starts at distance 0 whatever the file holds, and slots past the LOD count are
    // cleared.
    mafLODDistances[0] = 0.0f;
    for (uint32_t i = 1; i < kMaxLODs; ++i) mafLODDistances[i] = i < info.uiLODCount ? info.afLODDistances[i] : 0.0f;

    const uint32_t m = info.uiMaterialCount;
    const uint32_t p = info.uiPrimitiveTotal;
    // The block holds materials, names, primitive pointers and primitive records, in that order.
    // Each of the first three parts is padded to 16 bytes so the next starts aligned: three 8-byte
    // pointers take 32 bytes, not 24.
    const size_t materials = Align16(size_t(m) * sizeof(GRMaterial));
    const size_t names = Align16(size_t(m) * sizeof(CRCTable::entry));
    const size_t tables = Align16(size_t(p) * sizeof(RZGeomPrimitive*));
    const size_t records = size_t(p) * sizeof(RZGeomPrimitive);
    const size_t total = materials + names + tables + records;
    // With nothing to store, 16 bytes are still requested, so null can only mean that memory ran
    // out.
    mpDataBlock = static_cast<uint8_t*>(MMGlobalAlloc(total ? total : 16, 32, kMemHeap_Current));
    if (!mpDataBlock) {
        VK_LOG("resource", "geometry %08X: no memory for a data block of %zu bytes: refused", GetCRC(), total);
        return false;
    }
    std::memset(mpDataBlock, 0, total ? total : 16);
    mpMaterialNames = reinterpret_cast<CRCTable::entry*>(mpDataBlock + materials);
    for (uint32_t i = 0; i < m; ++i) {
        mpMaterialNames[i].uiKey = r.U32();
        mpMaterialNames[i].value = r.U32();
        // A value is handed out as a material index, so it must be below the material count. Keys
        // may repeat but not descend.
        if (mpMaterialNames[i].value >= m || (i && mpMaterialNames[i].uiKey < mpMaterialNames[i - 1].uiKey)) {
            VK_LOG("resource", "geometry %08X: material name entry %u is out of range or unsorted: refused", GetCRC(), i);
            return false;
        }
    }
    mpMaterials = reinterpret_cast<GRMaterial*>(mpDataBlock);
    // The materials are constructed inside raw memory, so Unload has to run their destructors by
    // hand before it frees the block.
    for (uint32_t i = 0; i < m; ++i) new (&mpMaterials[i]) GRMaterial();
    // Set only once the objects exist. If a name entry was refused above, Unload sees 0 and
    // destroys nothing.
    muiMaterialCount = m;
    mpNextTableEntry = reinterpret_cast<RZGeomPrimitive**>(mpDataBlock + materials + names);
    mpNextPrimitive = reinterpret_cast<RZGeomPrimitive*>(mpDataBlock + materials + names + tables);
    // What remains of the declared totals. LoadLOD draws on both, which keeps the LODs together
    // inside the block.
    muiPrimitivesLeft = p;
    muiPaletteLeft = info.uiPaletteTotal;
    return r.Ok();
}

// Fills one LOD from its header and primitive sub-chunks, taking pointers and records from the
// shared block. The table is attached only at the end, so a LOD that fails halfway keeps a null
// table and Unload does not walk it.
bool RZGeometry::LoadLOD(LDChunk& lodChunk, BUStream& stream, uint32_t& lodIndex) {
    LDChunk sub;
    lodIndex = kNone;
    if (!lodChunk.ReadSub(sub, stream)) return false;
    RZGeometryReader r;
    if (!r.ReadPayload(sub, stream)) return false;
    const uint16_t v = sub.GetVersion();
    uint32_t counts[3];
    // Versions above 5 store three 32-bit counts, version 5 stores 16, 32 and 16 bits, and older
    // ones have only the two 16-bit counts.
    counts[0] = v > 5 ? r.U32() : r.U16();
    counts[1] = v > 4 ? r.U32() : 0;
    counts[2] = v > 5 ? r.U32() : r.U16();
    lodIndex = r.U32();
    const uint32_t flags = r.U32();
    if (!r.Ok()) {
        VK_LOG("resource", "geometry %08X: short LOD header", GetCRC());
        return false;
    }
    // The flags are tested too because a LOD without primitives keeps a null table, but its flags
    // are not 0 once it has been read.
    if (lodIndex >= muiLODCount || maLODs[lodIndex].ppPrimitives || maLODs[lodIndex].uiFlags) {
        VK_LOG("resource", "geometry %08X: LOD index %u out of range (%u LODs) or repeated", GetCRC(), lodIndex,
               muiLODCount);
        return false;
    }
    // Summed in 64 bits, so three large counts cannot wrap to a small one and pass the check
    // below.
    const uint64_t n = uint64_t(counts[0]) + counts[1] + counts[2];
    if (n > muiPrimitivesLeft) {
        VK_LOG("resource", "geometry %08X: LOD %u holds %llu primitives, %u left of the declared total", GetCRC(),
               lodIndex, static_cast<unsigned long long>(n), muiPrimitivesLeft);
        return false;
    }
    RZGeomLOD& lod = maLODs[lodIndex];
    lod.uiFlags = NormaliseLODFlags(flags);
    RZGeomPrimitive** table = mpNextTableEntry;
    for (uint32_t i = 0; i < n; ++i) {
        if (!lodChunk.ReadSub(sub, stream) || !r.ReadPayload(sub, stream)) {
            VK_LOG("resource", "geometry %08X: LOD %u primitive %u missing", GetCRC(), lodIndex, i);
            return false;
        }
        RZGeomPrimitive& p = *mpNextPrimitive;
        std::memset(&p, 0, sizeof p);
        p.uiMaterialIndex = r.U32();
        p.uiVertexData = r.U32();
        p.uiVertexArray = r.U32();
        p.uiFormatFlags = r.U32();
        p.uiVertexAttrib = r.U32();
        p.uiVertexCount = r.U32();
        p.uiIndexData = r.U32();
        p.uiIndexCount = r.U32();
        p.uiPaletteCount = r.U32();
        p.uiMorphOffset = r.U32();
        p.uiSkinned = r.U32();
        // The morph and soft-body bits describe loaded streamed data only.
        p.uiFlags = r.U32() & ~uint32_t(RZGeomPrimitive::kFlag_Morph | RZGeomPrimitive::kFlag_SoftBody);
        // Records before version 8 have no soft-body offset, and kNone makes LoadSoftBodyBlock
        // pass them over.
        p.uiSoftBodyOffset = sub.GetVersion() >= 8 ? r.U32() : kNone;
        // The palette count must be checked before the loop below, which writes into the record's
        // fixed array. The material index is checked here so that later users can index
        // mpMaterials with it.
        if (!r.Ok() || p.uiPaletteCount > RZGeomPrimitive::kMaxPalette || p.uiPaletteCount > muiPaletteLeft ||
            p.uiMaterialIndex >= muiMaterialCount) {
            VK_LOG("resource",
                   "geometry %08X: LOD %u primitive %u: short record, palette of %u (at most %u, %u left) or material "
                   "%u of %u",
                   GetCRC(), lodIndex, i, p.uiPaletteCount, RZGeomPrimitive::kMaxPalette, muiPaletteLeft,
                   p.uiMaterialIndex, muiMaterialCount);
            return false;
        }
        for (uint32_t k = 0; k < p.uiPaletteCount; ++k) p.auiPalette[k] = r.U32();
        if (!r.Ok()) {
            VK_LOG("resource", "geometry %08X: LOD %u primitive %u: palette runs past its record", GetCRC(), lodIndex, i);
            return false;
        }
        muiPaletteLeft -= p.uiPaletteCount;
        table[i] = &p;
        ++mpNextPrimitive;
    }
    // Moves on only after the whole LOD was read, so the next LOD's pointers start right behind
    // this one's.
    mpNextTableEntry += n;
    muiPrimitivesLeft -= uint32_t(n);
    lod.auiCounts[0] = counts[0];
    lod.auiCounts[1] = counts[1];
    lod.auiCounts[2] = counts[2];
    lod.ppPrimitives = n ? table : nullptr;
    return true;
}

bool RZGeometry::LoadMorphNames(LDChunk& chunk, BUStream& stream) {
    // Unload keeps these names, so an earlier load's table is replaced here.
    delete[] mpMorphNames;
    mpMorphNames = nullptr;
    muiMorphNameCount = 0;
    const uint32_t t = musMorphCount;
    // Without morphs the sub-chunk's content is not looked at, and the geometry has no names.
    if (t == 0) return true;
    RZGeometryReader r;
    // An entry takes 8 bytes, so a payload of 40 bytes serves at most 5 morphs.
    if (!r.ReadPayload(chunk, stream) || r.Size() / 8 < t) {
        VK_LOG("resource", "geometry %08X: %u morph names do not fit %u bytes: refused", GetCRC(), t, chunk.GetSize());
        return false;
    }
    mpMorphNames = new (std::nothrow) CRCTable::entry[t];
    if (!mpMorphNames) return false;
    for (uint32_t i = 0; i < t; ++i) {
        mpMorphNames[i].uiKey = r.U32();
        mpMorphNames[i].value = r.U32();
        if (mpMorphNames[i].value >= t || (i && mpMorphNames[i].uiKey < mpMorphNames[i - 1].uiKey)) {
            VK_LOG("resource", "geometry %08X: morph name entry %u is out of range or unsorted: refused", GetCRC(), i);
            return false;
        }
    }
    // Stays 0 until every entry was checked, so FindMorphIndexFromCRC never searches a table that
    // was refused.
    muiMorphNameCount = t;
    return true;
}

void RZGeometry::Unload() {
    // Comes before all else, because it walks primitives that live in mpDataBlock. The flag also
    // catches morph or soft-body blocks left while the geometry is not marked as loaded.
    if (HasGeomData() || (GetFlags() & kFlag_ExtraBlocks)) UnloadGeom();
    for (RZGeomLOD& lod : maLODs) {
        if (lod.ppPrimitives) {
            for (uint32_t i = 0; i < lod.GetPrimitiveCount(); ++i) {
                // A run-time buffer is a separate allocation per primitive, and the only pointer
                // to it goes away with the data block.
                MMGlobalFree(lod.ppPrimitives[i]->pRunTimeBuffer);
                lod.ppPrimitives[i]->pRunTimeBuffer = nullptr;
            }
        }
        // The LOD count is kept, but with null tables GetPrimitive finds nothing.
        lod = RZGeomLOD{};
    }
    for (uint32_t i = 0; i < muiMaterialCount; ++i) mpMaterials[i].~GRMaterial();
    mpMaterials = nullptr;
    muiMaterialCount = 0;
    mpMaterialNames = nullptr;
    MMGlobalFree(mpDataBlock);
    mpDataBlock = nullptr;
    mpNextPrimitive = nullptr;
    mpNextTableEntry = nullptr;
    muiPrimitivesLeft = muiPaletteLeft = 0;
    if (mpSubGeometries) {
        for (uint32_t i = 0; i < muiSubModelCount; ++i) {
            // Gives back what ResolveCRC obtained. The count must still be valid here, so it is
            // cleared last.
            if (mpSubGeometries[i]) mpSubGeometries[i]->Release();
        }
    }
    delete[] mpSubModels;
    delete[] mpSubGeometries;
    mpSubModels = nullptr;
    mpSubGeometries = nullptr;
    muiSubModelCount = 0;
}

// Expects one streamed sub-chunk for each LOD that Load found; the header inside says which LOD it
// belongs to. Either all of them load or everything is dropped again.
bool RZGeometry::LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t) {
    // Primitives must hold stored offsets again before new buffers arrive, or a second base would
    // be added to the first.
    if (HasGeomData()) UnloadGeom();
    bool ok = true;
    LDChunk sub;
    for (uint32_t i = 0; ok && i < muiLODCount; ++i) {
        const bool found = chunk.ReadSub(sub, stream);
        // Only a missing chunk is reported as damaged data; a failed read is left to the stream's
        // own state.
        if (!found && !stream.Fail()) LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "streamed LOD missing");
        if (!found || !LoadDiscardableLOD(sub, stream)) {
            VK_LOG("resource", "geometry %08X: streamed LOD %u missing or refused: streamed data not loaded", GetCRC(), i);
            ok = false;
        }
    }
    if (!ok) {
        UnloadGeom();  // converts back what did load
        return false;
    }
    // Stored last with release order, so a thread that sees true through an acquire load also sees
    // the buffers and the converted primitives.
    mbGeomLoaded.store(true, std::memory_order_release);
    return true;
}

bool RZGeometry::CheckDiscardableData(LDChunk& chunk, BUStream& stream) {
    // Each streamed LOD holds its header, buffers and extra blocks as sub-chunks.
    LDChunk lod;
    while (chunk.ReadSub(lod, stream)) {
        if (!lod.CheckRemainingSubs(stream)) return false;
    }
    // The loop ends both at the end of the data and at damage; this tells which it was.
    return !chunk.IsCorrupt();
}

void RZGeometry::UnloadDiscardableData() { UnloadGeom(); }

// Reads the header, the index and vertex buffers, then any extra blocks. Until the buffers are
// attached to the LOD they belong to this method, and each failure frees them here. After that,
// LoadDiscardableData cleans up through UnloadGeom.
bool RZGeometry::LoadDiscardableLOD(LDChunk& chunk, BUStream& stream) {
    LDChunk sub;
    RZGeometryReader r;
    if (!chunk.ReadSub(sub, stream) || !r.ReadPayload(sub, stream)) {
        if (!stream.Fail()) LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "streamed LOD header missing");
        return false;
    }
    uint32_t counts[3];
    for (uint32_t& c : counts) c = r.U32();
    const uint32_t index = r.U32();
    const uint32_t flags = r.U32();
    if (!r.Ok() || index >= muiLODCount) {
        VK_LOG("resource", "geometry %08X: streamed LOD header short or LOD index %u out of range", GetCRC(), index);
        LDChunk::ReportCorruption(sub.GetType(), sub.GetStartPos(), "streamed LOD header short or its index out of range");
        return false;
    }
    RZGeomLOD& lod = maLODs[index];
    // A buffer already attached means the LOD was given twice. The counts must equal those from
    // Load, because the primitive table was built for them.
    if (lod.pIndexBuffer || lod.pVertexBuffer || counts[0] != lod.auiCounts[0] || counts[1] != lod.auiCounts[1] ||
        counts[2] != lod.auiCounts[2]) {
        VK_LOG("resource", "geometry %08X: streamed LOD %u repeated or its counts differ from the loaded ones", GetCRC(),
               index);
        LDChunk::ReportCorruption(sub.GetType(), sub.GetStartPos(), "streamed LOD repeated or its counts differ");
        return false;
    }
    // The streamed header's flags replace the ones Load stored.
    lod.uiFlags = NormaliseLODFlags(flags);
    uint8_t* buffers[2] = {nullptr, nullptr};
    uint32_t sizes[2] = {0, 0};
    for (int b = 0; b < 2; ++b) {  // index data, then vertex data
        if (!chunk.ReadSub(sub, stream) || sub.GetSize() > RZGeometryReader::kMaxPayload) {
            if (!stream.Fail()) LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "streamed LOD buffer missing");
            // In the first round this is still null, which FreeDevice accepts; in the second it is
            // the index buffer.
            FreeDevice(buffers[0]);
            return false;
        }
        sizes[b] = sub.GetSize();
        buffers[b] = AllocDevice(sizes[b]);
        if (!buffers[b] || (sizes[b] && (stream.Read(buffers[b], sizes[b]) != sizes[b] || stream.Fail()))) {
            VK_LOG("resource", "geometry %08X: LOD %u: %s data of %u bytes not allocated in device memory or not read",
                   GetCRC(), index, b ? "vertex" : "index", sizes[b]);
            FreeDevice(buffers[0]);
            FreeDevice(buffers[1]);
            return false;
        }
        platform::GpuUpdateBuffer(buffers[b], sizes[b]);
    }
    // Every primitive must lie inside the buffers before its offsets become addresses.
    const uint32_t n = lod.GetPrimitiveCount();
    for (uint32_t i = 0; i < n; ++i) {
        const RZGeomPrimitive& p = *lod.ppPrimitives[i];
        // Computed in 64 bits so offset plus length cannot wrap. An offset of 600 with 300
        // two-byte indices ends at 1200, which just fits a buffer of 1200 bytes.
        const uint64_t indexEnd = uint64_t(p.uiIndexData) + uint64_t(p.uiIndexCount) * p.GetIndexSize();
        const uint64_t vertexEnd = uint64_t(p.uiVertexData) + uint64_t(p.uiVertexCount) * p.GetVertexStride();
        if (indexEnd > sizes[0] || vertexEnd > sizes[1] || p.uiVertexData > sizes[1]) {
            VK_LOG("resource", "geometry %08X: LOD %u primitive %u lies outside its buffers (%u, %u bytes)", GetCRC(),
                   index, i, sizes[0], sizes[1]);
            LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "primitive outside its streamed buffers");
            FreeDevice(buffers[0]);
            FreeDevice(buffers[1]);
            return false;
        }
    }
    // From here the LOD owns the buffers, and UnloadLOD frees them and converts the offsets back.
    lod.pIndexBuffer = buffers[0];
    lod.pVertexBuffer = buffers[1];
    lod.uiIndexSize = sizes[0];
    lod.uiVertexSize = sizes[1];
    const uint32_t vertexBase = DeviceRelative(lod.pVertexBuffer);
    const uint32_t indexBase = DeviceRelative(lod.pIndexBuffer);
    for (uint32_t i = 0; i < n; ++i) {
        RZGeomPrimitive& p = *lod.ppPrimitives[i];
        // An offset of 0x200 with a base of 0x10000 becomes 0x10200. Nothing between attaching the
        // buffers and this loop may return, since UnloadLOD subtracts the base from every
        // primitive of a LOD that has a buffer.
        p.uiVertexData += vertexBase;
        p.uiIndexData += indexBase;
    }
    bool extra = false;
    bool ok = true;
    // The extra blocks may come in either order, and sub-chunks of other types are passed over.
    while (ok && chunk.ReadSub(sub, stream)) {
        if (sub.GetType() == kChunk_Morph) {
            extra = true;
            ok = LoadMorphBlock(lod, sub, stream);
        } else if (sub.GetType() == kChunk_SoftBody) {
            extra = true;
            ok = LoadSoftBodyBlock(lod, sub, stream);
        }
    }
    // Set even when a block was refused.
    if (extra) SetFlags(kFlag_ExtraBlocks);
    return ok && !chunk.IsCorrupt();
}

// Reads a block into new[] memory that the caller owns and attaches to the LOD. Null means failure
// and nothing else, as an empty chunk still gets one byte.
uint8_t* RZGeometry::ReadLODBlock(const uint8_t* existing, const char* what, LDChunk& chunk, BUStream& stream,
                                  uint32_t& size) {
    if (existing) {
        VK_LOG("resource", "geometry %08X: second %s block in one LOD", GetCRC(), what);
        return nullptr;
    }
    size = chunk.GetSize();
    uint8_t* block = size <= RZGeometryReader::kMaxPayload ? new (std::nothrow) uint8_t[size ? size : 1] : nullptr;
    if (block && size && (stream.Read(block, size) != size || stream.Fail())) {
        delete[] block;
        block = nullptr;
    }
    if (!block) VK_LOG("resource", "geometry %08X: %s block of %u bytes not allocated or not read", GetCRC(), what, size);
    return block;
}

// Checks the whole block before attaching it: the offset table of each morphing primitive, then
// each delta list behind it. A refused block leaves the LOD and its primitives unchanged.
bool RZGeometry::LoadMorphBlock(RZGeomLOD& lod, LDChunk& chunk, BUStream& stream) {
    uint32_t size = 0;
    uint8_t* block = ReadLODBlock(lod.pMorphBlock, "morph", chunk, stream, size);
    if (!block) return false;
    bool ok = true;
    const uint32_t n = lod.GetPrimitiveCount();
    const uint32_t t = musMorphCount;
    // The target table (a pointer per primitive and morph) is made only when a primitive morphs,
    // whose table of t words must then fit the block.
    bool morphs = false;
    for (uint32_t i = 0; i < n && !morphs; ++i) morphs = lod.ppPrimitives[i]->uiMorphOffset != kNone;
    if (morphs && uint64_t(t) * 4 > size) {
        VK_LOG("resource", "geometry %08X: morph block of %u bytes cannot hold a table of %u morphs", GetCRC(), size, t);
        delete[] block;
        return false;
    }
    // Holds one row of t pointers per primitive: with 3 morphs, morph 1 of primitive 2 is slot 2 *
    // 3 + 1 = 7. Rows of primitives that do not morph are left unset, and no primitive points at
    // them.
    const uint8_t** targets = (morphs && t) ? new (std::nothrow) const uint8_t*[size_t(n) * t] : nullptr;
    if (morphs && t && !targets) {
        delete[] block;
        return false;
    }
    RZGeometryReader r;
    r.Attach(block, size);
    for (uint32_t i = 0; ok && i < n; ++i) {
        const RZGeomPrimitive& p = *lod.ppPrimitives[i];
        if (p.uiMorphOffset == kNone) continue;
        // The offset is checked first so the subtraction cannot wrap. In a block of 100 bytes, a
        // table of 3 morphs at offset 92 needs 12 bytes and has 8, so it is refused.
        if (p.uiMorphOffset > size || uint64_t(t) * 4 > size - p.uiMorphOffset) ok = false;
        for (uint32_t k = 0; ok && k < t; ++k) {
            r.Seek(p.uiMorphOffset + 4 * k);
            const uint32_t list = r.U32();
            targets[size_t(i) * t + k] = nullptr;
            // The morph does not touch this primitive, and its pointer stays null.
            if (list == kNone) continue;
            // Walk the delta runs: each stays inside the block and inside the primitive's vertices.
            r.Seek(list);
            ok = list < size;
            // A run is a first vertex, a count and 12 bytes per vertex; a first vertex of -1 ends
            // the list. Each run takes at least 8 bytes, so the walk ends even in a block without
            // an end mark.
            while (ok) {
                const int32_t first = r.S32();
                if (!r.Ok()) ok = false;
                else if (first == -1) break;
                else {
                    const uint32_t c = r.U32();
                    // For a primitive of 14 vertices, a run of 5 from vertex 10 ends at 15 and is
                    // refused. The 64-bit size test must stay before Skip, whose 32-bit argument
                    // could otherwise wrap.
                    ok = r.Ok() && first >= 0 && uint64_t(first) + c <= p.uiVertexCount && uint64_t(c) * 12 <= r.Remaining() &&
                         r.Skip(c * 12);
                }
            }
            // Points into the block rather than at a copy, so the block must live as long as the
            // table.
            if (ok) targets[size_t(i) * t + k] = block + list;
        }
    }
    if (!ok) {
        VK_LOG("resource", "geometry %08X: morph block of %u bytes: a table or delta list lies outside it", GetCRC(), size);
        delete[] targets;
        delete[] block;
        return false;
    }
    lod.pMorphBlock = block;
    lod.uiMorphSize = size;
    lod.ppMorphTargets = targets;
    for (uint32_t i = 0; i < n; ++i) {
        RZGeomPrimitive& p = *lod.ppPrimitives[i];
        if (p.uiMorphOffset == kNone) continue;
        // With a morph count of 0 there is no table, so the primitive is flagged as morphing with
        // a null pointer.
        p.ppMorphTargets = targets ? targets + size_t(i) * t : nullptr;
        p.uiFlags |= RZGeomPrimitive::kFlag_Morph;
    }
    return true;
}

bool RZGeometry::LoadSoftBodyBlock(RZGeomLOD& lod, LDChunk& chunk, BUStream& stream) {
    // An empty chunk is valid and attaches nothing, so no primitive gets the soft-body flag.
    if (chunk.GetSize() == 0) return true;
    uint32_t size = 0;
    uint8_t* block = ReadLODBlock(lod.pSoftBodyBlock, "soft-body", chunk, stream, size);
    if (!block) return false;
    const uint32_t n = lod.GetPrimitiveCount();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t o = lod.ppPrimitives[i]->uiSoftBodyOffset;
        // An offset equal to the size is refused as well: in a block of 64 bytes the last one
        // accepted is 63.
        if (o != kNone && o >= size) {
            VK_LOG("resource", "geometry %08X: soft-body offset %u outside a block of %u bytes", GetCRC(), o, size);
            delete[] block;
            return false;
        }
    }
    // Attached only after every offset passed, so no primitive can point into a block that was
    // deleted above.
    lod.pSoftBodyBlock = block;
    lod.uiSoftBodySize = size;
    for (uint32_t i = 0; i < n; ++i) {
        RZGeomPrimitive& p = *lod.ppPrimitives[i];
        if (p.uiSoftBodyOffset == kNone) continue;
        p.pSoftBody = block + p.uiSoftBodyOffset;
        p.uiFlags |= RZGeomPrimitive::kFlag_SoftBody;
    }
    return true;
}

// Undoes LoadDiscardableLOD, including one that stopped partway. Each part is tested or cleared by
// itself, so a second call changes nothing.
void RZGeometry::UnloadLOD(RZGeomLOD& lod) {
    const uint32_t n = lod.ppPrimitives ? lod.GetPrimitiveCount() : 0;
    if (lod.pIndexBuffer) {
        // The base has to be worked out while the buffer still exists. Subtracting it restores the
        // stored offset, 0x10200 back to 0x200, ready for the next load.
        const uint32_t base = DeviceRelative(lod.pIndexBuffer);
        for (uint32_t i = 0; i < n; ++i) lod.ppPrimitives[i]->uiIndexData -= base;
        FreeDevice(lod.pIndexBuffer);
        lod.pIndexBuffer = nullptr;
    }
    if (lod.pVertexBuffer) {
        const uint32_t base = DeviceRelative(lod.pVertexBuffer);
        for (uint32_t i = 0; i < n; ++i) lod.ppPrimitives[i]->uiVertexData -= base;
        FreeDevice(lod.pVertexBuffer);
        lod.pVertexBuffer = nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        RZGeomPrimitive& p = *lod.ppPrimitives[i];
        // Flags and pointers go before the blocks they refer to are deleted.
        p.uiFlags &= ~uint32_t(RZGeomPrimitive::kFlag_Morph | RZGeomPrimitive::kFlag_SoftBody);
        p.ppMorphTargets = nullptr;
        p.pSoftBody = nullptr;
    }
    delete[] lod.ppMorphTargets;
    lod.ppMorphTargets = nullptr;
    delete[] lod.pMorphBlock;
    lod.pMorphBlock = nullptr;
    lod.uiMorphSize = 0;
    delete[] lod.pSoftBodyBlock;
    lod.pSoftBodyBlock = nullptr;
    lod.uiSoftBodySize = 0;
}

void RZGeometry::UnloadGeom() {
    // Goes through all LOD slots instead of the first muiLODCount, so it does not depend on that
    // count; an empty slot costs nothing.
    for (RZGeomLOD& lod : maLODs) UnloadLOD(lod);
    ClearFlags(kFlag_ExtraBlocks);
    mbGeomLoaded.store(false, std::memory_order_release);
}

void RZGeometry::ResolveCRC(uint32_t package) {
    RZResource::ResolveCRC(package);
    if (!gpResourceMgrPtr) return;
    for (uint32_t i = 0; i < muiSubModelCount; ++i) {
        // Fills only empty entries, because a pointer already held must be given back by
        // UnresolveCRC or Unload before it is replaced.
        if (!mpSubGeometries[i]) mpSubGeometries[i] = gpResourceMgrPtr->GetResourceByCRC(kRes_Geometry, mpSubModels[i].uiGeometryCRC);
    }
}

void RZGeometry::UnresolveCRC() {
    RZResource::UnresolveCRC();
    for (uint32_t i = 0; i < muiSubModelCount; ++i) {
        if (mpSubGeometries[i]) mpSubGeometries[i]->Release();
        // Nulled so that Unload does not release it a second time and a later ResolveCRC fetches
        // it again.
        mpSubGeometries[i] = nullptr;
    }
}

// Passes the request on to the materials and to the sub-geometries resolved so far. One that is
// still null is passed over and gets no request later from this call.
void RZGeometry::RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) {
    if (!gpResourceMgrPtr) return;
    for (uint32_t i = 0; i < muiMaterialCount; ++i) mpMaterials[i].RequestSubResourcesLoad(priority, true);
    for (uint32_t i = 0; i < muiSubModelCount; ++i) {
        if (mpSubGeometries[i]) gpResourceMgrPtr->AcquireDiscardableData(mpSubGeometries[i], priority, true);
    }
}

// The counterpart of the load request, over the same materials and sub-geometries.
void RZGeometry::RequestSpecificSubResourcesUnload() {
    if (!gpResourceMgrPtr) return;
    for (uint32_t i = 0; i < muiMaterialCount; ++i) mpMaterials[i].RequestSubResourcesUnload(true);
    for (uint32_t i = 0; i < muiSubModelCount; ++i) {
        if (mpSubGeometries[i]) gpResourceMgrPtr->ReleaseDiscardableData(mpSubGeometries[i], true);
    }
}

bool RZGeometry::IsSpecificSubResourcesLoaded(bool deep) {
    for (uint32_t i = 0; i < muiMaterialCount; ++i)
        if (!mpMaterials[i].IsAllResPreloaded()) return false;
    return RZResourceDiscardable::IsSpecificSubResourcesLoaded(deep) && HasGeomData();
}

bool RZGeometry::IsResLoadedQuick() const {
    // Looks only at this geometry's flags and buffers and does not ask the materials, so it can be
    // true while IsSpecificSubResourcesLoaded is still false.
    return (GetFlags() & kFlag_Loaded) && (GetFlags() & kFlag_DataPresent) && HasGeomData();
}

int32_t RZGeometry::FindMaterialIndexFromCRC(uint32_t crc) const {
    const uint32_t v = CRCTable::Find(mpMaterialNames, muiMaterialCount, crc);
    // The table's mark for "not found" is all ones, which callers get as -1.
    return v == 0xFFFFFFFFu ? -1 : int32_t(v);
}

// Searches the names from LoadMorphNames and returns -1 when there is no match. The second
// argument has no effect.
int32_t RZGeometry::FindMorphIndexFromCRC(uint32_t crc, bool) const {
    const uint32_t v = CRCTable::Find(mpMorphNames, muiMorphNameCount, crc);
    return v == 0xFFFFFFFFu ? -1 : int32_t(v);
}

// Null for a primitive that does not exist and for one without soft-body data. The pointer leads
// into the LOD's own block, so it is valid only until the streamed data is unloaded.
const uint8_t* RZGeometry::GetSBMeshData(uint32_t lod, uint32_t primitive) const {
    const RZGeomPrimitive* p = GetPrimitive(lod, primitive);
    return p ? p->pSoftBody : nullptr;
}
