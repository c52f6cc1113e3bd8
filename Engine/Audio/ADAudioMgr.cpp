// Audio manager life cycle and per-frame pass.
#include "Engine/Audio/ADAudioMgr.h"

#include "Engine/Audio/ADSoundTrackMgrBC.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Runs the manager from start-up to shutdown, with one Update per frame in between. A frame
// applies the queued calls first, then updates listeners, cues and voices, so a sound requested
// before the frame is already part of its mix. Finished cues are deleted in one place at the end
// of the cue step, which leaves the table intact while cues are being updated. Shutdown ends the
// sound tracks and the parsing thread before it deletes the remaining cues.
alignas(16) unsigned char guiAudioMgrBuf[sizeof(ADAudioMgr)];
ADAudioMgr* gpAudioMgrPtr = nullptr;

namespace {
bool sbInitFailsForTest = false;

void SortByKey(ADCue** a, int lo, int hi) {
    // Quicksort with the middle element as pivot, ascending keys.
    while (lo < hi) {
        const float pivot = a[lo + (hi - lo) / 2]->Get3DUpdateKey();
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i]->Get3DUpdateKey() < pivot) ++i;
            while (a[j]->Get3DUpdateKey() > pivot) --j;
            // Equal keys are swapped as well, which moves both indices on and keeps the loop from
            // stalling on a run of equal keys.
            if (i <= j) {
                ADCue* t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        // Recursion takes the smaller part and the loop goes on with the larger, so the depth
        // grows with the logarithm of the count: about 10 levels for 1000 cues, even with bad
        // pivots.
        if (j - lo < hi - i) {
            SortByKey(a, lo, j);
            lo = i;
        } else {
            SortByKey(a, i, hi);
            hi = j;
        }
    }
}
}  // namespace

// The record pool is created here, so no call may be submitted before the manager is constructed.
ADAudioMgr::ADAudioMgr() {
    RZAudioCategory::StaticInit();
    APIAudioParameters::StaticInit();
    VK_LOG("engine", "construct ADAudioMgr");
}

ADAudioMgr::~ADAudioMgr() { VK_LOG("engine", "destroy ADAudioMgr"); }

bool ADAudioMgr::Init() {
    VK_LOG("engine", "init ADAudioMgr");
    if (sbInitFailsForTest) return false;
    if (ADAudioMgrImp::Init() == 0) return false;
    if (gpSoundTrackMgrPtr) gpSoundTrackMgrPtr->Init();
    return true;
}

void ADAudioMgr::Update(float dt) {
    VK_LOG("passes", "ADAudioMgr::Update %.9g", dt);
    mfAudioTime += dt;
    // During a language change the calls stay queued in order and are applied in the first frame
    // after it.
    const bool switching = gpResourceMgrPtr && gpResourceMgrPtr->GetDiscardableLoader().IsLanguageChangeRequested();
    if (!switching) ProcessAPICalls();
    std::vector<PauseRetry> retries;
    // Pause may queue another retry. Swapping the list out first keeps this loop's vector
    // unchanged and leaves new retries for the next frame.
    retries.swap(mPauseRetries);
    for (const PauseRetry& r : retries) {
        if (ADCue* c = GetCueGlobal(r.hCue)) c->Pause(true, 0.0f, r.uiReasons);
    }
    UpdateListeners();
    UpdateCues(dt);
    for (RZAudioCategory* c : mapDucking) {
        if (!c) continue;
        // Cleared before UpdateVoices and evaluated after it, so last frame's flag doesn't keep a
        // category ducked. Slots may be null, because unregistering leaves gaps.
        c->ClearCategoryFlags(RZAudioCategory::kFlag_DuckingVoicePlaying);
        if (c->GetParent()) c->GetParent()->SetDuckingVoicePlaying(false);
    }
    UpdateVoices(dt);
    for (RZAudioCategory* c : mapDucking) {
        if (c) c->UpdateDuckedState(dt);
    }
    ADAudioMgrImp::Update(dt);
}

void ADAudioMgr::UpdateCues(float dt) {
    Empty3DArray();
    PlaceOwnedCues();
    for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) c->Update(dt);
    if (mCuesTo3D.size() > 1) SortByKey(mCuesTo3D.data(), 0, int(mCuesTo3D.size()) - 1);
    // Cues past the limit aren't carried over: the list is emptied at the start of the next cue
    // step.
    const size_t n = mCuesTo3D.size() < kMax3DUpdatesPerFrame ? mCuesTo3D.size() : kMax3DUpdatesPerFrame;
    for (size_t i = 0; i < n; ++i) mCuesTo3D[i]->Update3DVolume();
    UpdateSoundTracks(dt);
    // Finished cues leave the table; sound-track cues are deleted by their owner.
    ADCue* c = GetNext(nullptr);
    while (c) {
        // Taken before the delete, because GetNext reads the link and the handle of the cue it is
        // given.
        ADCue* next = GetNext(c);
        if (c->GetState() == kCueState_Finished && !(c->GetFlags() & ADCue::kFlag_SoundTrack)) {
            RemoveFromGlobalList(c->GetHandle());
            delete c;
        }
        c = next;
    }
}

void ADAudioMgr::PlaceOwnedCues() {
    // The objects moved since their own update (physics, parents, animation after physics): each
    // cue takes its owner's (or its bone's) place of this frame before it recomputes its mix.
    for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) {
        if (GOGameObj* o = c->GetOwner(); o && c->GetState() != kCueState_Finished) o->PlaceCue(*c);
    }
}

void ADAudioMgr::UpdateSoundTracks(float) {
    if (gpSoundTrackMgrPtr) gpSoundTrackMgrPtr->Update();
}

void ADAudioMgr::Terminate() {
    VK_LOG("engine", "ADAudioMgr::Terminate");
    if (gpSoundTrackMgrPtr) gpSoundTrackMgrPtr->Terminate();
    // This runs the handlers as usual, so it can still create cues; the loop below must therefore
    // come after it.
    ProcessAPICalls();  // records left in the queue return to their pool
    if (muiParseStarted.load(std::memory_order_acquire)) mParseThread.JoinThread();
    // Starts again from the first cue each time, since the previous one has been deleted.
    // Sound-track cues still in the table are deleted too, which is why the sound-track manager
    // ends first.
    while (ADCue* c = GetNext(nullptr)) {
        RemoveFromGlobalList(c->GetHandle());
        delete c;
    }
}

void ADAudioMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
