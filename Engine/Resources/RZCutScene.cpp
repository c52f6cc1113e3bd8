// Cutscene resources: the resident header, object and play-cue tables; the streamed chunk table,
// end poses and per-chunk key-frame blocks; audio sub-chunks handed to the sound tracks.
#include "Engine/Resources/RZCutScene.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Animation/ANCutSceneSoundtrack.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Platform/Os/Log.h"

// Streams a cutscene in time-ordered chunks and keeps in memory those that a reference count
// holds. Load reads the resident tables, and LoadDiscardableData then builds the chunk table and
// loads chunk 0. RequestChunk and RemoveChunk only change counts and queue a refresh; RefreshFrom
// later reads or frees chunks to match them. Audio met in a chunk goes to the sound tracks, which
// InitSoundtracks must have made before. The object count from Load sizes the block arrays, so the
// streamed data has to be freed before Unload clears that count.
BU_POOLED_CLASS_DEFINE(RZCutScene, 16);

namespace {

// Default hook: asks the resource manager for an urgent refresh. Without a manager nothing is
// queued, but the wanted flag set by QueueRefresh remains.
void DefaultQueueRefresh(RZCutScene* r) {
    if (gpResourceMgrPtr) gpResourceMgrPtr->AddResToRefresh(r, kResPriority_Urgent, 0);
}

// Reads a sub-chunk's payload whole (at most `limit` bytes).
bool ReadPayload(LDChunk& sub, BUStream& stream, std::vector<uint8_t>& out, uint32_t limit) {
    // Checked before the resize, so a damaged size cannot cause a huge allocation.
    if (sub.GetSize() > limit) return false;
    out.resize(sub.GetSize());
    if (out.empty()) return true;
    return stream.Read(out.data(), uint32_t(out.size())) == out.size() && !stream.Fail();
}

// Returns a 16-aligned block that the caller owns, or null on failure. A size of 0 still allocates
// 16 bytes, so null means only failure and not an empty block.
uint8_t* ReadBlock(BUStream& stream, uint32_t size) {
    uint8_t* p = static_cast<uint8_t*>(MMGlobalAlloc(size ? size : 16, 16, -1));
    if (!p) return nullptr;
    if (size && (stream.Read(p, size) != size || stream.Fail())) {
        MMGlobalFree(p);
        return nullptr;
    }
    return p;
}

}  // namespace

// Replaceable hook that QueueRefresh calls; null turns the queueing off.
void (*RZCutScene::spfnQueueRefresh)(RZCutScene*) = DefaultQueueRefresh;

RZCutScene::RZCutScene(uint32_t crc) : RZResourceDiscardable(kRes_CutScene, crc) {}

RZCutScene::~RZCutScene() {
    // Has to come before Unload: it walks the blocks by muiObjects, which Unload sets to 0, and
    // the blocks would leak.
    FreeDiscardableData();
    Unload();
}

void RZCutScene::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(16, 16);
}

// Checks the header, the cues and the object table in local buffers and writes the members only at
// the end, so a refused chunk leaves the resource empty.
bool RZCutScene::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    LDChunk h;
    std::vector<uint8_t> b;
    // The largest header allowed: 16 fixed bytes, 4 per track, the cue count, and 24 per cue, the
    // longer of the two record sizes.
    const uint32_t hLimit = 16 + 4 * kMaxTracks + 4 + 24 * kMaxPlayCues;
    if (chunk.IsClosed() || !chunk.ReadSub(h, stream) || !ReadPayload(h, stream, b, hLimit) || b.size() < 20) {
        VK_LOG("cutscene", "cutscene %08X: header missing, short or too long", GetCRC());
        return false;
    }
    const uint32_t n = RZReadLE32(&b[4]);
    const uint32_t s = RZReadLE32(&b[12]);
    // The counts must be within their limits and the cue count must lie inside the payload. With 3
    // tracks the cue count is at byte 28 and the records start at 32.
    if (n > kMaxObjects || s > kMaxTracks || 16 + 4ull * s + 4 > b.size()) {
        VK_LOG("cutscene", "cutscene %08X: %u objects / %u tracks refused", GetCRC(), n, s);
        return false;
    }
    const uint32_t c = RZReadLE32(&b[16 + 4 * s]);
    // From version 4 on, a record starts with an extra flags word; older records leave uiFlags at
    // its default.
    const uint32_t rec = h.GetVersion() >= 4 ? 24 : 20;
    const size_t cuesAt = 16 + 4 * size_t(s) + 4;
    if (c > kMaxPlayCues || cuesAt + size_t(c) * rec > b.size()) {
        VK_LOG("cutscene", "cutscene %08X: %u play-cues do not fit the header", GetCRC(), c);
        return false;
    }
    // Tracks: declared ones plus one new track per play-cue without a track.
    uint32_t tracks = s;
    std::vector<CMCutScenePlayCueInfos> cues(c);
    for (uint32_t i = 0; i < c; ++i) {
        const uint8_t* p = &b[cuesAt + size_t(i) * rec];
        CMCutScenePlayCueInfos& q = cues[i];
        if (rec == 24) {
            q.uiFlags = RZReadLE32(p);
            p += 4;
        }
        q.uiTrack = RZReadLE32(p);
        q.fTime = RZReadLEF32(p + 4);
        q.uiCue = RZReadLE32(p + 8);
        q.uiEmitter = RZReadLE32(p + 12);
        q.uiEmitterBone = RZReadLE32(p + 16);
        // All ones means that the cue names no track, so it gets the next number after the
        // declared ones. With 2 declared tracks and cues naming 0, none and none, the last two get
        // tracks 2 and 3, and the total is 4.
        if (q.uiTrack == 0xFFFFFFFFu) {
            q.uiTrack = tracks++;
        } else if (q.uiTrack >= s) {
            VK_LOG("cutscene", "cutscene %08X: play-cue %u names track %u of %u, refused", GetCRC(), i, q.uiTrack, s);
            return false;
        }
    }
    // Tested after the cue loop, since each cue without a track has raised the total.
    if (tracks > kMaxTracks) {
        VK_LOG("cutscene", "cutscene %08X: %u sound tracks refused", GetCRC(), tracks);
        return false;
    }
    for (uint32_t i = 0; i < s; ++i) {
        if (RZReadLE32(&b[16 + 4 * i]) > kMaxStreamSize) {
            VK_LOG("cutscene", "cutscene %08X: stream size of track %u refused", GetCRC(), i);
            return false;
        }
    }
    LDChunk o;
    std::vector<uint8_t> ob;
    if (!chunk.ReadSub(o, stream) || !ReadPayload(o, stream, ob, 24 * kMaxObjects) || ob.size() < 24ull * n) {
        VK_LOG("cutscene", "cutscene %08X: object table missing or shorter than %u records", GetCRC(), n);
        return false;
    }
    mfDuration = RZReadLEF32(&b[0]);
    // The negated comparison also catches NaN. A bad duration becomes 0 and does not refuse the
    // cutscene.
    if (!(mfDuration >= 0.0f) || !std::isfinite(mfDuration)) mfDuration = 0.0f;
    muiObjects = n;
    mpObjects = n ? new RZCutSceneObj[n] : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = &ob[24 * size_t(i)];
        RZCutSceneObj& r = mpObjects[i];
        r.uiName = RZReadLE32(p);
        r.uiAnimCRC = RZReadLE32(p + 4);
        r.uiParentName = RZReadLE32(p + 8);
        r.uiParentBoneCRC = RZReadLE32(p + 12);
        r.fStart = RZReadLEF32(p + 16);
        r.fEnd = RZReadLEF32(p + 20);
    }
    muiDataTracks = tracks;
    // The parentheses zero the array. Tracks added for cues keep a stream size of 0, which
    // TriggerStaticCues takes to mean that no stream data is expected.
    mpStreamSizes = tracks ? new uint32_t[tracks]() : nullptr;
    for (uint32_t i = 0; i < s; ++i) mpStreamSizes[i] = RZReadLE32(&b[16 + 4 * i]);
    muiPlayCues = c;
    mpPlayCues = c ? new CMCutScenePlayCueInfos[c] : nullptr;
    for (uint32_t i = 0; i < c; ++i) mpPlayCues[i] = cues[i];
    VK_LOG("cutscene", "cutscene %08X: %.3f s, %u objects, %u tracks, %u play-cues", GetCRC(), double(mfDuration), n,
           tracks, c);
    return true;
}

// Clears the counts with the tables, so later loops over objects or cues find nothing. The
// streamed data is not touched here.
void RZCutScene::Unload() {
    delete[] mpObjects;
    mpObjects = nullptr;
    delete[] mpStreamSizes;
    mpStreamSizes = nullptr;
    delete[] mpPlayCues;
    mpPlayCues = nullptr;
    mfDuration = 0.0f;
    muiObjects = muiPlayCues = muiDataTracks = 0;
}

// Takes each block's size off the resident total before freeing it. The state is reset even when
// there are no blocks, as for a chunk that carried only audio.
void RZCutScene::FreeChunkBlocks(RZCutSceneChunk& chunk) {
    if (chunk.pBlocks) {
        for (uint32_t i = 0; i < muiObjects; ++i) {
            muiResident.fetch_sub(chunk.pBlocks[i].uiSize);
            MMGlobalFree(chunk.pBlocks[i].pData);
            chunk.pBlocks[i] = RZCutSceneBlock();
        }
        delete[] chunk.pBlocks;
        chunk.pBlocks = nullptr;
    }
    chunk.uiState.store(RZCutSceneChunk::kState_Unloaded);
}

// Frees everything that LoadDiscardableData and InitSoundtracks made; the resident tables stay.
// The blocks go before the chunk array that points to them.
void RZCutScene::FreeDiscardableData() {
    for (uint32_t i = 0; i < muiChunks; ++i) FreeChunkBlocks(mpChunks[i]);
    delete[] mpChunks;
    mpChunks = nullptr;
    delete[] mpAnimatedMap;
    mpAnimatedMap = nullptr;
    delete[] mpAnimatedOf;
    mpAnimatedOf = nullptr;
    if (mpEndPoses) {
        for (uint32_t i = 0; i < muiObjects; ++i) MMGlobalFree(mpEndPoses[i].pData);
        delete[] mpEndPoses;
        mpEndPoses = nullptr;
    }
    delete[] mpTracks;
    mpTracks = nullptr;
    delete[] mpTrackCueIds;
    mpTrackCueIds = nullptr;
    muiChunks = muiAnimated = muiUsedTracks = 0;
    mfLookAhead = 0.0f;
    mbAudioInChunks = false;
    // The count behind the hold went away with the chunk array, so the hold must go too.
    muiState.fetch_and(~uint32_t(kState_FirstChunkHold));
    muiResident.store(0);
}

void RZCutScene::UnloadDiscardableData() { FreeDiscardableData(); }

// Reads one key block per object, in object order. With a parent the headers come through it; with
// null they come straight from the stream. When first is true, the caller has already read the
// header of block 0 into header.
bool RZCutScene::ReadBlocks(BUStream& stream, LDChunk* parent, RZCutSceneChunk& chunk, bool first, LDChunk& header) {
    if (!chunk.pBlocks) chunk.pBlocks = new RZCutSceneBlock[muiObjects];
    for (uint32_t i = 0; i < muiObjects; ++i) {
        if (i > 0 || !first) {
            const bool ok = parent ? parent->ReadSub(header, stream) : header.Read(stream);
            if (!ok || stream.Fail()) return false;
        }
        if (header.GetType() != kSubCutScene_KeyBlock || header.GetSize() > kMaxBlock) return false;
        uint8_t* p = ReadBlock(stream, header.GetSize());
        if (!p) return false;
        // Stored at once, so that if a later block fails, FreeChunkBlocks also frees this one.
        chunk.pBlocks[i].pData = p;
        chunk.pBlocks[i].uiSize = header.GetSize();
        // fetch_add returns the old total, so the size is added once more to get the new one.
        const uint64_t now = muiResident.fetch_add(header.GetSize()) + header.GetSize();
        uint64_t peak = muiPeak.load();
        // Raises the peak without a lock. A failed exchange reloads peak, and the loop ends once
        // the stored peak is at least now.
        while (now > peak && !muiPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return true;
}

// Reads the chunk table, the end poses (from version 3), the key blocks of chunk 0 and, in the
// older layout, its audio. Base is the stream position that the stored chunk offsets count from.
// On return chunk 0 is loaded and held; the others wait for RequestChunk.
bool RZCutScene::LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t base) {
    FreeDiscardableData();
    muiLanguage = 0;
    // Audio sub-chunks are matched against the active language of the package that holds us.
    uint32_t offset = 0, package = 0;
    if (gpPackageMgrPtr && GetFirstPackageRefPlace(&offset, &package)) {
        // The slots stay locked while the package pointer is in use.
        gpPackageMgrPtr->LockSlots();
        const PKPackage* pkg = package < PKPackageMgrBC::kMaxPackages ? gpPackageMgrPtr->GetPackage(package) : nullptr;
        const uint32_t mask = pkg ? pkg->GetActiveLanguageMask() : 0;
        gpPackageMgrPtr->UnlockSlots();
        // A mask of 0 would match no audio at all, so the former mask is kept.
        if (mask != 0) muiLanguageMask = mask;
    }
    // The stream stands after the chunk table's header: read that header again for its version.
    const uint64_t tAt = stream.GetPos() - LDChunk::kHeaderSize;
    stream.SetPos(tAt, BUStream::kOri_Begin);
    LDChunk t;
    bool ok = t.Read(stream) && !stream.Fail() && t.GetEndPos() <= chunk.GetEndPos();
    std::vector<uint8_t> tb;
    ok = ok && ReadPayload(t, stream, tb, 4 + 16 * kMaxChunks);
    if (!ok) {
        VK_LOG("cutscene", "cutscene %08X: chunk table missing or damaged", GetCRC());
        mbDamaged.store(true);
        ClearFlags(kFlag_TypePending);
        return false;
    }
    // Tables below version 4 have 8-byte records and audio inside the chunks; later ones have
    // 16-byte records with start, end, offset and kind.
    mbAudioInChunks = t.GetVersion() < 4;
    // No objects or no chunks counts as success with nothing to stream: mpChunks stays null and
    // chunk requests are ignored.
    if (muiObjects == 0 || tb.size() < 4 || RZReadLE32(tb.data()) == 0) {
        ClearFlags(kFlag_TypePending);
        return true;
    }
    const uint32_t k = RZReadLE32(tb.data());
    const uint32_t rec = mbAudioInChunks ? 8 : 16;
    if (k > kMaxChunks || 4 + uint64_t(k) * rec > tb.size()) {
        VK_LOG("cutscene", "cutscene %08X: %u chunks do not fit the table", GetCRC(), k);
        mbDamaged.store(true);
        ClearFlags(kFlag_TypePending);
        return false;
    }
    mpChunks = new RZCutSceneChunk[k];
    muiChunks = k;
    float prevEnd = 0.0f;
    for (uint32_t i = 0; i < k; ++i) {
        const uint8_t* p = &tb[4 + size_t(i) * rec];
        RZCutSceneChunk& c = mpChunks[i];
        // The older records hold only an end time, so a chunk starts where the previous one ended:
        // ends of 2.0 and 5.0 give 0 to 2 and 2 to 5.
        if (mbAudioInChunks) {
            c.fStart = prevEnd;
            c.fEnd = RZReadLEF32(p);
            c.uiOffset = RZReadLE32(p + 4);
            c.uiKind = 1;
        } else {
            c.fStart = RZReadLEF32(p);
            c.fEnd = RZReadLEF32(p + 4);
            c.uiOffset = RZReadLE32(p + 8);
            c.uiKind = RZReadLE32(p + 12) == 1 ? 1 : 0;
        }
        prevEnd = c.fEnd;
    }
    // The key blocks of chunk 0 are read below whatever the table says, so its kind is forced to
    // match.
    mpChunks[0].uiKind = 1;
    // Common exit once memory is held: frees it all, marks the damage and ends the pending state.
    // The exits above hold no streamed memory yet and return directly.
    auto fail = [&](const char* what) {
        VK_LOG("cutscene", "cutscene %08X: %s", GetCRC(), what);
        FreeDiscardableData();
        mbDamaged.store(true);
        ClearFlags(kFlag_TypePending);
        return false;
    };
    LDChunk sub;
    if (chunk.GetVersion() >= 3) {
        mpEndPoses = new RZCutSceneBlock[muiObjects];
        for (uint32_t i = 0; i < muiObjects; ++i) {
            if (!chunk.ReadSub(sub, stream) || sub.GetSize() > kMaxBlock) return fail("end pose missing or too long");
            uint8_t* p = ReadBlock(stream, sub.GetSize());
            if (!p) return fail("end pose read failed");
            mpEndPoses[i].pData = p;
            mpEndPoses[i].uiSize = sub.GetSize();
        }
    }
    // The table counts offsets from the first chunk, whose place is known only here, after the end
    // poses. With base 1000 and the cursor at 5000, offset0 is 4000; a table offset of 600 becomes
    // 4600, which is stream position 5600.
    const uint64_t firstAt = chunk.GetCursor();
    if (firstAt < base || firstAt - base > 0xFFFFFFFFull) return fail("first chunk out of place");
    const uint32_t offset0 = uint32_t(firstAt - base);
    for (uint32_t i = 1; i < k; ++i) {
        // Summed in 64 bits, so an offset that would wrap in 32 bits is refused.
        if (uint64_t(mpChunks[i].uiOffset) + offset0 > 0xFFFFFFFFull) return fail("chunk offset out of range");
        mpChunks[i].uiOffset += offset0;
    }
    mpChunks[0].uiOffset = offset0;
    // This reads the header of block 0, hence the true passed to ReadBlocks.
    if (!chunk.ReadSub(sub, stream) || !ReadBlocks(stream, &chunk, mpChunks[0], true, sub)) {
        return fail("first chunk blocks missing or damaged");
    }
    // Chunks are stored in order: a block that runs into the next chunk has a damaged size.
    if (k > 1 && mpChunks[1].uiOffset > offset0 && stream.GetPos() > uint64_t(base) + mpChunks[1].uiOffset) {
        LDChunk::ReportCorruption(kSubCutScene_KeyBlock, uint64_t(base) + mpChunks[1].uiOffset,
                                  "cutscene key block runs into the next chunk");
        return fail("first chunk blocks run into the next chunk");
    }
    // Another key block here belongs to the next chunk, so chunk 0 then has no audio.
    if (mbAudioInChunks && chunk.ReadSub(sub, stream) && sub.GetType() != kSubCutScene_KeyBlock) {
        if (!LoadAudioChunks(&mpChunks[0], stream, mpChunks[0].fStart, sub)) return fail("first chunk audio damaged");
    }
    // The absence of audio above is no error in itself; this tells it apart from a sub-chunk with
    // a damaged size.
    if (chunk.IsCorrupt()) return fail("sub-chunk runs past the data");
    // Animated chunks in time order.
    for (uint32_t i = 0; i < k; ++i) muiAnimated += mpChunks[i].uiKind & 1;
    // Two tables translate between chunk numbers and animated numbers. For kinds 1, 0, 1 the map
    // holds 0, 2 and the reverse table 0, 2, 1, where the 2 for the middle chunk equals
    // muiAnimated and means not animated.
    mpAnimatedMap = new uint32_t[muiAnimated];
    for (uint32_t i = 0, a = 0; i < k; ++i) {
        if (mpChunks[i].uiKind & 1) mpAnimatedMap[a++] = i;
    }
    mpAnimatedOf = new uint32_t[k];
    for (uint32_t i = 0, a = 0; i < k; ++i) mpAnimatedOf[i] = (mpChunks[i].uiKind & 1) ? a++ : muiAnimated;
    float period = 0.0f;
    for (uint32_t i = 0; i < muiObjects; ++i) {
        if (mpObjects[i].pAnim && mpObjects[i].pAnim->GetFramePeriod() > period) period = mpObjects[i].pAnim->GetFramePeriod();
    }
    // Two frames of the slowest animation: periods of 1/30 and 1/15 s give 2/15, about 0.133 s.
    // Objects without a resolved animation do not count, and the result is 0 if none has one.
    mfLookAhead = 2.0f * period;
    // This count belongs to the hold set below, until the first RequestChunk(0) takes it over.
    // Without it the next refresh would free chunk 0 before it is played.
    mpChunks[0].iRefs.store(1);
    mpChunks[0].uiState.store(RZCutSceneChunk::kState_Loaded);
    muiState.fetch_or(kState_FirstChunkHold);
    mbDamaged.store(false);
    mbRefreshWanted.store(true);
    ClearFlags(kFlag_TypePending);
    VK_LOG("cutscene", "cutscene %08X: %u chunks (%u animated), chunk 0 at %u, %s end poses", GetCRC(), k, muiAnimated,
           offset0, mpEndPoses ? "with" : "without");
    return true;
}

// Returns muiAnimated for a chunk without key blocks or out of range; GetAnimData answers null for
// that index.
uint32_t RZCutScene::GetAnimatedIndexOf(uint32_t chunk) const {
    return mpAnimatedOf && chunk < muiChunks ? mpAnimatedOf[chunk] : muiAnimated;
}

// Loads the chunk at stream position at, refusing data that passes limit. The first header
// decides: a key block starts the object blocks, any other type is taken as the parent of audio
// sub-chunks.
bool RZCutScene::ReadChunkData(BUStream& stream, RZCutSceneChunk& chunk, uint64_t at, uint64_t limit) {
    if (at + LDChunk::kHeaderSize > limit) return false;
    stream.SetPos(at, BUStream::kOri_Begin);
    LDChunk h;
    if (!h.Read(stream) || stream.Fail() || h.GetEndPos() > limit) return false;
    if (h.GetType() == kSubCutScene_KeyBlock) {
        // The position is tested after the read as well, since only the first block's end was
        // checked before.
        if (!ReadBlocks(stream, nullptr, chunk, true, h) || stream.GetPos() > limit) return false;
        if (!mbAudioInChunks) return true;
        // In the older layout audio is optional, so having no room for another header is a
        // success.
        if (stream.GetPos() + LDChunk::kHeaderSize > limit) return true;
        LDChunk parent;
        if (!parent.Read(stream) || stream.Fail()) return true;
        if (parent.GetType() == kSubCutScene_KeyBlock) return true;  // the next chunk: no audio here
        if (parent.GetEndPos() > limit) return false;
        return LoadAudioChunks(&chunk, stream, chunk.fStart, parent);
    }
    if (chunk.uiKind & 1) return false;  // the table promised key-frame blocks
    return LoadAudioChunks(&chunk, stream, chunk.fStart, h);
}

bool RZCutScene::RefreshFrom(BUStream& stream, uint32_t base) {
    // Nothing to load or free unless a count crossed zero since the last refresh.
    if (!mbRefreshWanted.exchange(false)) return true;
    // A damaged chunk does not stop the loop; the others are still served and the result turns
    // false.
    bool allOk = true;
    const uint64_t size = stream.GetSize();
    const uint64_t limit = size == ~uint64_t(0) ? ~uint64_t(0) >> 1 : size;
    for (uint32_t i = 0; i < muiChunks; ++i) {
        RZCutSceneChunk& c = mpChunks[i];
        const int32_t refs = c.iRefs.load();
        const uint16_t state = c.uiState.load();
        if (refs == 0 && state != RZCutSceneChunk::kState_Unloaded) {
            FreeChunkBlocks(c);
            VK_LOG("cutscene", "cutscene %08X: chunk %u released", GetCRC(), i);
        } else if (refs > 0 && state == RZCutSceneChunk::kState_Unloaded) {
            if (uint64_t(base) + c.uiOffset + LDChunk::kHeaderSize > limit) {
                // The data ends before the chunk: it has not arrived (the next refresh asks again),
                // and the clock waits for it.
                VK_LOG("cutscene", "cutscene %08X: chunk %u not in the data yet (count %d)", GetCRC(), i, refs);
                mbRefreshWanted.store(true);
                continue;
            }
            c.uiState.store(RZCutSceneChunk::kState_Loading);
            // Chunks are stored in order: this one's data ends where the next one starts.
            uint64_t end = limit;
            // For example, a chunk at 4000 followed by one at 4600 may use 600 bytes. When the
            // next offset is not larger, only the end of the data limits the read.
            if (i + 1 < muiChunks && mpChunks[i + 1].uiOffset > c.uiOffset) {
                end = std::min(end, uint64_t(base) + mpChunks[i + 1].uiOffset);
            }
            if (!ReadChunkData(stream, c, uint64_t(base) + c.uiOffset, end)) {
                // Puts the chunk back to unloaded. If its count is still up, the next refresh that
                // is asked for tries it again.
                FreeChunkBlocks(c);
                mbDamaged.store(true);
                allOk = false;
                VK_LOG("cutscene", "cutscene %08X: chunk %u damaged, not loaded", GetCRC(), i);
                continue;
            }
            c.uiState.store(RZCutSceneChunk::kState_Loaded);
            VK_LOG("cutscene", "cutscene %08X: chunk %u loaded (%.3f-%.3f s, count %d)", GetCRC(), i, double(c.fStart),
                   double(c.fEnd), refs);
        }
    }
    return allOk;
}

// Drops the result; damage stays visible through mbDamaged.
void RZCutScene::RefreshData(STIOStream& stream, uint32_t base) { RefreshFrom(stream, base); }

// Walks the sub-chunks of parent: a cue is matched to its record and queued, stream data is passed
// to its track. Those of another type or language are skipped, while a malformed one ends the walk
// with false.
bool RZCutScene::LoadAudioChunks(RZCutSceneChunk*, BUStream& stream, float chunkStart, LDChunk& parent) {
    LDChunk sub;
    while (parent.ReadSub(sub, stream)) {
        const uint32_t type = sub.GetType();
        if (type != kSubCutScene_PlayCue && type != kSubCutScene_StreamData) continue;
        uint8_t w[24];
        if (type == kSubCutScene_PlayCue) {
            // Version 0 lacks the last header word, the cue index, so its cue has to be searched
            // for below.
            const uint32_t head = sub.GetVersion() == 0 ? 20 : 24;
            if (sub.GetSize() < head || stream.Read(w, head) != head || stream.Fail()) {
                VK_LOG("cutscene", "cutscene %08X: play-cue payload shorter than its header", GetCRC());
                return false;
            }
            if ((RZReadLE32(&w[12]) & muiLanguageMask) == 0) continue;
            const uint32_t track = RZReadLE32(&w[16]);
            if (track >= muiDataTracks) {
                VK_LOG("cutscene", "cutscene %08X: play-cue for track %u of %u refused", GetCRC(), track, muiDataTracks);
                return false;
            }
            if (muiPlayCues == 0) continue;
            uint32_t index;
            // Moves the cursor to the first cue that is not before the chunk's start, then looks
            // on from there for one on this track. With cue times 0, 1 and 3 and a start of 2, the
            // cursor stops at 2. It moves only forward until InitSoundtracks resets it, so the
            // search relies on chunks arriving in time order.
            if (sub.GetVersion() == 0) {
                while (muiCueCursor + 1 < muiPlayCues && mpPlayCues[muiCueCursor].fTime < chunkStart) ++muiCueCursor;
                index = muiCueCursor;
                while (index + 1 < muiPlayCues && mpPlayCues[index].uiTrack != track) ++index;
            } else {
                index = RZReadLE32(&w[20]);
                if (index >= muiPlayCues) {
                    VK_LOG("cutscene", "cutscene %08X: play-cue index %u of %u refused", GetCRC(), index, muiPlayCues);
                    return false;
                }
            }
            const CMCutScenePlayCueInfos& rec = mpPlayCues[index];
            // The search above stops at the last cue even without a match, so the track is
            // compared once more.
            if (rec.uiTrack != track) continue;
            const uint32_t payload = sub.GetSize() - head;
            if (payload < ANCutSceneSoundtrackBC::kPayloadHeaderBytes || payload > kMaxBlock) {
                VK_LOG("cutscene", "cutscene %08X: play-cue payload of %u bytes refused", GetCRC(), payload);
                return false;
            }
            uint8_t* data = new (std::nothrow) uint8_t[payload];
            // delete[] accepts null, so one path serves both a failed allocation and a failed
            // read.
            if (!data || stream.Read(data, payload) != payload || stream.Fail()) {
                delete[] data;
                return false;
            }
            ANPlayCueInfos info;
            info.fTime = rec.fTime;
            info.uiIdentifier = rec.uiCue;
            info.hCue = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceHandleByCRC(kRes_AudioCue, rec.uiCue) : kInvalidResourceHandle;
            info.pPayload = data;
            info.uiPayloadSize = payload;
            info.Init3D(rec.uiEmitter, rec.uiEmitterBone);
            // Kept for the stream data that follows on this track, which carries no cue identifier
            // of its own in the header fields read here.
            if (mpTrackCueIds) mpTrackCueIds[track] = rec.uiCue;
            if (mpTracks) {
                mpTracks[track].QueueNextCue(info);
                VK_LOG("cutscene", "cutscene %08X: play-cue %u (%.3f s) queued on track %u", GetCRC(), index,
                       double(rec.fTime), track);
            } else {
                // Without tracks nothing takes the payload over, so it is freed here.
                delete[] data;
            }
        } else {
            if (sub.GetSize() < 20 || stream.Read(w, 20) != 20 || stream.Fail()) {
                VK_LOG("cutscene", "cutscene %08X: stream data shorter than its header", GetCRC());
                return false;
            }
            if ((RZReadLE32(&w[0]) & muiLanguageMask) == 0) continue;
            const uint32_t track = RZReadLE32(&w[4]);
            if (track >= muiDataTracks) {
                VK_LOG("cutscene", "cutscene %08X: stream data for track %u of %u refused", GetCRC(), track, muiDataTracks);
                return false;
            }
            // A stream size of 0 means that the track takes no stream data.
            if (mpStreamSizes[track] == 0) continue;
            const uint32_t bytes = RZReadLE32(&w[16]);
            // The bytes must fit both the track's declared size and what follows the 20-byte
            // header: a sub-chunk of 2068 bytes carries at most 2048.
            if (bytes > mpStreamSizes[track] || bytes > sub.GetSize() - 20) {
                VK_LOG("cutscene", "cutscene %08X: %u bytes of stream data for track %u refused (node %u)", GetCRC(),
                       bytes, track, mpStreamSizes[track]);
                return false;
            }
            if (bytes == 0) continue;
            if (!mpTracks) continue;
            const uint32_t id = mpTrackCueIds ? mpTrackCueIds[track] : 0xFFFFFFFFu;
            if (!mpTracks[track].LoadChunk(stream, bytes, id, RZReadLEF32(&w[8]))) return false;
        }
    }
    // The loop ends in the same way at the end of the parent and on damage, so the two are told
    // apart here.
    return !parent.IsCorrupt() && !stream.Fail();
}

void RZCutScene::QueueRefresh() {
    // Set before the hook runs, because RefreshFrom returns at once when the flag is clear.
    mbRefreshWanted.store(true);
    if (spfnQueueRefresh) spfnQueueRefresh(this);
}

// Adds a reference, and only the step from 0 to 1 queues a load. For chunk 0 the first request
// takes over the hold and its count: after loading the count is 1, the first request leaves it at
// 1 and the second makes it 2. Pair each request with one RemoveChunk.
void RZCutScene::RequestChunk(uint32_t index) {
    if (!mpChunks || index >= muiChunks) return;
    if (index == 0 && (muiState.load() & kState_FirstChunkHold)) {
        muiState.fetch_and(~uint32_t(kState_FirstChunkHold));
        VK_LOG("cutscene", "cutscene %08X: chunk 0 hold handed over (count %d)", GetCRC(), mpChunks[0].iRefs.load());
        return;
    }
    const int32_t n = mpChunks[index].iRefs.fetch_add(1) + 1;
    VK_LOG("cutscene", "cutscene %08X: chunk %u requested (count %d)", GetCRC(), index, n);
    if (n == 1) QueueRefresh();
}

void RZCutScene::RemoveChunk(uint32_t index) {
    if (!mpChunks || index >= muiChunks) return;
    int32_t n = mpChunks[index].iRefs.load();
    // A count already at 0 is not lowered further.
    if (n > 0) n = mpChunks[index].iRefs.fetch_sub(1) - 1;
    if (n < 0) return;
    VK_LOG("cutscene", "cutscene %08X: chunk %u removed (count %d)", GetCRC(), index, n);
    if (n == 0) {
        // A hold left without a count would make the next RequestChunk(0) return without adding
        // one, and the chunk would not be loaded.
        if (index == 0) muiState.fetch_and(~uint32_t(kState_FirstChunkHold));
        QueueRefresh();
    }
}

// Brings chunk 0 back ahead of a request and marks its count as the hold, which the next
// RequestChunk(0) takes over. Does nothing while the chunk is held or in use.
void RZCutScene::PreloadFirstChunk() {
    if (!mpChunks || (muiState.load() & kState_FirstChunkHold) || mpChunks[0].iRefs.load() != 0) return;
    if (mpChunks[0].iRefs.fetch_add(1) == 0) QueueRefresh();
    muiState.fetch_or(kState_FirstChunkHold);
}

// Takes an index among the animated chunks, not a chunk number. The answer is null until the chunk
// is loaded, and the pointer holds only while the chunk stays requested, as a refresh frees it at
// count 0.
const uint8_t* RZCutScene::GetAnimData(uint32_t object, uint32_t animatedChunk, uint32_t* size) const {
    if (size) *size = 0;
    if (object >= muiObjects || animatedChunk >= muiAnimated) return nullptr;
    const RZCutSceneChunk& c = mpChunks[mpAnimatedMap[animatedChunk]];
    if (c.uiState.load() != RZCutSceneChunk::kState_Loaded || !c.pBlocks) return nullptr;
    if (size) *size = c.pBlocks[object].uiSize;
    return c.pBlocks[object].pData;
}

const RZCutSceneBlock* RZCutScene::GetEndPose(uint32_t object) const {
    return mpEndPoses && object < muiObjects ? &mpEndPoses[object] : nullptr;
}

// Copies at most kMaxGameTracks entries and resets the rest, so nothing remains from an earlier
// call. InitSoundtracks reads them, so a change made after it does not reach tracks that already
// exist.
void RZCutScene::SetGameLogicSoundtracksParams(uint32_t count, const CutsceneSoundtrackParams* params) {
    if (count > kMaxGameTracks) count = kMaxGameTracks;
    if (!params) count = 0;
    for (uint32_t i = 0; i < count; ++i) maGameTracks[i] = params[i];
    for (uint32_t i = count; i < kMaxGameTracks; ++i) maGameTracks[i] = CutsceneSoundtrackParams();
    muiGameTracks = count;
}

ANCutSceneSoundtrack* RZCutScene::GetTrack(uint32_t i) {
    // The bound covers all the game-logic slots, including those without a cue.
    return mpTracks && i < muiDataTracks + kMaxGameTracks ? &mpTracks[i] : nullptr;
}

// Makes the tracks once, until FreeDiscardableData removes them. The data tracks come first, then
// the game-logic ones: with 3 data tracks, game track 1 is at index 4.
void RZCutScene::InitSoundtracks() {
    if (mpTracks) return;
    mpTracks = new ANCutSceneSoundtrack[muiDataTracks + kMaxGameTracks];
    for (uint32_t i = 0; i < muiDataTracks; ++i) mpTracks[i].Init(mpStreamSizes[i]);
    mpTrackCueIds = new uint32_t[muiDataTracks + kMaxGameTracks];
    for (uint32_t i = 0; i < muiDataTracks + kMaxGameTracks; ++i) mpTrackCueIds[i] = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < muiGameTracks; ++i) {
        // An invalid cue leaves its slot silent but still counted in muiUsedTracks, so the later
        // slots keep their places.
        if (maGameTracks[i].hCue == kInvalidResourceHandle) continue;
        ANPlayCueInfos info;
        info.hCue = maGameTracks[i].hCue;
        info.hEmitter = maGameTracks[i].hEmitter;
        info.uiBone = maGameTracks[i].uiBone;
        mpTracks[muiDataTracks + i].QueueNextCue(info);
    }
    muiUsedTracks = muiDataTracks + muiGameTracks;
    muiCueCursor = 0;
}

// Queues the cues whose track expects no stream data, skipping those with flag bit 0 set. Needs
// InitSoundtracks first. The track index is in range because Load refused or renumbered any other.
void RZCutScene::TriggerStaticCues() {
    if (!mpTracks || !gpResourceMgrPtr) return;
    for (uint32_t i = 0; i < muiPlayCues; ++i) {
        const CMCutScenePlayCueInfos& rec = mpPlayCues[i];
        if ((rec.uiFlags & 1) || mpStreamSizes[rec.uiTrack] != 0) continue;
        const ResourceHandle h = gpResourceMgrPtr->GetResourceHandleByCRC(kRes_AudioCue, rec.uiCue);
        // A cue that the resource manager cannot find is passed over, and the rest are still
        // queued.
        if (h == kInvalidResourceHandle) continue;
        ANPlayCueInfos info;
        info.fTime = rec.fTime;
        info.hCue = h;
        info.uiIdentifier = rec.uiCue;
        info.Init3D(rec.uiEmitter, rec.uiEmitterBone);
        mpTracks[rec.uiTrack].QueueNextCue(info);
    }
}

// The first pass looks up the animations as well as the objects; later passes repeat only the
// object and parent lookups.
void RZCutScene::ResolveCRC(uint32_t package) {
    RZResource::ResolveCRC(package);
    const bool first = !(muiState.load() & kState_NamesResolved);
    for (uint32_t i = 0; i < muiObjects; ++i) {
        RZCutSceneObj& r = mpObjects[i];
        if (first && r.uiAnimCRC != 0xFFFFFFFFu && !r.pAnim && gpResourceMgrPtr) {
            r.pAnim = static_cast<RZHAnim*>(gpResourceMgrPtr->GetResourceByCRC(kRes_HAnim, r.uiAnimCRC));
        }
        if (gpGameObjMgrPtr) {
            // A name of all ones means none, and the handle gets the same value without a lookup.
            r.hObject = r.uiName == 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                : gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, r.uiName, !first);
            r.hParent = r.uiParentName == 0xFFFFFFFFu
                            ? 0xFFFFFFFFu
                            : gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, r.uiParentName, !first);
        }
    }
    muiState.fetch_or(kState_NamesResolved);
}

void RZCutScene::UnresolveCRC() {
    RZResource::UnresolveCRC();
    for (uint32_t i = 0; i < muiObjects; ++i) {
        if (mpObjects[i].pAnim) mpObjects[i].pAnim->Release();
        // Nulled so that a second call does not release the same animation twice.
        mpObjects[i].pAnim = nullptr;
    }
}
