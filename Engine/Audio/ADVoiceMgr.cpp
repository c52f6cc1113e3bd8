// The voice manager: bus admission and stealing, deletions, the frame step and the sound thread.
#include "Engine/Audio/ADVoiceMgr.h"

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"

// Decides which voices may sound and when they die. A new voice waits on the off-bus list;
// admission moves it into a bus slot and charges the counters of free platform voices and of its
// kind, stealing from weaker voices when these run short. Leaving the bus reverses this. Update
// runs the voices on the bus and clears finished ones from the off-bus list, streamed ones by way
// of a deletion list. The audio frame step walks the same slots from the sound thread or the
// mixing thread, so both sides take mBusLock.
alignas(16) unsigned char guiVoiceMgrBuf[sizeof(ADVoiceMgr)];
ADVoiceMgr* gpVoiceMgrPtr = nullptr;

// ---- lists ----

void ADVoiceMgrBC::PushFront(ADVoice*& head, ADVoice*& tail, uint32_t& count, ADVoice* v) {
    // A voice has a single pair of links for whichever list it is on, so it must be unlinked from
    // one list before it is pushed on another.
    v->mpPrev = nullptr;
    v->mpNext = head;
    if (head) head->mpPrev = v;
    else tail = v;
    head = v;
    ++count;
}

// The voice must be on the list that is passed in, since a missing neighbour is taken to mean that
// it is the head or tail. Its links are cleared, so a loop that unlinks must save the next voice
// beforehand or start over.
void ADVoiceMgrBC::Unlink(ADVoice*& head, ADVoice*& tail, uint32_t& count, ADVoice* v) {
    if (v->mpPrev) v->mpPrev->mpNext = v->mpNext;
    else head = v->mpNext;
    if (v->mpNext) v->mpNext->mpPrev = v->mpPrev;
    else tail = v->mpPrev;
    v->mpPrev = v->mpNext = nullptr;
    --count;
}

// ---- platform voices and the sound thread ----

bool ADVoiceMgrImp::Init() {
    if (mThread.joinable()) return true;
    mpMixer = &platform::SoundGetMixer();
    for (ADHardwareVoice& h : maHardware) {
        // After a failed attempt the voices already allocated stay in place, and the next call
        // asks only for the missing ones.
        if (!h.pVoice) h.pVoice = mpMixer->AllocVoice();
        if (!h.pVoice) {
            VK_LOG("voice", "no platform voice left for the voice manager");
            return false;
        }
        h.pVoice->SetChannelCount(1);
        h.pVoice->SetSampleFormat(platform::SoundSampleFormat::kDspAdpcm);
        h.uiFlags = 0;
    }
    // StopThread leaves this set, so without the reset a restarted thread would end at once.
    mCallBack.mbQuit.store(false);
    mpMixer->AttachSyncThread();
    // Unless the real-time timer mixes, the thread that mixes runs each frame's step itself.
    const bool realTime = platform::SoundIsInitialized() && !platform::SoundFollowsFrameClock();
    if (!realTime) mpMixer->SetFrameStep(&ADVoiceThreadCallBack::FrameStep, &mCallBack);
    mThread = std::thread([this] { mCallBack.MainThreadEntryFn(); });
    VK_LOG("voice", "voice manager started: %u platform voices, thread SoundCallback%s", kPlatformVoices,
           realTime ? "" : " (frames handled on the mixing thread)");
    return true;
}

void ADVoiceMgrImp::StopThread() {
    if (!mThread.joinable()) return;
    // The order matters: the flag is set before the thread is detached and joined, so its loop
    // ends, and the platform voices are freed only when neither the frame step nor the thread can
    // still use them.
    mCallBack.mbQuit.store(true);
    mpMixer->SetFrameStep(nullptr, nullptr);  // waits for a step under way
    mpMixer->DetachSyncThread();
    mThread.join();
    for (ADHardwareVoice& h : maHardware) {
        if (h.pVoice) mpMixer->FreeVoice(h.pVoice);
        h.pVoice = nullptr;
        h.uiFlags = 0;
    }
}

int ADVoiceThreadCallBack::MainThreadEntryFn() {
    // "SoundCallback": one pass over the bus per mixer frame, then the frame's commit.
    while (!mbQuit.load() && platform::SoundWaitForDspSync() && !mbQuit.load()) {
        mpMgr->HandleAudioFrame();
        mpMgr->mpMixer->SendParameterToDsp();
    }
    return 0;
}

void ADVoiceThreadCallBack::FrameStep(void* self) {
    // The same pass and commit for the frame just mixed, on the thread that mixed it.
    ADVoiceMgr* mgr = static_cast<ADVoiceThreadCallBack*>(self)->mpMgr;
    mgr->HandleAudioFrame();
    mgr->mpMixer->SendParameterToDsp();
}

// Leaves start at the index it found, so the next search with the same variable skips the part
// already scanned. If voice 3 is the first free one, start becomes 3; the next call sees 3 in use
// and tries 4. When none is free, it returns null and start is unchanged.
ADHardwareVoice* ADVoiceMgrImp::AcquireHardwareVoice(uint32_t& start) {
    for (uint32_t i = start; i < kPlatformVoices; ++i) {
        if (!(maHardware[i].uiFlags & ADHardwareVoice::kFlag_InUse) && maHardware[i].pVoice) {
            maHardware[i].uiFlags |= ADHardwareVoice::kFlag_InUse;
            start = i;
            return &maHardware[i];
        }
    }
    return nullptr;
}

// ---- manager ----

ADVoiceMgr::ADVoiceMgr() {
    mCallBack.SetManager(this);
    VK_LOG("engine", "construct ADVoiceMgr");
}

ADVoiceMgr::~ADVoiceMgr() {
    // Stopping comes first, so no frame step can walk the slots while voices are deleted. The two
    // lists are then emptied without waiting for the deletion clock.
    StopThread();
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (ADVoice* v = mapSlots[i]) v->Free(kVoiceState_Finished);
    }
    while (mpOffBusHead) {
        ADVoice* v = mpOffBusHead;
        Unlink(mpOffBusHead, mpOffBusTail, muiOffBusCount, v);
        delete v;
    }
    while (mpDeleteHead) {
        ADVoice* v = mpDeleteHead;
        Unlink(mpDeleteHead, mpDeleteTail, muiDeletionCount, v);
        delete v;
    }
    VK_LOG("engine", "destroy ADVoiceMgr");
}

uint32_t ADVoiceMgr::GetDeletionClock() const { return mpTestClock ? *mpTestClock : uiRenderCount; }

void ADVoiceMgr::HandleAudioFrame() {
    // The bus does not change while its voices handle the frame.
    std::lock_guard<std::recursive_mutex> l(mBusLock);
    for (ADVoice* v : mapSlots) {
        if (v) v->HandleAudioFrame();
    }
}

// The manager keeps the voice on its list and deletes it in Update, so callers must not delete it
// themselves.
ADVoice* ADVoiceMgr::CreateVoice(ADVoiceType_e type, ADCue* cue, uint32_t trackIndex, uint32_t streamIndex,
                                 uint32_t priority, bool positioned, uint32_t voiceParameter, float silenceDuration,
                                 MovieHandle movie) {
    ADVoice* v = new ADVoice(type, cue, trackIndex, streamIndex, priority, positioned, voiceParameter, silenceDuration, movie);
    PushFront(mpOffBusHead, mpOffBusTail, muiOffBusCount, v);
    return v;
}

// Returns the slot, or -1 when stealing could not free enough.
int32_t ADVoiceMgr::AddVoiceToHardwareBus(ADVoice* voice, uint32_t n, bool) {
    std::lock_guard<std::recursive_mutex> l(mBusLock);
    const bool streamed = voice->IsStreamed();
    uint32_t& kind = streamed ? muiFreeStreamed : muiFreeNonStreamed;
    for (uint32_t i = 0; i < n; ++i) {
        // A shortage of the voice's own kind is met first, and only from that kind, as freeing the
        // other kind would not raise this counter. After that any kind may give up platform
        // voices. With n = 2 and none free, two passes that each free a one-channel voice are
        // enough.
        if (kind < n) {
            FreeVoice(streamed ? kFreeRequirement_Stream : kFreeRequirement_NotStream, false, kFreeType_Priority,
                      kFreeType_VoiceVolume, kFreeType_Repeats, voice);
        } else if (muiFreePlatform >= n) {
            break;
        } else {
            FreeVoice(kFreeRequirement_Any, false, kFreeType_Priority, kFreeType_VoiceVolume, kFreeType_Repeats, voice);
        }
    }
    // Checked again because FreeVoice may find no voice to take.
    if (kind < n || muiFreePlatform < n) {
        VK_LOG("voice", "voice %p gets no bus slot (%u platform voice(s) asked, %u free)", static_cast<void*>(voice), n,
               muiFreePlatform);
        return -1;
    }
    int32_t slot = -1;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (!mapSlots[i]) {
            slot = int32_t(i);
            break;
        }
    }
    if (slot < 0) return -1;
    mapSlots[slot] = voice;
    if (voice->GetState() != kVoiceState_Movie) Unlink(mpOffBusHead, mpOffBusTail, muiOffBusCount, voice);
    muiFreePlatform -= n;
    // A voice costs one place of its kind however many platform voices it uses: a two-channel
    // ADPCM voice takes 2 from muiFreePlatform and 1 here. The count is kept on the voice so that
    // removal gives back the same amount.
    kind -= 1;
    voice->muiPlatformVoices = n;
    voice->miBusSlot = slot;
    return slot;
}

void ADVoiceMgr::RemoveVoiceFromHardwareBus(uint32_t slot, ADVoice* voice) {
    std::lock_guard<std::recursive_mutex> l(mBusLock);
    // A slot that no longer holds this voice is ignored, so a repeated removal cannot raise the
    // counters twice.
    if (slot >= kSlotCount || mapSlots[slot] != voice) return;
    muiFreePlatform += voice->muiPlatformVoices;
    if (voice->IsStreamed()) ++muiFreeStreamed;
    else ++muiFreeNonStreamed;
    PushFront(mpOffBusHead, mpOffBusTail, muiOffBusCount, voice);
    mapSlots[slot] = nullptr;
    voice->muiPlatformVoices = 0;
    voice->miBusSlot = -1;
}

// Gives 0 when a ranks higher, 1 for a tie and 2 when b ranks higher. Priorities 5 and 3 give 0,
// while 3 and 5 give 2.
uint32_t ADVoiceMgr::CompareVoices(FreeType_e type, const ADVoice* a, const ADVoice* b) {
    auto cmp = [](auto x, auto y) -> uint32_t { return x == y ? 1u : x > y ? 0u : 2u; };
    switch (type) {
    case kFreeType_Priority: return cmp(a->GetPriority(), b->GetPriority());
    case kFreeType_VoiceVolume: return cmp(a->GetVolume(), b->GetVolume());
    case kFreeType_CueVolume: {
        const float va = a->GetOwner() ? a->GetOwner()->GetEffectiveVolume() : 0.0f;
        const float vb = b->GetOwner() ? b->GetOwner()->GetEffectiveVolume() : 0.0f;
        return cmp(va, vb);
    }
    // Counts as a tie, so the decision passes to the next criterion.
    case kFreeType_None: return 1;
    case kFreeType_Repeats: return cmp(a->GetRemainingRepeats(), b->GetRemainingRepeats());
    // Streamed, multi-stream and fed voices rank above the rest.
    case kFreeType_Kind: {
        auto isLong = [](const ADVoice* v) {
            return (v->GetFlags() & (ADVoiceBC::kFlag_Stream | ADVoiceBC::kFlag_MultiStream | ADVoiceBC::kFlag_Indirect)) != 0;
        };
        const bool la = isLong(a), lb = isLong(b);
        return la == lb ? 1u : (la && !lb) ? 0u : 2u;
    }
    }
    return 2;
}

// Finds the weakest voice on the bus that meets the requirement, finishes it and returns its
// number of platform voices, or 0 if nothing was taken.
uint32_t ADVoiceMgr::FreeVoice(FreeRequirement_e requirement, bool, FreeType_e first, FreeType_e second,
                               FreeType_e third, ADVoice* requester) {
    std::lock_guard<std::recursive_mutex> l(mBusLock);
    // 0 when `cand` is weaker than `choice` by the three criteria in turn.
    auto weaker = [&](const ADVoice* choice, const ADVoice* cand) {
        uint32_t r = CompareVoices(first, choice, cand);
        if (r == 1) r = CompareVoices(second, choice, cand);
        if (r == 1) r = CompareVoices(third, choice, cand);
        return r == 0;
    };
    ADVoice* choice = nullptr;
    for (ADVoice* v : mapSlots) {
        if (!v) continue;
        const uint32_t f = v->GetFlags();
        const ADVoiceState_e s = v->GetState();
        if (f & ADVoiceBC::kFlag_MultiStream) continue;
        // Voices tied to a movie are never taken, whatever their priority.
        if (v->GetMovieHandle() != kInvalidMovieHandle || s == kVoiceState_Movie) continue;
        if (requirement == kFreeRequirement_NotStream && (f & ADVoiceBC::kFlag_Stream)) continue;
        if (requirement == kFreeRequirement_Stream && !(f & ADVoiceBC::kFlag_Stream)) continue;
        if (s == kVoiceState_Idle || s == kVoiceState_Virtual || s == kVoiceState_Finished || s == kVoiceState_Released)
            continue;
        // Only a strictly weaker voice replaces the choice, so in a full tie the lowest slot wins.
        if (!choice || weaker(choice, v)) choice = v;
    }
    if (!choice) return 0;
    // A requester weaker than the weakest candidate gets nothing: priority 2 against 3 returns 0.
    // A full tie lets the requester steal.
    if (requester && weaker(choice, requester)) return 0;
    // Read before Finish, because leaving the bus sets the voice's count to 0.
    const uint32_t n = choice->GetPlatformVoiceCount();
    VK_LOG("voice", "voice %p steals the bus slot of voice %p (priority %u, volume %.3f)", static_cast<void*>(requester),
           static_cast<void*>(choice), choice->GetPriority(), double(choice->GetVolume()));
    choice->Finish(kVoiceState_Finished);
    return n;
}

void ADVoiceMgr::Update(float dt) {
    // The mixer renders the frame's time first (frame clock); the sound thread handles it.
    platform::SoundUpdate();
    if (!IsRunning() && platform::SoundIsInitialized()) Init();
    std::lock_guard<std::recursive_mutex> l(mBusLock);
    const uint32_t now = GetDeletionClock();
    // The walk starts again from the head after each deletion, since the deleted voice can no
    // longer lead to the next one.
    for (bool again = true; again;) {
        again = false;
        for (ADVoice* v = mpDeleteHead; v; v = v->mpNext) {
            // A voice stamped at 10 stays through 10 and 11 and is deleted once the clock reads
            // 12.
            if (v->GetDeletionStamp() + 2 <= now) {
                Unlink(mpDeleteHead, mpDeleteTail, muiDeletionCount, v);
                delete v;
                again = true;
                break;
            }
        }
    }
    for (ADVoice* v : mapSlots) {
        if (v && v->PreUpdate()) v->Update(dt);
    }
    for (ADVoice* v = mpOffBusHead; v;) {
        // Saved first, because the voice may be unlinked and deleted below.
        ADVoice* next = v->mpNext;
        const ADVoiceState_e s = v->GetState();
        // A finished voice that still has an owner stays on the list; a released one goes
        // regardless.
        if (s == kVoiceState_Released || (s == kVoiceState_Finished && !v->GetOwner())) {
            Unlink(mpOffBusHead, mpOffBusTail, muiOffBusCount, v);
            if (v->IsStreamed()) {
                v->muiDeletionStamp = now;
                PushFront(mpDeleteHead, mpDeleteTail, muiDeletionCount, v);
            } else {
                // Off the bus (under the bus lock): the sound thread no longer sees it.
                delete v;
            }
        }
        v = next;
    }
}

// The audio manager's voice step.
void ADAudioMgr::UpdateVoices(float dt) {
    if (gpVoiceMgrPtr) gpVoiceMgrPtr->Update(dt);
}
