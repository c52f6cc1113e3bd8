// Cutscene sound tracks: play-cue queue, cue slots, the stream ring filled by the loader thread
// and the feeding of the current cue in blocks of at most 8,192 bytes.
#include "Engine/Animation/ANCutSceneSoundtrack.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADSubtitleInfos.h"
#include "Engine/Audio/ADVoice.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {
// A cue due at 10.0 s with the sound clock at 9.98 s already triggers on this frame without a
// measured advance, since 9.98 + 0.0333 passes 10.0.
constexpr float kDefaultAdvance = 0.033333335f;
}

void (*ANCutSceneSoundtrackBC::spfnAnnounceSubtitle)(ADSubtitleInfos&, uint32_t) = nullptr;

// May be called repeatedly for one slot: the index drops to -1 after the first release, so later
// calls skip the audio manager.
void ANCutSceneSoundtrackBC::ReleaseSubtitle(ANCutSceneCueSlot& slot) {
    if (slot.iStringSlot >= 0 && gpAudioMgrPtr) gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(slot.iStringSlot), nullptr, 0, this);
    slot.iStringSlot = -1;
}

void ANPlayCueInfos::Init3D(uint32_t emitterCrc, uint32_t) {
    hEmitter = 0xFFFFFFFFu;
    uiBone = 255;
    if (emitterCrc != 0xFFFFFFFFu && gpGameObjMgrPtr) hEmitter = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, emitterCrc, true);
}

// Links one more node into the circular, doubly linked ring. When either allocation fails the ring
// is left as it was, so callers may go on with the nodes they have.
bool ANCutSceneAudioBuffer::AddNewBuf() {
    ANCutSceneAudioNode* n = new (std::nothrow) ANCutSceneAudioNode();
    if (!n) return false;
    n->pData = static_cast<uint8_t*>(MMGlobalAlloc(uiNodeSize ? uiNodeSize : 16, 2048, -1));
    if (!n->pData) {
        delete n;
        return false;
    }
    n->pRead = n->pData;
    if (!pAny) {
        // A lone node is its own neighbour, which lets the ring walks run without a test for null
        // links.
        n->pPrev = n->pNext = n;
        pAny = n;
        pWrite = n;
    } else {
        // Insert before the read node (after the last written one), so the new node is written next.
        ANCutSceneAudioNode* at = pRead ? pRead : (pWrite ? pWrite : pAny);
        // In Init the second node B meets A as both pWrite and pAny: B goes before A, so A's next
        // is B and B's next is A, while writing still starts at A.
        n->pNext = at;
        n->pPrev = at->pPrev;
        at->pPrev->pNext = n;
        at->pPrev = n;
        // A null pWrite means the ring was full; the new empty node then becomes the write node.
        if (!pWrite) pWrite = n;
    }
    ++uiNodeCount;
    return true;
}

// Goes once round the ring from pAny. The next pointer is fetched before the node is deleted, and
// pAny serves purely as the address that ends the loop.
void ANCutSceneAudioBuffer::FreeAll() {
    if (!pAny) return;
    ANCutSceneAudioNode* n = pAny;
    do {
        ANCutSceneAudioNode* next = n->pNext;
        MMGlobalFree(n->pData);
        delete n;
        n = next;
    } while (n != pAny);
    pAny = pWrite = pRead = nullptr;
    uiNodeCount = 0;
}

// Takes neither lock, so the loader thread and the threads that queue cues must be done with the
// track before it is destroyed. The first pending cue is a member; the ones chained behind it are
// heap nodes and are deleted.
ANCutSceneSoundtrackBC::~ANCutSceneSoundtrackBC() {
    ReleaseSubtitle(mSlots[0]);
    ReleaseSubtitle(mSlots[1]);
    mBuffer.FreeAll();
    FreePayload(mPending);
    ANPlayCueInfos* q = mPending.pNext;
    while (q) {
        ANPlayCueInfos* next = q->pNext;
        FreePayload(*q);
        delete q;
        q = next;
    }
}

// Clears pointer and size so that a second call on the same cue does nothing.
void ANCutSceneSoundtrackBC::FreePayload(ANPlayCueInfos& cue) {
    delete[] cue.pPayload;
    cue.pPayload = nullptr;
    cue.uiPayloadSize = 0;
}

void ANCutSceneSoundtrackBC::Init(uint32_t streamSize) {
    // A second call, or a size of 0, changes nothing; a track with size 0 stays without ring and
    // without the streaming flag.
    if (streamSize == 0 || mBuffer.pAny) return;
    muiFlags |= kFlag_Streaming;
    // The size has to be set before the nodes are added, because AddNewBuf allocates by it.
    mBuffer.uiNodeSize = streamSize;
    mBuffer.AddNewBuf();
    mBuffer.AddNewBuf();
}

void ANCutSceneSoundtrackBC::QueueNextCue(const ANPlayCueInfos& cue) {
    mQueueLock.Enter();
    // Both tests are needed to keep the cues in order: the member slot is taken directly when
    // nothing waits behind it either.
    if (!mPending.bInUse && !mPending.pNext) {
        // Copies the payload pointer, not its bytes, so the caller must not free the payload
        // afterwards. The link is reset because the caller's cue may carry one of its own.
        mPending = cue;
        mPending.pNext = nullptr;
        mPending.bInUse = 1;
    } else {
        ANPlayCueInfos* n = new (std::nothrow) ANPlayCueInfos(cue);
        if (!n) {
            // Ownership has already passed to the track, so a cue that cannot be queued takes its
            // payload with it.
            delete[] cue.pPayload;
        } else {
            n->bInUse = 1;
            n->pNext = nullptr;
            ANPlayCueInfos* tail = &mPending;
            while (tail->pNext) tail = tail->pNext;
            tail->pNext = n;
        }
    }
    mQueueLock.Leave();
}

uint32_t ANCutSceneSoundtrackBC::GetQueuedCount() {
    mQueueLock.Enter();
    uint32_t n = mPending.bInUse ? 1 : 0;
    for (ANPlayCueInfos* q = mPending.pNext; q; q = q->pNext) ++n;
    mQueueLock.Leave();
    return n;
}

// Picks a write node under the lock, fills it without the lock, then publishes it under the lock
// again. Every refusal before the read still moves the stream past the chunk, so the next chunk is
// found where it belongs.
bool ANCutSceneSoundtrackBC::LoadChunk(BUStream& stream, uint32_t size, uint32_t identifier, float) {
    if (size > mBuffer.uiNodeSize || !mBuffer.pAny) {
        stream.SetPos(size, BUStream::kOri_Current);
        return false;
    }
    mBufferLock.Enter();
    // With all nodes full the ring grows by one instead of waiting for the feeding side.
    if (!mBuffer.pWrite) mBuffer.AddNewBuf();
    for (ANCutSceneCueSlot& s : mSlots) {
        // Both slots are tested because a failed cue may still be waiting in the next slot or may
        // already have become the current one.
        if ((s.uiFailed & 1) && s.uiIdentifier == identifier) {
            // Counts the skipped data down and stops at 0: with 100,000 bytes left, a chunk of
            // 65,536 leaves 34,464.
            s.uiBytesLeft = s.uiBytesLeft > size ? s.uiBytesLeft - size : 0;
            mBufferLock.Leave();
            stream.SetPos(size, BUStream::kOri_Current);
            VK_LOG("cutscene", "track: %u bytes of failed cue %08X skipped", size, identifier);
            return true;
        }
    }
    ANCutSceneAudioNode* w = mBuffer.pWrite;
    mBufferLock.Leave();
    if (!w) {
        stream.SetPos(size, BUStream::kOri_Current);
        return false;
    }
    // Reading happens outside the lock so the feeding side does not wait for the stream. A failed
    // read returns before the node is published, and it remains the write node for the next chunk.
    if (stream.Read(w->pData, size) != size || stream.Fail()) return false;
    mBufferLock.Enter();
    w->pRead = w->pData;
    w->uiAvailable = size;
    w->uiIdentifier = identifier;
    // Reaching the read node means the ring is full. With two nodes A and B, filling A moves
    // pWrite to B and pRead to A; filling B finds A as its successor and sets pWrite to null.
    mBuffer.pWrite = w->pNext == mBuffer.pRead ? nullptr : w->pNext;
    if (!mBuffer.pRead) mBuffer.pRead = w;
    // Matters for a ring of one node, whose successor is itself: once filled it must not be
    // offered for writing again.
    if (mBuffer.pWrite == w) mBuffer.pWrite = nullptr;
    mBufferLock.Leave();
    return true;
}

// Sums from the read node up to, but not including, the write node. In a full ring pWrite is null,
// so the walk ends on returning to its start.
uint32_t ANCutSceneSoundtrackBC::GetReadyBytes() {
    mBufferLock.Enter();
    uint32_t n = 0;
    if (ANCutSceneAudioNode* r = mBuffer.pRead) {
        ANCutSceneAudioNode* x = r;
        do {
            n += x->uiAvailable;
            x = x->pNext;
        } while (x != r && x != mBuffer.pWrite);
    }
    mBufferLock.Leave();
    return n;
}

// Serves one node per call, so it can give less than asked although more is ready behind it. A
// null out drops the bytes instead of copying them.
void ANCutSceneSoundtrackBC::GetValidDataReadySize(uint32_t max, uint32_t left, uint32_t* got, uint8_t* out) {
    mBufferLock.Enter();
    uint32_t n = 0;
    ANCutSceneAudioNode* r = mBuffer.pRead;
    if (r) {
        n = r->uiAvailable;
        if (n > max) n = max;
        if (n > left) n = left;
        if (out && n) std::memcpy(out, r->pRead, n);
        r->pRead += n;
        r->uiAvailable -= n;
        if (r->uiAvailable == 0) {
            r->pRead = r->pData;
            // A drained node hands reading to its successor unless that is the write node, in
            // which case the ring is empty. With A and B both full, draining A leaves pRead at B
            // and makes A the write node again.
            mBuffer.pRead = r->pNext == mBuffer.pWrite ? nullptr : r->pNext;
            // In a ring of one node the successor is the node just drained, so the ring has to be
            // marked empty here.
            if (mBuffer.pRead == r) mBuffer.pRead = nullptr;
            if (!mBuffer.pWrite) mBuffer.pWrite = r;
        }
    }
    if (got) *got = n;
    mBufferLock.Leave();
}

// Called with mBufferLock held, and GetValidDataReadySize enters it again, so the lock must let
// its owner re-enter. Loops because one take ends at a node boundary: 10,000 bytes spread as 6,000
// and 4,000 need two rounds. Ends early when the ring runs dry.
void ANCutSceneSoundtrackBC::DiscardLocked(uint32_t bytes) {
    while (bytes > 0 && mBuffer.pRead) {
        uint32_t got = 0;
        GetValidDataReadySize(bytes, bytes, &got, nullptr);
        if (got == 0) break;
        bytes -= got;
    }
}

void ANCutSceneSoundtrackBC::Stop(bool cut) {
    VK_LOG("cutscene", "track stop (%s)", cut ? "cut" : "let end");
    // A streamed sound whose data has all been submitted may end by itself.
    mbPreviousPlaying = !cut && (muiFlags & kFlag_Streaming) && mSlots[0].bHasCue && mSlots[0].uiBytesLeft == 0;
    mQueueLock.Enter();
    FreePayload(mPending);
    ANPlayCueInfos* q = mPending.pNext;
    while (q) {
        ANPlayCueInfos* next = q->pNext;
        FreePayload(*q);
        delete q;
        q = next;
    }
    mPending = ANPlayCueInfos();
    mQueueLock.Leave();
    mBufferLock.Enter();
    if (ANCutSceneAudioNode* n = mBuffer.pAny) {
        do {
            // The nodes are rewound rather than freed, so the track can stream again without
            // another Init.
            n->pRead = n->pData;
            n->uiAvailable = 0;
            n = n->pNext;
        } while (n != mBuffer.pAny);
        mBuffer.pRead = nullptr;
        mBuffer.pWrite = mBuffer.pAny;
    }
    mBufferLock.Leave();
    // Drops the submitted, starving, held and paused bits; streaming stays because the ring does.
    muiFlags &= kFlag_Streaming;
    mfLastCueTime = 0.0f;
    // Must come before Clear, which would forget the string slot index without giving it back.
    ReleaseSubtitle(mSlots[0]);
    ReleaseSubtitle(mSlots[1]);
    mSlots[0].Clear();
    mSlots[1].Clear();
}

// Fills the next slot from a play-cue. The payload stays with the caller, and Update deletes it
// right afterwards. A set failed bit keeps the slot occupied even without a cue, so Update
// triggers it in its turn and LoadChunk can skip its data meanwhile.
void ANCutSceneSoundtrack::PrepareNextCue(ANPlayCueInfos& cue) {
    ANCutSceneCueSlot& n = Next();
    ReleaseSubtitle(n);
    n.Clear();
    n.uiIdentifier = cue.uiIdentifier;
    n.fTriggerTime = cue.fTime;
    n.bHasCue = cue.hCue != kInvalidResourceHandle || cue.pPayload != nullptr;
    // A cue of a track without streaming needs no more than identifier and time; its byte counts
    // stay 0.
    if (!(muiFlags & kFlag_Streaming)) return;
    if (!cue.pPayload || cue.uiPayloadSize < kPayloadHeaderBytes) {
        // A streamed cue without its header cannot play: its data will be skipped.
        n.bHasCue = false;
        n.uiFailed |= 1;
        return;
    }
    const uint8_t* p = cue.pPayload;
    // The payload starts with sample count, channel count and byte count, four bytes each,
    // followed by two headers of 96 bytes: 12 + 192 gives the 204 of kPayloadHeaderBytes. The rate
    // is taken from offset 8 of the first header.
    const uint32_t samples = RZReadLE32(p);
    const uint32_t channels = RZReadLE32(p + 4);
    n.uiBytesLeft = n.uiTotalBytes = RZReadLE32(p + 8);
    const uint32_t rate = RZReadLE32(p + 12 + 8);
    muiSampleRate = uint16_t(rate);
    muiChannels = uint8_t(channels);
    // For example 96,000 samples at 48,000 Hz last 2 s; a rate of 0 gives 0 instead of a division
    // by zero.
    n.fDuration = rate ? float(samples) / float(rate) : 0.0f;
    n.uiSamples = samples;
    n.uiRate = rate;
    // More than two channels become 0, which makes SpecificInitVoice give up; the cue's data is
    // then taken from the ring without sound.
    n.uiChannels = uint8_t(channels > 2 ? 0 : channels);
    std::memcpy(n.aucHeaders, p + 12, sizeof n.aucHeaders);
    // An optional subtitle block follows the headers: its length, a word, then the bytes
    // themselves.
    if (cue.uiPayloadSize >= kPayloadHeaderBytes + 8) {
        uint32_t len = RZReadLE32(p + kPayloadHeaderBytes);
        const uint32_t room = cue.uiPayloadSize - kPayloadHeaderBytes - 8;
        // The stored length is cut to what the payload really holds: of 300 bytes, 300 - 204 - 8 =
        // 88 are left, so a length of 100 becomes 88.
        if (len > room) len = room;
        if (len > kMaxSubtitleBytes) len = kMaxSubtitleBytes;
        n.uiSubtitleLength = len;
        n.uiSubtitleWord = RZReadLE32(p + kPayloadHeaderBytes + 4);
    }
    if (cue.hCue == kInvalidResourceHandle) {
        // The cue cannot be prepared: its stream data is skipped as it arrives.
        n.bHasCue = false;
        n.uiFailed |= 1;
        VK_LOG("cutscene", "track: cue %08X cannot be prepared, %u bytes to skip", n.uiIdentifier, n.uiBytesLeft);
        return;
    }
    // The subtitle block goes to a free streaming-string slot of the audio manager.
    if (n.uiSubtitleLength && gpAudioMgrPtr) {
        n.iStringSlot = gpAudioMgrPtr->GetStreamingStringFreeIndex(this);
        // If the manager refuses the text, the slot goes back at once and its index becomes -1, so
        // TriggerNextSound announces nothing.
        if (n.iStringSlot >= 0 &&
            !gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(n.iStringSlot), p + kPayloadHeaderBytes + 8, n.uiSubtitleLength, this)) {
            ReleaseSubtitle(n);
        }
        VK_LOG("cutscene", "track: cue %08X subtitle of %u bytes in streaming string slot %d (%u lines)", n.uiIdentifier,
               n.uiSubtitleLength, n.iStringSlot,
               n.iStringSlot >= 0 ? gpAudioMgrPtr->GetStreamingSubStringCount(uint32_t(n.iStringSlot)) : 0u);
    }
}

void ANCutSceneSoundtrack::CheckForCueFinished() {
    // A streamed cue whose data has all been fed has ended; a failed one is dropped.
    ANCutSceneCueSlot& c = Current();
    // The test of uiTotalBytes keeps a cue that never had stream data from counting as ended
    // merely because nothing is left to feed.
    if (c.bHasCue && (muiFlags & kFlag_Streaming) && c.uiTotalBytes && c.uiBytesLeft == 0) c.bHasCue = false;
    // A voice left to end (or ended) goes once it is silent; its subtitle goes with it.
    CheckVoiceEnded();
    if (!c.bHasCue && !mpVoice) ReleaseSubtitle(c);
}

// Holds the buffer lock while it changes the byte count and the failed bit, because LoadChunk
// reads both under that lock from the loader thread.
void ANCutSceneSoundtrack::KillPreviousSoundPending() {
    mBufferLock.Enter();
    if (Current().uiBytesLeft) DiscardLocked(Current().uiBytesLeft);
    Current().uiBytesLeft = 0;
    Current().uiFailed &= ~1u;
    mBufferLock.Leave();
    ReleaseSubtitle(Current());
    Current().bHasCue = false;
}

void ANCutSceneSoundtrack::TriggerNextSound() {
    muiFlags &= ~kFlag_Submitted;
    // Has to happen before the copy below, which overwrites the old cue's string slot index.
    ReleaseSubtitle(Current());
    Current() = Next();
    // The string slot now belongs to the current cue, so the next slot is cleared without
    // ReleaseSubtitle. Clearing also frees it for the next queued cue.
    Next().Clear();
    muiFed = 0;
    ++muiTriggered;
    if (Current().bHasCue && Current().uiBytesLeft) {
        SpecificInitVoice();
        // Two feeds give the voice a head start of up to 16,384 bytes; the second does nothing if
        // the voice wants no more data.
        Feed();
        if (Current().uiBytesLeft) Feed();
    }
    // A cue that now plays announces its subtitle.
    ANCutSceneCueSlot& c = Current();
    // Does not depend on a voice: a cue whose data is merely dropped still shows its subtitle.
    if (c.bHasCue && c.iStringSlot >= 0) {
        VK_LOG("cutscene", "track: cue %08X announces its subtitle (slot %d, word %u, %.3f s)", c.uiIdentifier,
               c.iStringSlot, c.uiSubtitleWord, double(c.fDuration));
        if (spfnAnnounceSubtitle) {
            ADSubtitleInfos infos;
            infos.uiUnused = c.uiSubtitleLength;
            infos.hString = StringHandle(c.iStringSlot);
            infos.uiFlags = c.uiSubtitleWord;
            infos.fDuration = c.fDuration;
            spfnAnnounceSubtitle(infos, c.uiIdentifier);
        }
    }
}

// Moves one block from the ring to the voice. A block also ends with its node, so a chunk of
// 20,000 bytes leaves as 8,192, 8,192 and 3,616.
void ANCutSceneSoundtrack::Feed() {
    ANCutSceneCueSlot& c = Current();
    if (!(muiFlags & kFlag_Streaming) || c.uiBytesLeft == 0) return;
    if (mpVoice && !VoiceWantsData()) return;  // its three wave buffers are queued
    if (GetReadyBytes() == 0) {
        // While this bit is set, Update ignores a hold, so a held track can still catch up on its
        // data.
        muiFlags |= kFlag_Starving;
        VK_LOG("cutscene", "track starving: %u bytes left", c.uiBytesLeft);
        return;
    }
    muiFlags &= ~kFlag_Starving;
    uint8_t block[kFeedBlock];
    uint32_t got = 0;
    GetValidDataReadySize(kFeedBlock, c.uiBytesLeft, &got, mpVoice ? block : nullptr);
    if (mpVoice && got) SpecificSubmit(block, got);
    // Cannot fall below 0, since the take above was limited to the bytes left.
    c.uiBytesLeft -= got;
    muiFed += got;
    muiFlags |= kFlag_Submitted;
    VK_LOG("cutscene", "track fed %u bytes (%u left)%s", got, c.uiBytesLeft, mpVoice ? "" : " without voice");
}

ANCutSceneSoundtrackImp::~ANCutSceneSoundtrackImp() { ReleaseVoice(true); }

bool ANCutSceneSoundtrackImp::VoiceWantsData() const { return mpVoice && mpVoice->IsDataNeeded(); }

void ANCutSceneSoundtrackImp::SpecificSubmit(const uint8_t* data, uint32_t bytes) {
    // The block count is the one the voice answers, not a tally kept here. A block above
    // kFeedBlock is not submitted.
    if (mpVoice && bytes && bytes <= kFeedBlock) muiBlocks = mpVoice->SubmitWavData(data, bytes);
}

void ANCutSceneSoundtrackImp::CheckVoiceEnded() {
    if (mpVoice && (mpVoice->GetState() == kVoiceState_Idle || mpVoice->GetState() == kVoiceState_Finished)) ReleaseVoice(false);
}

namespace {
// The category of the first sound of a cue resource (with a reference), or null.
RZAudioCategory* CueCategory(uint32_t cueCrc) {
    if (!gpResourceMgrPtr) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_AudioCue, cueCrc);
    if (!r) return nullptr;
    RZAudioCategory* category = nullptr;
    if (r->GetType() == kRes_AudioCue) {
        const auto* cue = static_cast<RZAudioCue*>(r);
        const RZAudioSound* sound = cue->GetSoundCount() ? cue->GetSound(0) : nullptr;
        if (sound && sound->GetCategoryCRC() != 0xFFFFFFFFu) {
            RZResource* c = gpResourceMgrPtr->GetResourceByCRC(kRes_AudioCategory, sound->GetCategoryCRC());
            // A resource of another type under this CRC gives its reference back and counts as no
            // category.
            if (c && c->GetType() != kRes_AudioCategory) {
                c->Release();
                c = nullptr;
            }
            category = static_cast<RZAudioCategory*>(c);
        }
    }
    // The cue is kept until here because its sound is read above; the category has a reference of
    // its own from its lookup.
    r->Release();
    return category;
}
}  // namespace

void ANCutSceneSoundtrackImp::SpecificInitVoice() {
    // The old voice and its source record must go first, as both pointers are overwritten below.
    ReleaseVoice(true);
    ANCutSceneCueSlot& c = Current();
    // Returning without a voice is a normal outcome: Feed then takes the data from the ring and
    // drops it.
    if (!gpVoiceMgrPtr || c.uiChannels == 0 || c.uiRate == 0) return;
    // Allocated as an array of one to match the delete[] in ReleaseVoice.
    auto* src = new ADIndirectSource[1];
    auto* headers = new ADDspAdpcmHeader[2];
    for (uint32_t h = 0; h < 2; ++h) headers[h].Read(c.aucHeaders[h]);
    // The payload's headers name the stream; the rate and length are the payload's.
    for (uint32_t h = 0; h < c.uiChannels; ++h) {
        headers[h].uiSampleRate = c.uiRate;
        headers[h].uiSampleCount = c.uiSamples;
    }
    src->pHeaders = headers;
    src->uiChannels = c.uiChannels;
    // Stored before the voice is created, so that ReleaseVoice also frees the record when no voice
    // comes back.
    mpSource = src;
    mpVoice = gpVoiceMgrPtr->CreateVoice(kVoiceType_Indirect, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
    if (!mpVoice) {
        VK_LOG("cutscene", "track: no voice for cue %08X, fed silently", c.uiIdentifier);
        ReleaseVoice(true);
        return;
    }
    // The category is the one the cue's sound names, looked up now that the line starts (the
    // package holding it may have come in after the cutscene was prepared).
    if (RZAudioCategory* category = CueCategory(c.uiIdentifier)) {
        mpVoice->SetOwnCategory(category);
        VK_LOG("cutscene", "track: cue %08X sounds in category %08X", c.uiIdentifier, category->GetCRC());
    }
    mpVoice->PlayEvent(false, false, false, false, 0, SPOfIndirect(src), {}, {}, 0, SPOfIndirect(src));
    // Played samples are counted per voice; a leftover count from the previous one would swallow
    // the start of the new cue's advance.
    mullPlayedSeen = 0;
    mbVoiceLast = false;
    muiBlocks = 0;
    VK_LOG("cutscene", "track: fed voice for cue %08X, %u channel(s), %u Hz, %u bytes", c.uiIdentifier, c.uiChannels,
           c.uiRate, c.uiTotalBytes);
}

float ANCutSceneSoundtrackImp::SpecificUpdate() {
    if (!mpVoice) return -1.0f;
    const ADVoiceState_e st = mpVoice->GetState();
    // Applies once per voice and waits for the playing state; a voice that has not started yet is
    // switched on a later update.
    if (Current().uiBytesLeft == 0 && !mbVoiceLast && st == kVoiceState_Playing) {
        mpVoice->SetState(kVoiceState_LastSample);  // every byte is submitted: the voice ends with them
        mbVoiceLast = true;
    }
    if (st == kVoiceState_Idle || st == kVoiceState_Finished) {
        ReleaseVoice(false);
        return -1.0f;
    }
    const uint32_t rate = Current().uiRate;
    const uint64_t played = mpVoice->GetPlayedSamples();
    // Until the first sample has been played there is no measurement, and Update falls back to its
    // default advance.
    if ((st != kVoiceState_Playing && st != kVoiceState_LastSample) || rate == 0 || played == 0) return -1.0f;
    // At 48,000 Hz, going from 48,000 to 49,600 played samples gives 1,600 / 48,000 = 0.0333 s.
    // The min yields 0 rather than a huge unsigned difference should the count ever fall.
    const float advance = float(double(played - std::min(played, mullPlayedSeen)) / double(rate));
    mullPlayedSeen = played;
    return advance;
}

// Finishes the voice before freeing the source record, because PlayEvent gave the voice a pointer
// to that record. Does nothing when neither exists; the cut argument affects the log alone.
void ANCutSceneSoundtrackImp::ReleaseVoice(bool cut) {
    if (mpVoice) {
        if (cut) VK_LOG("cutscene", "track: voice cut");
        mpVoice->Finish(kVoiceState_Released);
        mpVoice = nullptr;
    }
    if (mpSource) {
        auto* src = static_cast<ADIndirectSource*>(mpSource);
        delete[] static_cast<const ADDspAdpcmHeader*>(src->pHeaders);
        delete[] src;
        mpSource = nullptr;
    }
}

// Hides the base version, which is not virtual, so a call through a base pointer would leave the
// voice alone. The decision to let the sound end has to precede the base call, which clears the
// slot it reads. A voice left over is released by a later Update or CheckForCueFinished.
void ANCutSceneSoundtrack::Stop(bool cut) {
    const bool letEnd = !cut && mpVoice && (muiFlags & kFlag_Streaming) && Current().uiBytesLeft == 0;
    if (!letEnd) ReleaseVoice(cut);
    else if (!mbVoiceLast && mpVoice->GetState() == kVoiceState_Playing) {
        mpVoice->SetState(kVoiceState_LastSample);
        mbVoiceLast = true;
    }
    ANCutSceneSoundtrackBC::Stop(cut);
}

// Each call refills the next slot from the queue, feeds the current cue, measures its advance and
// finally triggers the next cue if it is due.
float ANCutSceneSoundtrack::Update(float soundClock, int status) {
    constexpr int kPreparing = 2, kPlaying = 4;
    mbPreviousPlaying = false;
    mQueueLock.Enter();
    // The slot counts as free when it holds neither a cue nor a failed one whose data is still to
    // be skipped.
    if (!Next().bHasCue && !(Next().uiFailed & 1) && mPending.bInUse) {
        ANPlayCueInfos cue = mPending;
        ANPlayCueInfos* rest = mPending.pNext;
        if (rest) {
            // The copy brings the link to the remaining queue along, and the payload pointer too,
            // so deleting the node frees nothing still in use.
            mPending = *rest;
            delete rest;
        } else {
            mPending = ANPlayCueInfos();
        }
        mQueueLock.Leave();
        // Runs after the queue lock is released, so threads queueing cues do not wait for the
        // preparation.
        PrepareNextCue(cue);
        delete[] cue.pPayload;
    } else {
        mQueueLock.Leave();
    }
    const bool streaming = (muiFlags & kFlag_Streaming) != 0;
    const bool holding = (muiFlags & kFlag_Held) && !(muiFlags & kFlag_Starving);
    // Without a voice to set the pace, one block of at most 8,192 bytes is taken per update.
    if (Current().bHasCue && streaming && status == kPlaying && !(muiFlags & kFlag_Paused) && !holding && !mpVoice) Feed();
    const bool mayTrigger = status == kPlaying && !(streaming && holding);
    // A playing voice measures the cue's play time; without one there is no advance.
    float advance = -1.0f;
    if (mpVoice) {
        // The voice takes up to three blocks a frame while it wants data.
        if (!(muiFlags & kFlag_Paused)) {
            for (int i = 0; i < 3 && Current().bHasCue && Current().uiBytesLeft && VoiceWantsData(); ++i) {
                const uint32_t before = Current().uiBytesLeft;
                Feed();
                // A feed that moved nothing means the ring is empty, so further tries this frame
                // would be pointless.
                if (Current().uiBytesLeft == before) break;
            }
        }
        // Called even while held or paused, so an ended voice is still released and the played
        // count stays current; samples played during a hold do not show up later as a jump.
        const float a = SpecificUpdate();
        if (status == kPlaying && !holding) advance = a;
    }
    if (Next().bHasCue || (Next().uiFailed & 1)) {
        // While the cutscene is still preparing, its first cue may start already, provided the
        // current slot is empty.
        const bool prepareStart = status == kPreparing && !Current().bHasCue && !(Current().uiFailed & 1);
        if (mayTrigger || prepareStart) {
            const float t = soundClock + (advance > 0.0f ? advance : kDefaultAdvance);
            if (t >= Next().fTriggerTime) {
                // A cue with bytes left is not cut off by the next one; the track is marked
                // starving and the trigger is tried again on the next update.
                if (Current().uiBytesLeft == 0 || (Current().uiFailed & 1)) {
                    KillPreviousSoundPending();
                    // Cleared before the trigger, because the feeds in TriggerNextSound may set it
                    // again if the ring is empty.
                    muiFlags &= ~kFlag_Starving;
                    TriggerNextSound();
                    mfLastCueTime = 0.0f;
                    VK_LOG("cutscene", "track triggered cue %08X at %.3f s", Current().uiIdentifier, double(soundClock));
                } else {
                    muiFlags |= kFlag_Starving;
                }
            }
        }
    }
    return advance;
}

void ANCutSceneSoundtrack::Pause(bool pause, bool force) {
    if (!Current().bHasCue) return;
    // A forced call reaches the voice but leaves the flag alone, so Update goes on feeding or
    // resting as the last unforced call decided.
    if (!force) {
        if (pause) muiFlags |= kFlag_Paused;
        else muiFlags &= ~kFlag_Paused;
    }
    if (mpVoice) mpVoice->Pause(pause);
}
