// Environment octree: reading chunk 3003 into native records and the load-time fix-ups.
#include "Engine/Graphics/GROctree.h"

#include <algorithm>
#include <new>

#include "BaseUtils/Stream/BUMemStream.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Turns the raw octree chunk into arrays of prims, objects, instances and nodes linked by index.
// Load fetches the bytes and Parse walks the sub-chunks: the info record comes first because its
// counts size and check the others. Each loader decodes its own block and keeps references to
// other blocks as raw offsets or indices. Init runs once all blocks are read, checks those
// references and replaces byte offsets with indices. A failing step logs its reason and returns
// false up to Load, which reports corruption; textures are fetched only after a full success.
constexpr uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

// One sub-chunk of the payload held in memory.
struct GROctree::Sub {
    uint32_t uiType = 0;
    uint16_t uiVersion = 0;
    const uint8_t* pData = nullptr;
    uint32_t uiSize = 0;
    // Does no bounds check: the four bytes at this offset must lie within uiSize, which callers
    // test first.
    uint32_t U32(uint32_t at) const { return RZReadLE32(pData + at); }
};

namespace {

// Opens the sub-chunk at pos inside [data, data + size): false at the end; corrupt is set when
// a header or payload would run past the end.
bool NextSub(const uint8_t* data, uint32_t size, uint32_t& pos, uint32_t& type, uint16_t& version,
             const uint8_t*& payload, uint32_t& length, bool& corrupt) {
    if (pos >= size) return false;
    if (size - pos < LDChunk::kHeaderSize) {
        corrupt = true;
        return false;
    }
    type = RZReadLE32(data + pos);
    version = RZReadLE16(data + pos + 4);
    length = RZReadLE32(data + pos + 8);
    pos += LDChunk::kHeaderSize;
    // Compared with the bytes left instead of adding to pos, since pos + length could wrap round
    // 32 bits for a huge length.
    if (length > size - pos) {
        corrupt = true;
        return false;
    }
    payload = data + pos;
    pos += length;
    return true;
}

}  // namespace

GROctree::GROctree(uint32_t package) : uiPackage(package) {}

GROctree::~GROctree() {
    FreeMaterials();
    for (std::vector<RZResource*>* refs : {&mTextureRefs, &mLODTextureRefs}) {
        for (RZResource*& r : *refs) {
            // Textures that were not found left a null here. For the others, the discardable data
            // acquired in ResolveTextures is given back before the reference itself, while r is
            // still held.
            if (!r) continue;
            if (gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(r, false);
            r->Release();
            r = nullptr;
        }
    }
    for (std::vector<GpuBuffer>* bufs : {&mGpuVtx, &mGpuIdx}) {
        for (GpuBuffer& b : *bufs) MMGlobalFree(b.p);
        bufs->clear();
    }
}

// Runs from the destructor and again before material records are read, so it must leave a state
// that can be filled anew. Only the first muiMaterialsLoaded materials are asked to unload, as
// later ones never loaded, and this must happen before the array is freed.
void GROctree::FreeMaterials() {
    for (GROctreeMaterialInfo& info : mMaterialInfos) {
        info.pAnim.reset();
        if (info.pTextStyle != nullptr) info.pTextStyle->Release();
        info.pTextStyle = nullptr;
        info.hTextStyle = 0xFFFFFFFFu;
    }
    for (uint32_t i = 0; i < muiMaterialsLoaded; ++i) mpMaterials[i].RequestSubResourcesUnload(false);
    mpMaterials.reset();
    muiMaterialsLoaded = 0;
}

// A failed Parse can leave some arrays filled; nothing is rolled back here, so an octree whose
// Load returned false must not be used.
bool GROctree::Load(LDChunk& chunk, BUStream& stream) {
    if (!LDRawPart<GROctree>::Load(chunk, stream)) return false;
    const std::vector<uint8_t>& d = GetData();
    if (!Parse(d.data(), uint32_t(d.size()))) {
        LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "octree data out of range");
        return false;
    }
    ResolveTextures();
    return true;
}

void GROctree::ResolveTextures() {
    if (!gpResourceMgrPtr) return;
    // Textures of the list first (acquired urgently), then each LOD texture record's.
    const bool urgent = !(mTextureCRCs.size() == 1 && mbInfoTexture);
    // Sized like the CRC list and filled by position, so an index into one fits the other; a
    // texture not found stays null.
    mTextureRefs.assign(mTextureCRCs.size(), nullptr);
    for (size_t i = 0; i < mTextureCRCs.size(); ++i) {
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, mTextureCRCs[i], false);
        mTextureRefs[i] = r;
        if (r) gpResourceMgrPtr->AcquireDiscardableData(r, kResPriority_Normal, urgent);
    }
    mLODTextureRefs.assign(mLODTextures.size(), nullptr);
    for (size_t i = 0; i < mLODTextures.size(); ++i) {
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, mLODTextures[i].uiTextureCRC, false);
        mLODTextureRefs[i] = r;
        if (r) gpResourceMgrPtr->AcquireDiscardableData(r, kResPriority_Normal, true);
    }
}

// Logs and leaves the calling function with false, so it fits only functions returning bool. The
// do/while wrapper makes it one statement, usable as the body of an if without braces.
#define OCT_FAIL(...)                       \
    do {                                    \
        VK_LOG("octree", __VA_ARGS__);      \
        return false;                       \
    } while (0)

bool GROctree::Parse(const uint8_t* data, uint32_t size) {
    uint32_t pos = 0;
    bool corrupt = false;
    Sub a;
    if (!NextSub(data, size, pos, a.uiType, a.uiVersion, a.pData, a.uiSize, corrupt)) OCT_FAIL("no info chunk");
    // Up to version 4 the first sub-chunk is the info record itself. From version 5 it is a
    // wrapper holding the info record and, optionally, a texture list, so a missing list is
    // accepted but a truncated one is not.
    if (a.uiVersion <= 4) {
        if (!LoadInfo(a)) return false;
    } else {
        uint32_t in = 0;
        Sub info, tex;
        if (!NextSub(a.pData, a.uiSize, in, info.uiType, info.uiVersion, info.pData, info.uiSize, corrupt)) {
            OCT_FAIL("no info chunk inside chunk %u", a.uiType);
        }
        if (!LoadInfo(info)) return false;
        if (NextSub(a.pData, a.uiSize, in, tex.uiType, tex.uiVersion, tex.pData, tex.uiSize, corrupt)) {
            if (!LoadTextureList(tex)) return false;
        }
        if (corrupt) OCT_FAIL("texture list runs past its chunk");
    }
    Sub s;
    // The remaining sub-chunks may come in any order: their loaders depend only on counts from the
    // info record, and links between blocks wait for Init.
    while (NextSub(data, size, pos, s.uiType, s.uiVersion, s.pData, s.uiSize, corrupt)) {
        if (!LoadChunk(s)) return false;
    }
    if (corrupt) OCT_FAIL("sub-chunk runs past the octree chunk");
    return Init();
}

bool GROctree::LoadInfo(const Sub& s) {
    if (s.uiType != 100 && s.uiType != 101) OCT_FAIL("info chunk has type %u", s.uiType);
    // Sums the fields that are present: type 101 at version 3 needs 4 + 8 + 4 + 8 + 24 + 4 = 52
    // bytes, type 100 at version 2 needs 44. The last 28 bytes are required but not read.
    const uint32_t need = (s.uiVersion > 2 ? 4u : 0u) + 8u + (s.uiType == 101 ? 4u : 0u) + 8u + 24u + 4u;
    if (s.uiSize < need) OCT_FAIL("info chunk of %u bytes, %u needed", s.uiSize, need);
    uint32_t at = 0;
    muiFlags = 0;
    if (s.uiVersion > 2) {
        muiFlags = s.U32(0);
        at = 4;
    }
    muiPrimCount = s.U32(at + 4);
    at += 8;
    if (s.uiType == 101) {
        const uint32_t crc = s.U32(at);
        at += 4;
        mTextureCRCs.clear();
        // A CRC of 0 means no texture, so the list stays empty.
        if (crc != 0) mTextureCRCs.push_back(crc);
        mbInfoTexture = true;
    }
    // Three 16-bit counts at +0, +4 and +6; the value at +2 is skipped. Being 16 bits wide, the
    // material count also fits the 16-bit uiIndex set below.
    muiMaterialCount = RZReadLE16(s.pData + at);
    muiObjCount = RZReadLE16(s.pData + at + 4);
    muiInstCount = RZReadLE16(s.pData + at + 6);
    mMaterialFlags.assign(muiMaterialCount, kDefaultMaterialFlags);
    mMaterialInfos.clear();
    mMaterialInfos.resize(muiMaterialCount);
    for (uint32_t i = 0; i < muiMaterialCount; ++i) mMaterialInfos[i].uiIndex = uint16_t(i);
    mbInfo = true;
    return true;
}

bool GROctree::LoadTextureList(const Sub& s) {
    // An empty list is accepted and leaves any texture from the info record in place.
    if (s.uiSize == 0) return true;
    if (s.uiSize < 4) OCT_FAIL("texture list of %u bytes", s.uiSize);
    const uint32_t n = s.U32(0);
    if (n > kMaxTextures) OCT_FAIL("%u textures listed, at most %u", n, kMaxTextures);
    // Dividing the space avoids overflow in n * 8: a list of 20 bytes has room for (20 - 4) / 8 =
    // 2 entries.
    if (n > (s.uiSize - 4) / 8) OCT_FAIL("%u textures in a list of %u bytes", n, s.uiSize);
    mTextureCRCs.resize(n);
    // Entries are 8 bytes long and the CRC is the second word; the first is skipped.
    for (uint32_t i = 0; i < n; ++i) mTextureCRCs[i] = s.U32(4 + 8 * i + 4);
    return true;
}

bool GROctree::LoadTable(const Sub& s, std::vector<uint32_t>& out) {
    if (s.uiSize % 4 != 0) OCT_FAIL("table chunk %u of %u bytes is not whole words", s.uiType, s.uiSize);
    out.resize(s.uiSize / 4);
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = s.U32(4 * i);
    return true;
}

bool GROctree::LoadChunk(const Sub& s) {
    switch (s.uiType) {
        case 100:
            // Kept as raw bytes until InitNodes, because the nodes refer to tables that may not
            // have been read yet.
            if (s.uiSize % kNodeSize != 0) OCT_FAIL("node block of %u bytes", s.uiSize);
            mNodeBlock.assign(s.pData, s.pData + s.uiSize);
            return true;
        case 202:
            return LoadMaterials(s);
        case 203:
            return LoadTable(s, mPrimTable);
        case 204:
            return LoadPrims(s);
        case 206:
            return LoadObjs(s);
        case 207:
            return LoadTable(s, mInstTable207);
        case 208:
            return LoadInstances(s);
        case 210:
            // Also kept raw: instances point into this block by byte offset, which InitInstances
            // follows.
            mLODTextureBlock.assign(s.pData, s.pData + s.uiSize);
            return true;
        case 215:
        case 216: {
            // Both tables hold two words per item, vertex buffer then index buffer: 215 for prims,
            // 216 for object meshes.
            std::vector<uint32_t>& b = s.uiType == 215 ? mPrimBinding : mMeshBinding;
            return LoadTable(s, b);
        }
        case 5014:
            return LoadBuffers(s, mVtxBuffers);
        case 5016:
            return LoadBuffers(s, mIdxBuffers);
        default:
            // 211 (kept by the original data, not used), 212-214 and unknown types are skipped.
            return true;
    }
}

bool GROctree::LoadMaterials(const Sub& s) {
    mMaterialCRCs.clear();
    // Other versions are accepted, but neither CRCs nor material records are read from them.
    if (s.uiVersion != 3) return true;
    uint32_t pos = 0;
    bool corrupt = false;
    Sub t;
    if (!NextSub(s.pData, s.uiSize, pos, t.uiType, t.uiVersion, t.pData, t.uiSize, corrupt) || t.uiSize < 4) {
        OCT_FAIL("material chunk without its CRC table");
    }
    const uint32_t n = t.U32(0);
    if (n > (t.uiSize - 4) / 8) OCT_FAIL("%u material CRCs in %u bytes", n, t.uiSize);
    mMaterialCRCs.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        mMaterialCRCs[i] = {t.U32(4 + 8 * i), t.U32(8 + 8 * i)};
        if (mMaterialCRCs[i].uiIndex >= muiMaterialCount) {
            OCT_FAIL("material CRC %u names material %u of %u", i, mMaterialCRCs[i].uiIndex, muiMaterialCount);
        }
    }
    // FindMaterialIndexFromCRC does a binary search, which needs this order.
    std::sort(mMaterialCRCs.begin(), mMaterialCRCs.end(),
              [](const CRCEntry& x, const CRCEntry& y) { return x.uiCRC < y.uiCRC; });
    // pos now stands just behind the CRC table, where the first material record begins.
    return LoadMaterialRecords(s, pos);
}

bool GROctree::LoadMaterialRecords(const Sub& s, uint32_t pos) {
    FreeMaterials();
    if (muiMaterialCount == 0) return true;
    mpMaterials.reset(new (std::nothrow) GRMaterial[muiMaterialCount]);
    if (!mpMaterials) OCT_FAIL("no memory for %u materials", muiMaterialCount);
    // One sub-chunk per material of the info record, each read by the material loader.
    for (uint32_t i = 0; i < muiMaterialCount; ++i) {
        bool corrupt = false;
        const uint32_t start = pos;
        Sub m;
        if (!NextSub(s.pData, s.uiSize, pos, m.uiType, m.uiVersion, m.pData, m.uiSize, corrupt)) {
            OCT_FAIL("material %u of %u missing", i, muiMaterialCount);
        }
        BUMemStream stream;
        // The stream starts at the record's header, not its payload, because chunk.Read reads the
        // header again. After NextSub, pos - start covers both parts.
        stream.Open(const_cast<uint8_t*>(s.pData + start), pos - start, BUStream::kAcc_Read);
        LDChunk chunk;
        if (!chunk.Read(stream) || !mpMaterials[i].Load(stream, chunk)) OCT_FAIL("material %u refused", i);
        // Counted only after a successful load and before sub-resources are requested, so
        // FreeMaterials asks exactly the loaded materials to unload, even when a later one is
        // refused.
        muiMaterialsLoaded = i + 1;
        GRMaterial& mat = mpMaterials[i];
        mMaterialFlags[i] = mat.GetFlags();
        mat.RequestSubResourcesLoad(kResPriority_Normal, true);
        mMaterialInfos[i].bHasText = (mat.GetFlags() & kMatFlag_Text) != 0;
        mMaterialInfos[i].text.clear();
    }
    return true;
}

bool GROctree::LoadPrims(const Sub& s) {
    const bool v12 = s.uiVersion == 12;
    const uint32_t rec = v12 ? kPrimSize_v12 : kPrimSize;
    // Multiplied in 64 bits so that a large count cannot wrap and pass. Extra bytes after the last
    // record are ignored.
    if (uint64_t(muiPrimCount) * rec > s.uiSize) OCT_FAIL("%u prims in %u bytes", muiPrimCount, s.uiSize);
    mPrims.assign(muiPrimCount, GROctreePrim());
    for (uint32_t i = 0; i < muiPrimCount; ++i) {
        const uint8_t* p = s.pData + size_t(i) * rec;
        uint32_t w[19];
        // Reads 76 bytes, so both record sizes must be at least that: the check above covers whole
        // records only.
        for (uint32_t k = 0; k < 19; ++k) w[k] = RZReadLE32(p + 4 * k);
        if (v12) {
            // Vertex and index data sizes in bytes become the stride and the index count.
            if (w[11] == 0) OCT_FAIL("prim %u has no vertices", i);
            // 3200 bytes for 100 vertices give a stride of 32. The index size is halved only when
            // format bit 0x10 is set, so 600 bytes become 300 indices.
            w[8] = w[8] / w[11];
            if (w[9] & 0x10) w[13] /= 2;
        }
        GROctreePrim& r = mPrims[i];
        for (uint32_t k = 0; k < 3; ++k) {
            r.afCentre[k] = RZReadLEF32(p + 4 * k);
            r.afHalf[k] = RZReadLEF32(p + 12 + 4 * k);
        }
        r.uiMaterial = w[6];
        r.uiVtxOffset = w[7];
        r.uiVtxStride = w[8];
        r.uiVtxFormat = w[9];
        r.uiColour = w[10];
        r.uiVtxCount = w[11];
        r.uiIdxOffset = w[12];
        r.uiIdxCount = w[13];
        r.uiFlags = w[14];
        r.uiLightMask = w[16];
    }
    return true;
}

// Objects vary in length: a 20-byte head, 16 bytes per LOD, then the meshes of all its LODs. The
// loop therefore walks with one offset and checks the space left before each part, which also
// keeps the subtraction from s.uiSize from wrapping.
bool GROctree::LoadObjs(const Sub& s) {
    const bool v11 = s.uiVersion == 11;
    const uint32_t meshSize = v11 ? kMeshSize_v11 : kMeshSize;
    muiObjVersion = s.uiVersion;
    mObjs.clear();
    mObjOffsets.clear();
    mMeshes.clear();
    uint32_t at = 0;
    for (uint32_t o = 0; o < muiObjCount; ++o) {
        if (s.uiSize - at < 20) OCT_FAIL("object %u of %u past the object block", o, muiObjCount);
        GROctreeObj obj;
        obj.fNearCull2 = RZReadLEF32(s.pData + at);
        obj.fFadeInEnd2 = RZReadLEF32(s.pData + at + 4);
        obj.fFarCull2 = RZReadLEF32(s.pData + at + 8);
        obj.fFadeOutStart2 = RZReadLEF32(s.pData + at + 12);
        obj.uiLODCount = s.U32(at + 16);
        if (obj.uiLODCount > kMaxLODs) OCT_FAIL("object %u has %u LODs", o, obj.uiLODCount);
        // Instances name their object by this byte offset. It grows with each object, so the list
        // is sorted as built and InitInstances can search it.
        mObjOffsets.push_back(at);
        at += 20;
        if (uint64_t(s.uiSize - at) < uint64_t(obj.uiLODCount) * 16) OCT_FAIL("object %u LODs past the block", o);
        uint64_t meshes = 0;
        for (uint32_t l = 0; l < obj.uiLODCount; ++l) {
            GROctreeObjLOD& lod = obj.aLODs[l];
            lod.fMaxDist2 = RZReadLEF32(s.pData + at);
            lod.uiFlags = s.U32(at + 4);
            lod.uiMeshCount = s.U32(at + 8);
            // The object's meshes are not in mMeshes yet, so those of its earlier LODs are added:
            // with 10 meshes stored and LODs of 2 and 3 meshes, the first indices are 10 and 12.
            lod.uiFirstMesh = uint32_t(mMeshes.size() + meshes);
            meshes += lod.uiMeshCount;
            at += 16;
        }
        if (uint64_t(s.uiSize - at) < meshes * meshSize) OCT_FAIL("object %u meshes past the block", o);
        for (uint64_t m = 0; m < meshes; ++m) {
            // Holds 11 words, so a mesh record must not be larger than 44 bytes.
            uint32_t w[11] = {};
            for (uint32_t k = 0; k < meshSize / 4; ++k) w[k] = s.U32(at + 4 * k);
            at += meshSize;
            GROctreeObjMesh r;
            if (v11) {
                // s3.. shift by one word: the stride is computed from the format flags.
                const uint32_t f = w[2];
                // Starts from 12 bytes and adds 4 per flag, plus 4 times the number in bits 5 to
                // 7: format 0x1022 gives 12 + 4 + 4 + 4 = 24.
                uint32_t stride = 12 + ((f & 0x2) ? 4 : 0) + ((f & 0x1000) ? 4 : 0) + ((f & 0x10000) ? 4 : 0);
                stride += 4 * ((f >> 5) & 7);
                r = {w[0], w[1], f, stride, w[3], w[4], w[5], (f & 0x10) ? w[6] / 2 : w[6], w[7], kNone, kNone};
            } else {
                r = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], kNone, kNone};
            }
            mMeshes.push_back(r);
        }
        mObjs.push_back(obj);
    }
    return true;
}

bool GROctree::LoadInstances(const Sub& s) {
    if (uint64_t(muiInstCount) * kInstanceSize > s.uiSize) {
        OCT_FAIL("%u instances in %u bytes", muiInstCount, s.uiSize);
    }
    mInstances.assign(muiInstCount, GROctreeObjInstance());
    mInstObjOffsets.resize(muiInstCount);
    mInstLODOffsets.resize(muiInstCount);
    for (uint32_t i = 0; i < muiInstCount; ++i) {
        const uint8_t* p = s.pData + size_t(i) * kInstanceSize;
        GROctreeObjInstance& r = mInstances[i];
        for (uint32_t k = 0; k < 16; ++k) r.afMatrix[k] = RZReadLEF32(p + 4 * k);
        for (uint32_t k = 0; k < 3; ++k) {
            r.afCentre[k] = RZReadLEF32(p + 64 + 4 * k);
            r.afHalf[k] = RZReadLEF32(p + 76 + 4 * k);
        }
        r.fFade = 1.0f;
        // This and the LOD offset stay in file order, side by side with mInstances, until
        // InitInstances resolves them and sorts the instances.
        mInstObjOffsets[i] = RZReadLE32(p + 92);
        r.uiLightMask = RZReadLE32(p + 104);
        mInstLODOffsets[i] = RZReadLE32(p + 108);
    }
    return true;
}

bool GROctree::LoadBuffers(const Sub& s, std::vector<std::vector<uint8_t>>& out) {
    uint32_t pos = 0;
    bool corrupt = false;
    Sub c;
    if (!NextSub(s.pData, s.uiSize, pos, c.uiType, c.uiVersion, c.pData, c.uiSize, corrupt) || c.uiSize < 4) {
        OCT_FAIL("buffer chunk %u without its count", s.uiType);
    }
    const uint32_t n = c.U32(0);
    out.clear();
    // No memory is reserved from n, so a count larger than the data just fails at the first buffer
    // that is not there.
    for (uint32_t i = 0; i < n; ++i) {
        if (!NextSub(s.pData, s.uiSize, pos, c.uiType, c.uiVersion, c.pData, c.uiSize, corrupt)) {
            OCT_FAIL("buffer chunk %u: %u of %u buffers present", s.uiType, i, n);
        }
        out.emplace_back(c.pData, c.pData + c.uiSize);
    }
    return true;
}

// Shared by prims and object meshes. The end positions are computed in 64 bits so that offset plus
// size cannot wrap. Indices take one byte with format bit 0x8 and two otherwise, so 300 indices
// need 600 or 300 bytes. An empty range must still start within its buffer or at its end.
bool GROctree::CheckGeometry(uint32_t vb, uint32_t vOff, uint32_t vStride, uint32_t vCount, uint32_t ib,
                             uint32_t iOff, uint32_t iCount, uint32_t format) const {
    if (vb >= mVtxBuffers.size() || ib >= mIdxBuffers.size()) return false;
    if (vCount > 0 && vStride < 12) return false;
    const uint64_t vEnd = uint64_t(vOff) + uint64_t(vStride) * vCount;
    const uint64_t iEnd = uint64_t(iOff) + uint64_t(iCount) * ((format & 0x8) ? 1 : 2);
    return vEnd <= mVtxBuffers[vb].size() && iEnd <= mIdxBuffers[ib].size();
}

bool GROctree::Init() {
    if (!mbInfo) OCT_FAIL("no info record");
    // The sizes differ when a block was absent although the info record declared items for it.
    if (mPrims.size() != muiPrimCount) OCT_FAIL("%u prims declared, none read", muiPrimCount);
    if (mObjs.size() != muiObjCount) OCT_FAIL("%u objects declared, %zu read", muiObjCount, mObjs.size());
    if (mInstances.size() != muiInstCount) OCT_FAIL("%u instances declared, none read", muiInstCount);
    // Prims: material, buffer binding and the vertex and index ranges.
    if (muiPrimCount > 0 && mPrimBinding.size() < size_t(muiPrimCount) * 2) OCT_FAIL("prim buffer binding short");
    for (uint32_t i = 0; i < muiPrimCount; ++i) {
        GROctreePrim& p = mPrims[i];
        // Prim 3 takes its buffers from words 6 and 7 of the table. CheckGeometry below needs both
        // set.
        p.uiVtxBuffer = mPrimBinding[2 * i];
        p.uiIdxBuffer = mPrimBinding[2 * i + 1];
        if (p.uiMaterial >= muiMaterialCount) OCT_FAIL("prim %u material %u of %u", i, p.uiMaterial, muiMaterialCount);
        if (!CheckGeometry(p.uiVtxBuffer, p.uiVtxOffset, p.uiVtxStride, p.uiVtxCount, p.uiIdxBuffer, p.uiIdxOffset,
                           p.uiIdxCount, p.uiVtxFormat)) {
            OCT_FAIL("prim %u vertex or index data out of its buffers", i);
        }
    }
    if (!mMeshes.empty() && mMeshBinding.size() < mMeshes.size() * 2) OCT_FAIL("object mesh buffer binding short");
    for (uint32_t i = 0; i < mMeshes.size(); ++i) {
        GROctreeObjMesh& m = mMeshes[i];
        m.uiVtxBuffer = mMeshBinding[2 * i];
        m.uiIdxBuffer = mMeshBinding[2 * i + 1];
        if (m.uiMaterial >= muiMaterialCount) OCT_FAIL("mesh %u material %u of %u", i, m.uiMaterial, muiMaterialCount);
        if (!CheckGeometry(m.uiVtxBuffer, m.uiVtxOffset, m.uiVtxStride, m.uiVtxCount, m.uiIdxBuffer, m.uiIdxOffset,
                           m.uiIdxCount, m.uiVtxFormat)) {
            OCT_FAIL("mesh %u vertex or index data out of its buffers", i);
        }
    }
    for (uint32_t i = 0; i < mPrimTable.size(); ++i) {
        // With each entry checked here, InitNodes only has to check that a node's list lies within
        // the table.
        if (mPrimTable[i] >= muiPrimCount) OCT_FAIL("prim table entry %u names prim %u of %u", i, mPrimTable[i], muiPrimCount);
    }
    // Must come before InitNodes, which checks node lists against the mInstTable built here.
    if (!InitInstances()) return false;
    return InitNodes();
}

bool GROctree::InitInstances() {
    // Sorted by object, in instance order within an object; an instance whose object offset
    // matches no object is refused rather than lost.
    std::vector<uint32_t> object(muiInstCount);
    for (uint32_t i = 0; i < muiInstCount; ++i) {
        // Finds the object that starts at exactly this offset; an offset into the middle of an
        // object is refused.
        const auto it = std::lower_bound(mObjOffsets.begin(), mObjOffsets.end(), mInstObjOffsets[i]);
        if (it == mObjOffsets.end() || *it != mInstObjOffsets[i]) {
            OCT_FAIL("instance %u names object offset %u, which starts no object", i, mInstObjOffsets[i]);
        }
        object[i] = uint32_t(it - mObjOffsets.begin());
    }
    std::vector<uint32_t> order(muiInstCount);
    for (uint32_t i = 0; i < muiInstCount; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return object[x] < object[y]; });
    // Maps file order to sorted order, for the table rewrite at the end. Instances of objects 2,
    // 0, 2 are placed 1, 0, 2, so a table entry naming instance 0 becomes 1.
    std::vector<uint32_t> position(muiInstCount);
    std::vector<GROctreeObjInstance> sorted(muiInstCount);
    mLODTextures.clear();
    for (uint32_t k = 0; k < muiInstCount; ++k) {
        const uint32_t i = order[k];
        position[i] = k;
        GROctreeObjInstance r = mInstances[i];
        r.uiObject = object[i];
        const GROctreeObj& obj = mObjs[object[i]];
        const uint32_t table = mInstLODOffsets[i];
        const uint64_t block = mLODTextureBlock.size();
        // The instance's offset leads to a table of one word per LOD, and each word to a texture
        // record; kNone at either step means there is none.
        if (table != kNone) {
            if (table % 4 != 0 || uint64_t(table) + 4ull * obj.uiLODCount > block) {
                OCT_FAIL("instance %u LOD texture table at %u out of its block", i, table);
            }
            for (uint32_t l = 0; l < obj.uiLODCount; ++l) {
                const uint32_t e = RZReadLE32(mLODTextureBlock.data() + table + 4 * l);
                if (e == kNone) continue;
                const uint32_t meshes = obj.aLODs[l].uiMeshCount;
                // A record is the texture CRC followed by one word per mesh of the LOD, all of
                // which must fit in the block.
                if (e % 4 != 0 || uint64_t(e) + 4 + 4ull * meshes > block) {
                    OCT_FAIL("instance %u LOD %u texture record at %u out of its block", i, l, e);
                }
                GROctreeInstLODTexture t;
                t.uiTextureCRC = RZReadLE32(mLODTextureBlock.data() + e);
                t.mMeshWords.resize(meshes);
                for (uint32_t m = 0; m < meshes; ++m) t.mMeshWords[m] = RZReadLE32(mLODTextureBlock.data() + e + 4 + 4 * m);
                r.aiLODTexture[l] = int32_t(mLODTextures.size());
                mLODTextures.push_back(std::move(t));
            }
        }
        sorted[k] = r;
    }
    mInstances = std::move(sorted);
    mInstTable.resize(mInstTable207.size());
    for (uint32_t i = 0; i < mInstTable207.size(); ++i) {
        if (mInstTable207[i] >= muiInstCount) {
            OCT_FAIL("instance table entry %u names instance %u of %u", i, mInstTable207[i], muiInstCount);
        }
        mInstTable[i] = position[mInstTable207[i]];
    }
    mInstTable207.clear();
    mInstTable207.shrink_to_fit();
    return true;
}

// Decodes the nodes reachable from slot 0. A node keeps its slot, so a child's byte offset divided
// by kNodeSize is its index in mNodes; slots not reached keep their default values and are not
// counted in muiNodeCount.
bool GROctree::InitNodes() {
    const uint32_t slots = uint32_t(mNodeBlock.size() / kNodeSize);
    mNodes.assign(slots, GROctreeNode());
    muiNodeCount = 0;
    // An octree without a node block is accepted.
    if (slots == 0) return true;
    // Depth first from the root; every node is reached once (no shared child, no cycle).
    std::vector<uint8_t> seen(slots, 0);
    std::vector<uint32_t> stack{0}, depths{0};
    seen[0] = 1;
    while (!stack.empty()) {
        const uint32_t n = stack.back();
        const uint32_t depth = depths.back();
        stack.pop_back();
        depths.pop_back();
        // The queries recurse per level: a deeper tree is not an octree of a level.
        if (depth > kMaxDepth) OCT_FAIL("node at %u lies %u levels deep", n * kNodeSize, depth);
        ++muiNodeCount;
        const uint8_t* p = mNodeBlock.data() + size_t(n) * kNodeSize;
        GROctreeNode& node = mNodes[n];
        for (uint32_t k = 0; k < 3; ++k) {
            node.afCentre[k] = RZReadLEF32(p + 4 * k);
            node.afHalf[k] = RZReadLEF32(p + 12 + 4 * k);
        }
        node.uiFlags = RZReadLE32(p + 24);
        const uint32_t primOff = RZReadLE32(p + 60);
        node.uiPrimCount = RZReadLE32(p + 64);
        const uint32_t instOff = RZReadLE32(p + 68);
        node.uiInstCount = RZReadLE32(p + 72);
        if (node.uiPrimCount > 0 &&
            (primOff % 4 != 0 || uint64_t(primOff / 4) + node.uiPrimCount > mPrimTable.size())) {
            OCT_FAIL("node at %u: prim list %u+%u out of the prim table", n * kNodeSize, primOff, node.uiPrimCount);
        }
        if (node.uiInstCount > 0 &&
            (instOff % 4 != 0 || uint64_t(instOff / 4) + node.uiInstCount > mInstTable.size())) {
            OCT_FAIL("node at %u: instance list %u+%u out of the instance table", n * kNodeSize, instOff,
                     node.uiInstCount);
        }
        // Turns the byte offset into a table index: offset 40 with 3 prims means entries 10 to 12.
        // An empty list gets 0, as its offset was not checked.
        node.uiPrimList = node.uiPrimCount > 0 ? primOff / 4 : 0;
        node.uiInstList = node.uiInstCount > 0 ? instOff / 4 : 0;
        // Without bit 0 the node has no children, and its child words are not looked at.
        if (!(node.uiFlags & 1)) continue;
        for (uint32_t c = 0; c < 8; ++c) {
            const uint32_t off = RZReadLE32(p + 28 + 4 * c);
            if (off == kNone) continue;
            if (off % kNodeSize != 0 || off / kNodeSize >= slots) {
                OCT_FAIL("node at %u: child %u offset %u out of the node block", n * kNodeSize, c, off);
            }
            const uint32_t child = off / kNodeSize;
            if (seen[child]) OCT_FAIL("node at %u reached twice", off);
            // Marked when pushed, not when popped, so a child named twice by the same node is
            // caught as well. Each slot enters the stack at most once, so the loop ends.
            seen[child] = 1;
            node.aiChild[c] = int32_t(child);
            stack.push_back(child);
            depths.push_back(depth + 1);
        }
    }
    return true;
}

// Relies on the sort in LoadMaterials. Returns -1 for an unknown CRC; if several entries share a
// CRC, the first in sorted order is used.
int32_t GROctree::FindMaterialIndexFromCRC(uint32_t crc) const {
    const auto it = std::lower_bound(mMaterialCRCs.begin(), mMaterialCRCs.end(), crc,
                                     [](const CRCEntry& e, uint32_t c) { return e.uiCRC < c; });
    return it != mMaterialCRCs.end() && it->uiCRC == crc ? int32_t(it->uiIndex) : -1;
}
