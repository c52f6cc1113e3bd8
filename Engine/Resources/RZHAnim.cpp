// Key-frame animation resources: the header with the package, the streamed data on demand.
#include "Engine/Resources/RZHAnim.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Resources/RZAnimRead.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

// Loads an animation in two stages. ReadHeader validates the fixed header and keeps its counts,
// and LoadDiscardableData later checks the streamed tables against those counts, so Load has to
// succeed first. The key bytes and the events' parameter blocks are held through raw pointers in
// plain structs, which FreeBuffers and FreeEvents must release before the vectors are cleared. A
// refusal of streamed data ends in UnloadDiscardableData, which leaves the header values in place
// for another attempt. The index lookups at the end read the streamed tables and give 255 while
// those are absent.
BU_POOLED_CLASS_DEFINE(RZHAnim, 16);

RZHAnim::~RZHAnim() {
    // Called here because a base class destructor can no longer reach this class's override, and
    // the raw key buffers would then leak.
    UnloadDiscardableData();
    mMaps.Terminate();
}

void RZHAnim::StaticInit() {
    // A pool that already has slots is left alone, so a second call does nothing.
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(1024, 64);
}

bool RZHAnim::ReadHeader(const uint8_t* b, uint32_t size) {
    if (size < kHeaderBytes) {
        VK_LOG("anim", "animation %08X refused: header of %u bytes, %u needed", GetCRC(), size, kHeaderBytes);
        return false;
    }
    const float duration = RZReadLEF32(b + 4);
    const float period = RZReadLEF32(b + 8);
    if (!std::isfinite(period) || !(period > 0.0f) || !std::isfinite(duration) || duration < 0.0f) {
        VK_LOG("anim", "animation %08X refused: duration %g with frame period %g", GetCRC(), double(duration),
               double(period));
        return false;
    }
    // Adding 0.5 rounds to the nearest whole frame once the value is truncated: 1.0 s at a period
    // of 0.04 s gives 25.5, stored as 25. The limit is tested while the value is still a double,
    // since converting one too large for uint32_t is undefined.
    const double frames = double(duration) / double(period) + 0.5;
    if (frames >= double(kMaxFrames)) {
        VK_LOG("anim", "animation %08X refused: %.0f frames", GetCRC(), frames);
        return false;
    }
    // Only the low half of the word is the count: 0x00020003 means 3 buffers.
    const uint32_t buffers = RZReadLE32(b + 68) & 0xFFFF;
    if (buffers > kMaxKeyBuffers) {
        VK_LOG("anim", "animation %08X refused: %u key buffers", GetCRC(), buffers);
        return false;
    }
    // Nothing is stored until all the checks have passed, so a refused header leaves the previous
    // values untouched.
    mfDuration = duration;
    mfFramePeriod = period;
    muiFrames = uint32_t(frames);
    // The bits of kFlag_ClearedAtLoad are dropped whatever the file says: a stored 0x1C3 is kept
    // as 0x003.
    muiAnimFlags = uint16_t(RZReadLE32(b + 20) & 0xFFFF & ~kFlag_ClearedAtLoad);
    muiMoveBone = RZReadLE32(b + 24);
    for (int i = 0; i < 3; ++i) mafFinalPos[i] = RZReadLEF32(b + 28 + 4 * i);
    for (int i = 0; i < 4; ++i) mafFinalRot[i] = RZReadLEF32(b + 40 + 4 * i);
    for (int i = 0; i < 3; ++i) mauiMoveWords[i] = RZReadLE32(b + 56 + 4 * i);
    muiKeyBufferCount = uint16_t(buffers);
    muiBoneCount = uint16_t(RZReadLE32(b + 76));
    muiMorphCount = uint16_t(RZReadLE32(b + 80));
    return true;
}

bool RZHAnim::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    mEvents.clear();
    LDChunk sub;
    std::vector<uint8_t> header;
    if (chunk.IsClosed() || !chunk.ReadSub(sub, stream) || !RZAnimReadPayload(sub, stream, header)) {
        VK_LOG("anim", "animation %08X refused: no header sub-chunk", GetCRC());
        return false;
    }
    if (!ReadHeader(header.data(), uint32_t(header.size()))) return false;
    // The buffer words (1207) and anything else are not needed: walk past them.
    while (chunk.ReadSub(sub, stream)) {
    }
    // ReadSub answers false both at the normal end and on damage, so the reason the walk stopped
    // has to be asked for afterwards.
    if (chunk.IsCorrupt() || stream.Fail()) {
        VK_LOG("anim", "animation %08X refused: body sub-chunks run past the body", GetCRC());
        return false;
    }
    VK_LOG("anim", "animation %08X loaded: %.3f s, period %.4f s, %u bones, %u morphs, %u key buffers, flags %04X",
           GetCRC(), double(mfDuration), double(mfFramePeriod), muiBoneCount, muiMorphCount, muiKeyBufferCount,
           muiAnimFlags);
    return true;
}

void RZHAnim::Unload() {
    FreeBuffers();
    mKFInfo.clear();
    muiInfoBones = 0;
    mMaps.Terminate();
}

void RZHAnim::FreeEvents() {
    for (RZAnimEvent& e : mEvents) {
        // Blocks belong to the manager and go back through it; an event without a block has a null
        // pointer here.
        if (e.pBlock && gpParamBlockMgrPtr) gpParamBlockMgrPtr->Release(e.pBlock);
    }
    mEvents.clear();
}

void RZHAnim::FreeBuffers() {
    for (RZAnimBuffer& b : mBuffers) delete[] b.pData;
    mBuffers.clear();
}

uint32_t RZHAnim::GetKeyBytes() const {
    uint32_t n = 0;
    for (const RZAnimBuffer& b : mBuffers) n += b.uiSize;
    return n;
}

bool RZHAnim::LoadEvents(LDChunk& sub, BUStream& stream) {
    LDChunk table;
    std::vector<uint8_t> bytes;
    if (!sub.ReadSub(table, stream) || !RZAnimReadPayload(table, stream, bytes)) {
        VK_LOG("anim", "animation %08X: event table missing", GetCRC());
        return false;
    }
    // Version 1 events are (time, identifier); later ones add a flag word.
    const uint32_t record = table.GetVersion() == 1 ? 8 : 12;
    // The division rounds down, so multiplying back exposes a partial record. A table of 60 bytes
    // is five 12-byte events, but as version 1 it would be seven 8-byte events with 4 bytes over,
    // and is refused.
    const uint32_t count = uint32_t(bytes.size()) / record;
    if (count > kMaxEvents || count * record != bytes.size()) {
        VK_LOG("anim", "animation %08X: event table of %zu bytes is not whole %u-byte events", GetCRC(), bytes.size(),
               record);
        return false;
    }
    mEvents.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * record;
        RZAnimEvent& e = mEvents[i];
        e.fTime = RZReadLEF32(p);
        e.uiId = RZReadLE32(p + 4);
        e.uiFlags = record == 12 ? RZReadLE32(p + 8) : 0;
        if (!std::isfinite(e.fTime)) {
            VK_LOG("anim", "animation %08X: event %u time is not a finite number", GetCRC(), i);
            FreeEvents();
            return false;
        }
    }
    LDChunk block;
    // Blocks are matched to events by position: the i-th sub-chunk after the table belongs to
    // event i. An empty sub-chunk therefore still uses up its turn, leaving that event without a
    // block. If the sub-chunks run out early, the remaining events simply have none.
    for (uint32_t i = 0; i < count && sub.ReadSub(block, stream); ++i) {
        if (!gpParamBlockMgrPtr || block.GetSize() == 0) continue;
        GLParamBlock* pb = nullptr;
        if (gpParamBlockMgrPtr->Load(block, stream, false, false, pb) && pb) {
            // Stored at once, so that FreeEvents can release it if a later sub-chunk turns out to
            // be corrupt.
            mEvents[i].pBlock = pb;
            // The block's parameters follow its size word and two header words.
            if (pb->GetData() && pb->GetSize() >= kEventParamsAt + 4) {
                mEvents[i].uiFirstWord = RZReadLE32(static_cast<const uint8_t*>(pb->GetData()) + kEventParamsAt);
            }
        }
    }
    while (sub.ReadSub(block, stream)) {
    }
    if (sub.IsCorrupt()) {
        FreeEvents();
        return false;
    }
    return true;
}

bool RZHAnim::LoadTable(LDChunk& sub, BUStream& stream, uint32_t count, std::vector<RZAnimTableEntry>& out,
                        const char* what) {
    std::vector<uint8_t> bytes;
    // The payload must match the header's count exactly, neither shorter nor longer: 20 bones need
    // 160 bytes.
    if (!RZAnimReadPayload(sub, stream, bytes) || bytes.size() != size_t(count) * 8) {
        VK_LOG("anim", "animation %08X: %s table of %u bytes for %u entries", GetCRC(), what, sub.GetSize(), count);
        return false;
    }
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        out[i].uiCRC = RZReadLE32(bytes.data() + 8 * i);
        out[i].uiWord = RZReadLE32(bytes.data() + 8 * i + 4);
    }
    return true;
}

bool AllocBuffer(RZAnimBuffer* buffer, LDChunk& sub, BUStream& stream) {
    // Cleared first, so the caller sees an empty buffer on every failure path. On success the
    // caller owns pData and must free it with delete[].
    buffer->uiSize = 0;
    buffer->pData = nullptr;
    const uint32_t size = sub.GetSize();
    if (size > kRZAnimMaxPayload) return false;
    uint8_t* data = new (std::nothrow) uint8_t[size ? size : 1];
    if (!data) return false;
    if (size && (stream.Read(data, size) != size || stream.Fail())) {
        delete[] data;
        return false;
    }
    buffer->uiSize = size;
    buffer->pData = data;
    return true;
}

bool RZHAnim::LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t) {
    UnloadDiscardableData();
    ClearFlags(kFlag_TypePending);
    // Shared exit for the failures below: it drops whatever was already loaded, so a user never
    // sees half of the streamed data.
    auto refuse = [&](const char* what) {
        VK_LOG("anim", "animation %08X: streamed data refused: %s", GetCRC(), what);
        UnloadDiscardableData();
        return false;
    };
    // The sub-chunks are expected in a fixed order: events, morph table, bone table, key data.
    // Each of the first three is optional and recognised by its type; when the type differs, the
    // same open sub-chunk is offered to the next test. From the key data on, position alone
    // decides what a sub-chunk is.
    LDChunk sub;
    bool have = chunk.ReadSub(sub, stream);
    if (have && sub.GetType() == kSubAnim_Events) {
        if (!LoadEvents(sub, stream)) return refuse("events");
        have = chunk.ReadSub(sub, stream);
    }
    if (have && sub.GetType() == kSubAnim_MorphTable) {
        if (!LoadTable(sub, stream, muiMorphCount, mMorphs, "morph")) return refuse("morph table");
        have = chunk.ReadSub(sub, stream);
    }
    if (have && sub.GetType() == kSubAnim_BoneTable) {
        if (!LoadTable(sub, stream, muiBoneCount, mBones, "bone")) return refuse("bone table");
        have = chunk.ReadSub(sub, stream);
    }
    if (have && muiKeyBufferCount) {
        // The key data sub-chunk is the first buffer; further buffers are the sub-chunks after it.
        for (uint32_t i = 0; i < muiKeyBufferCount; ++i) {
            // For i = 0 the sub-chunk is already open from the tests above; reading another would
            // skip the first buffer.
            if (i > 0 && !chunk.ReadSub(sub, stream)) return refuse("fewer key buffers than the header says");
            RZAnimBuffer buf;
            if (!AllocBuffer(&buf, sub, stream)) return refuse("key buffer unreadable");
            mBuffers.push_back(buf);
        }
        have = chunk.ReadSub(sub, stream);
        if (have) {
            // bones x (frames + 1) records; only what that allocation holds is read.
            const uint64_t perBone = uint64_t(kKFInfoBytes) * (uint64_t(muiFrames) + 1);
            // Whole bones only: with 30 frames one bone takes 24 x 31 = 744 bytes, so a sub-chunk
            // of 7,500 bytes gives 10 bones and 7,440 bytes are read. The divisor is at least 24,
            // even for an animation of 0 frames.
            const uint32_t bones = uint32_t(sub.GetSize() / perBone);
            const uint64_t bytes = bones * perBone;
            // Tested in 64 bits and before the resize, so an oversized table is refused without
            // allocating for it.
            if (bytes > kRZAnimMaxPayload) return refuse("key-frame info table too large");
            mKFInfo.resize(size_t(bytes));
            if (bytes && (stream.Read(mKFInfo.data(), unsigned(bytes)) != bytes || stream.Fail())) {
                return refuse("key-frame info table unreadable");
            }
            muiInfoBones = bones;
        }
    }
    while (chunk.ReadSub(sub, stream)) {
    }
    if (chunk.IsCorrupt() || stream.Fail()) return refuse("a sub-chunk runs past the data chunk");
    if (muiKeyBufferCount && mBuffers.empty()) VK_LOG("anim", "animation %08X: streamed data without key data", GetCRC());
    VK_LOG("anim", "animation %08X: key data acquired: %u buffers, %u key bytes, %u events, %u bones, %u morphs",
           GetCRC(), GetLoadedBufferCount(), GetKeyBytes(), GetEventCount(), uint32_t(mBones.size()),
           uint32_t(mMorphs.size()));
    return true;
}

void RZHAnim::UnloadDiscardableData() {
    // Sampled before the vectors are emptied, so the release is logged only when there were
    // buffers or events to release.
    const bool had = !mBuffers.empty() || !mEvents.empty();
    FreeEvents();
    FreeBuffers();
    mKFInfo.clear();
    muiInfoBones = 0;
    mBones.clear();
    mMorphs.clear();
    mMaps.Terminate();
    if (had) VK_LOG("anim", "animation %08X: key data released", GetCRC());
}

int RZHAnim::GetMoveBoneFinalPosition(BUVector3* position, BUVector4* rotation) const {
    // Without a move bone neither argument is written, so the caller must test the result before
    // using them.
    if (muiMoveBone >= kNoMoveBone) return 0;
    if (position) *position = BUVector3(mafFinalPos[0], mafFinalPos[1], mafFinalPos[2]);
    if (rotation) *rotation = BUVector4(mafFinalRot[0], mafFinalRot[1], mafFinalRot[2], mafFinalRot[3]);
    return 1;
}

uint32_t RZHAnim::BoneGetHierarchyIndex(const RZHierarchy* skeleton, uint32_t i) const {
    if (!skeleton || i >= mBones.size()) return 255;
    const uint32_t b = skeleton->FindBoneIndexFromCRC(mBones[i].uiCRC);
    // Folds the skeleton's own "not found" value into 255, the single value callers of this method
    // test for.
    return b < skeleton->GetBoneCount() ? b : 255;
}

uint32_t RZHAnim::MorphGetGeoIndex(const RZGeometry* geometry, uint32_t i) const {
    if (!geometry || i >= mMorphs.size()) return 255;
    const int32_t m = geometry->FindMorphIndexFromCRC(mMorphs[i].uiCRC);
    // 255 is reserved for "absent", so 254 is the highest morph index that can be reported.
    return m >= 0 && m < 255 ? uint32_t(m) : 255;
}
