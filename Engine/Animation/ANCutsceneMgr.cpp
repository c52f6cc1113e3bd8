// Cutscene manager: handles, active and finishing lists, the per-frame pass and the requests
// deferred while it runs.
#include "Engine/Animation/ANCutsceneMgr.h"

#include <cstring>

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/ANOperationNode.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Keeps cutscene instances on two linked lists, active and finishing, and steps both through hooks
// called by the animation manager. A new instance gets a handle and joins the active list; once
// stopped or done it moves to the finishing list, and it is deleted when its status is done.
// Update turns the request stack on and PostUpdate turns it off. In between, requests are recorded
// as operation nodes, and the replay callback feeds them back through the same public methods. One
// recursive mutex guards the lists, so methods that hold it may call others that take it.
alignas(16) unsigned char guiCutsceneMgrBuf[sizeof(ANCutsceneMgr)];
ANCutsceneMgr* gpCutsceneMgrPtr = nullptr;

namespace {

// The constructor installs this hook but does not set gpCutsceneMgrPtr, so a call that comes while
// the pointer is null does nothing.
void HookUpdate(float dt) {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->Update(dt);
}
void HookPostUpdate() {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->PostUpdate();
}

// Scoped hold on the mutex, so that early returns release it too. The mutex has to be recursive:
// StopAll and PostUpdate hold it while calling RemoveCutscene, which takes it again.
struct Lock {
    explicit Lock(platform::RecursiveMutex& m) : mu(m) { mu.Lock(); }
    ~Lock() { mu.Unlock(); }
    platform::RecursiveMutex& mu;
};

}  // namespace

ANCutsceneMgr::ANCutsceneMgr() {
    VK_LOG("engine", "construct ANCutsceneMgr");
    ANCutScene::StaticInit();
    ANAnimationMgr::spfnCutsceneUpdate = HookUpdate;
    ANAnimationMgr::spfnCutscenePostUpdate = HookPostUpdate;
}

ANCutsceneMgr::~ANCutsceneMgr() {
    VK_LOG("engine", "destroy ANCutsceneMgr");
    // A slot is cleared only while it still holds this file's function, so a hook installed by
    // someone else stays in place.
    if (ANAnimationMgr::spfnCutsceneUpdate == HookUpdate) ANAnimationMgr::spfnCutsceneUpdate = nullptr;
    if (ANAnimationMgr::spfnCutscenePostUpdate == HookPostUpdate) ANAnimationMgr::spfnCutscenePostUpdate = nullptr;
    mLock.Lock();
    // Ends because RemoveCutscene takes the head off the active list each round. The stopped
    // cutscenes land on the finishing list, which the next loop empties.
    while (ANCutScene* c = mpActive) {
        CutsceneStopParams p;
        p.hCutscene = c->GetHandle();
        p.ucCutSound = 1;
        c->Stop(p);
        RemoveCutscene(c);
    }
    // Deletes whatever the status is, unlike the frame pass, which waits for kCutsceneStatus_Done.
    while (ANCutScene* c = mpFinishing) {
        Unlink(mpFinishing, mpFinishingTail, muiFinishing, c);
        Delete(c);
    }
    mLock.Unlock();
}

// Adds at the tail, so a list keeps the order of its requests. The cutscene must be on no list,
// since its links are overwritten; head, tail and count must belong to the same list.
void ANCutsceneMgr::Append(ANCutScene*& head, ANCutScene*& tail, uint32_t& count, ANCutScene* c) {
    c->pNext = nullptr;
    c->pPrev = tail;
    if (tail) tail->pNext = c;
    else head = c;
    tail = c;
    ++count;
}

// The cutscene must be on the list that is passed in. Its null links are read as "first" or
// "last", so for a node of another list the head or tail would be overwritten and the count would
// go wrong. Removing the only node leaves both ends null and the count at 0.
void ANCutsceneMgr::Unlink(ANCutScene*& head, ANCutScene*& tail, uint32_t& count, ANCutScene* c) {
    if (c->pPrev) c->pPrev->pNext = c->pNext;
    else head = c->pNext;
    if (c->pNext) c->pNext->pPrev = c->pPrev;
    else tail = c->pPrev;
    c->pNext = c->pPrev = nullptr;
    --count;
}

// Drops the handle first, while the object can still be asked for it, so no lookup can return a
// deleted cutscene. It does not unlink; callers do that beforehand.
void ANCutsceneMgr::Delete(ANCutScene* c) {
    mHandles.Remove(c->GetHandle());
    delete c;
}

// Moves from active to finishing without deleting, so the handle still resolves. This resets
// pNext, so a loop over the active list must read the next node before calling it.
void ANCutsceneMgr::RemoveCutscene(ANCutScene* c) {
    Lock l(mLock);
    Unlink(mpActive, mpActiveTail, muiActive, c);
    Append(mpFinishing, mpFinishingTail, muiFinishing, c);
}

// Checks the request and returns a bare instance with no handle and no list, which the caller owns
// until it is linked. Null means refused.
ANCutScene* ANCutsceneMgr::TryCreate(CutscenePlayParams* params) {
    if (!params || !RecordOk(*params, CutscenePlayParams().uiTag, sizeof(CutscenePlayParams), "play")) return nullptr;
    // Tested before anything is allocated, so a full handle table costs no instance.
    if (mHandles.GetFreeCount() == 0 || !gpResourceMgrPtr) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(params->hResource);
    if (!r) return nullptr;
    // The type is compared first because the cast to RZCutScene holds only for that type.
    const bool ok = r->GetType() == kRes_CutScene && static_cast<RZCutScene*>(r)->GetObjectCount() > 0;
    // Gives back the reference from the lookup; r must not be used past this point.
    r->Release();
    if (!ok) {
        VK_LOG("cutscene", "resource %08X is not a cutscene with objects", params->hResource);
        return nullptr;
    }
    return new ANCutScene();
}

// The expected tag and size come from a default-built record of the type. The size must match
// exactly, so a longer record is refused as well.
bool ANCutsceneMgr::RecordOk(const CutsceneParams& record, uint32_t tag, uint32_t size, const char* what) {
    if (record.uiTag == tag && record.uiSize == size) return true;
    VK_LOG("cutscene", "%s record refused: tag %08X size %u (expected %08X size %u)", what, record.uiTag,
           record.uiSize, tag, size);
    return false;
}

// The payload takes one of three forms: the bytes of the cutscene pointer itself, the caller's
// record, or nothing. A cutscene wins over a record if both are given.
void ANCutsceneMgr::OperationAdd(uint8_t op, CutsceneHandle handle, uint32_t value, float number, const void* record,
                                 uint32_t recordSize, ANCutScene* cutscene) {
    ANOperationNode n;
    n.ucOperation = op;
    n.hObject = handle;
    n.uiValue = value;
    n.fNumber = number;
    if (cutscene) {
        mStack.Add(n, &cutscene, sizeof cutscene, nullptr, 0);
    } else if (record) {
        mStack.Add(n, record, recordSize, nullptr, 0);
    } else {
        mStack.Add(n, nullptr, 0, nullptr, 0);
    }
}

CutsceneHandle ANCutsceneMgr::Prepare(CutscenePlayParams* params) {
    Lock l(mLock);
    ANCutScene* c = TryCreate(params);
    if (!c) return kInvalidCutsceneHandle;
    const uint32_t added = mHandles.Add(c);
    const CutsceneHandle h = added ? added : kInvalidCutsceneHandle;
    // On failure the cutscene is on no list yet, so dropping the handle and deleting it undoes
    // everything.
    if (!c->Prepare(params, h)) {
        mHandles.Remove(h);
        delete c;
        return kInvalidCutsceneHandle;
    }
    // During the pass only the linking is put off. The cutscene is already prepared and its handle
    // can be returned at once, while the lists being walked stay as they are.
    if (mStack.OperationCheck()) OperationAdd(kANOp_CutscenePrepare, h, 0, 0.0f, nullptr, 0, c);
    else Append(mpActive, mpActiveTail, muiActive, c);
    return h;
}

// Follows the same steps as Prepare, but starts the cutscene, and records its own operation code
// when the linking has to wait.
CutsceneHandle ANCutsceneMgr::Play(CutscenePlayParams* params) {
    Lock l(mLock);
    ANCutScene* c = TryCreate(params);
    if (!c) return kInvalidCutsceneHandle;
    const uint32_t added = mHandles.Add(c);
    const CutsceneHandle h = added ? added : kInvalidCutsceneHandle;
    if (!c->Play(params, h)) {
        mHandles.Remove(h);
        delete c;
        return kInvalidCutsceneHandle;
    }
    if (mStack.OperationCheck()) OperationAdd(kANOp_CutscenePlay, h, 0, 0.0f, nullptr, 0, c);
    else Append(mpActive, mpActiveTail, muiActive, c);
    return h;
}

// Returns 0 for a refused record, a stale handle or a cutscene that is not prepared, but also when
// the request was merely deferred, so 0 during the pass does not mean failure.
int ANCutsceneMgr::PlayPrepared(CutscenePlayPreparedParams* params) {
    if (!params || !RecordOk(*params, CutscenePlayPreparedParams().uiTag, sizeof(CutscenePlayPreparedParams),
                             "play-prepared"))
        return 0;
    Lock l(mLock);
    if (mStack.OperationCheck()) {
        OperationAdd(kANOp_CutscenePlayPrepared, params->hCutscene, 0, 0.0f, params, sizeof *params, nullptr);
        return 0;
    }
    ANCutScene* c = mHandles.Get(params->hCutscene);
    return c && c->GetStatus() == kCutsceneStatus_Prepared ? c->PlayPrepared(params) : 0;
}

void ANCutsceneMgr::Pause(CutsceneHandle handle, bool pause, uint32_t bits) {
    Lock l(mLock);
    // The flag travels in the node's number field as 1 or 0 and the bits in its value field; the
    // callback turns any nonzero number back into true.
    if (mStack.OperationCheck())
        return OperationAdd(kANOp_CutscenePause, handle, bits, pause ? 1.0f : 0.0f, nullptr, 0, nullptr);
    if (ANCutScene* c = mHandles.Get(handle)) c->Pause(pause, bits);
}

void ANCutsceneMgr::PauseAll(bool pause, uint32_t bits) {
    Lock l(mLock);
    if (mStack.OperationCheck()) {
        return OperationAdd(kANOp_CutscenePauseAll, kInvalidCutsceneHandle, bits, pause ? 1.0f : 0.0f, nullptr, 0,
                            nullptr);
    }
    // Reaches the active list only; cutscenes already finishing are left alone.
    for (ANCutScene* c = mpActive; c; c = c->pNext) c->Pause(pause, bits);
}

void ANCutsceneMgr::Stop(const CutsceneStopParams& params) {
    if (!RecordOk(params, CutsceneStopParams().uiTag, sizeof(CutsceneStopParams), "stop")) return;
    Lock l(mLock);
    if (mStack.OperationCheck())
        return OperationAdd(kANOp_CutsceneStop, params.hCutscene, 0, 0.0f, &params, sizeof params, nullptr);
    ANCutScene* c = mHandles.Get(params.hCutscene);
    if (!c) return;
    c->Stop(params);
    // A finishing cutscene still has a live handle, so it can be stopped again. Only one found on
    // the active list may be moved, because RemoveCutscene unlinks from that list.
    bool active = false;
    for (ANCutScene* a = mpActive; a; a = a->pNext) active = active || a == c;
    if (active) RemoveCutscene(c);
}

void ANCutsceneMgr::StopAll() {
    VK_LOG("engine", "ANCutsceneMgr::StopAll");
    Lock l(mLock);
    if (mStack.OperationCheck())
        return OperationAdd(kANOp_CutsceneStopAll, kInvalidCutsceneHandle, 0, 0.0f, nullptr, 0, nullptr);
    VK_LOG("cutscene", "stop all (%u active)", muiActive);
    // Restarts from the head each round, since every removal changes the list.
    while (ANCutScene* c = mpActive) {
        CutsceneStopParams p;
        p.hCutscene = c->GetHandle();
        p.ucCutSound = 1;
        c->Stop(p);
        RemoveCutscene(c);
    }
}

void ANCutsceneMgr::Skip(CutsceneSkipParams* params) {
    if (!params || !RecordOk(*params, CutsceneSkipParams().uiTag, sizeof(CutsceneSkipParams), "skip")) return;
    Lock l(mLock);
    if (mStack.OperationCheck())
        return OperationAdd(kANOp_CutsceneSkip, params->hCutscene, 0, 0.0f, params, sizeof *params, nullptr);
    if (ANCutScene* c = mHandles.Get(params->hCutscene)) c->SetSkip(params);
}

void ANCutsceneMgr::SetSpeed(CutsceneHandle handle, float speed) {
    Lock l(mLock);
    if (mStack.OperationCheck()) return OperationAdd(kANOp_CutsceneSetSpeed, handle, 0, speed, nullptr, 0, nullptr);
    if (ANCutScene* c = mHandles.Get(handle)) c->SetSpeed(speed);
}

// Waits for the mutex outside the pass, but only tries it while the stack is on, so a query from
// another thread gets a default instead of stalling. After true the caller must unlock; after
// false it must not.
bool ANCutsceneMgr::TryEnterCS() {
    if (!mStack.OperationCheck()) {
        mLock.Lock();
        return true;
    }
    return mLock.TryLock();
}

// False can mean not prepared, a stale handle or a lock that was busy.
bool ANCutsceneMgr::IsPrepared(CutsceneHandle handle) {
    if (!TryEnterCS()) return false;
    ANCutScene* c = mHandles.Get(handle);
    const bool r = c && c->GetStatus() == kCutsceneStatus_Prepared;
    mLock.Unlock();
    return r;
}

float ANCutsceneMgr::GetTime(CutsceneHandle handle) {
    if (!TryEnterCS()) return 0.0f;
    ANCutScene* c = mHandles.Get(handle);
    const float t = c ? c->GetTime() : 0.0f;
    mLock.Unlock();
    return t;
}

// The two fallbacks differ: 0 when the lock was busy, 1 when the handle is stale.
float ANCutsceneMgr::GetSpeed(CutsceneHandle handle) {
    if (!TryEnterCS()) return 0.0f;
    ANCutScene* c = mHandles.Get(handle);
    const float s = c ? c->GetSpeed() : 1.0f;
    mLock.Unlock();
    return s;
}

void ANCutsceneMgr::Update(float dt) {
    // Leaves before the stack is turned on, so requests in a zero-length frame are carried out at
    // once.
    if (dt == 0.0f) return;
    Lock l(mLock);
    // Must come before any stepping: a request made from inside a cutscene's update would
    // otherwise change the lists under the loops below. The stack stays on after this method
    // returns.
    mStack.TurnOn(kStackOps, kStackBytes);
    UpdateSoundtracks(dt);
    for (ANCutScene* c = mpActive; c; c = c->pNext) c->Update(dt);
    for (ANCutScene* c = mpFinishing; c;) {
        // Read before the node can be deleted below.
        ANCutScene* next = c->pNext;
        // Stepping can turn stopping into done, so the status is read again and the cutscene may
        // be deleted in this same pass.
        if (c->GetStatus() == kCutsceneStatus_Stopping) c->Update(dt);
        if (c->GetStatus() == kCutsceneStatus_Done) {
            Unlink(mpFinishing, mpFinishingTail, muiFinishing, c);
            Delete(c);
        }
        c = next;
    }
}

void ANCutsceneMgr::PostUpdate() {
    mLock.Lock();
    for (ANCutScene* c = mpActive; c;) {
        ANCutScene* next = c->pNext;
        c->PostUpdate();
        if (c->GetStatus() == kCutsceneStatus_Done || c->GetStatus() == kCutsceneStatus_Stopping) RemoveCutscene(c);
        c = next;
    }
    // Cutscenes moved by the loop above sit at this list's tail, so they are visited again here,
    // and one that is done is deleted in the same frame.
    for (ANCutScene* c = mpFinishing; c;) {
        ANCutScene* next = c->pNext;
        c->PostUpdate();
        if (c->GetStatus() == kCutsceneStatus_Done) {
            Unlink(mpFinishing, mpFinishingTail, muiFinishing, c);
            Delete(c);
        }
        c = next;
    }
    // Released before the replay; the replayed requests take the lock for themselves.
    mLock.Unlock();
    // Only a stack that is on is turned off: an Update(0) frame never took its storage.
    if (mStack.OperationCheck()) mStack.TurnOff(APICallbackCutscene);
}

// Covers finishing cutscenes too, so their sound tracks keep being stepped while they wind down.
// It takes no lock itself; Update calls it with the lock held.
void ANCutsceneMgr::UpdateSoundtracks(float dt) {
    for (ANCutScene* c = mpActive; c; c = c->pNext) c->UpdateSoundtracks(dt);
    for (ANCutScene* c = mpFinishing; c; c = c->pNext) c->UpdateSoundtracks(dt);
}

// Replays through the public methods, so handles are looked up again and one that went stale since
// the recording is ignored.
void ANCutsceneMgr::APICallbackCutscene(ANOperationNode* n) {
    ANCutsceneMgr* m = gpCutsceneMgrPtr;
    if (!m || !n) return;
    const CutsceneHandle h = n->hObject;
    switch (n->ucOperation) {
        case kANOp_CutscenePrepare:
        case kANOp_CutscenePlay: {
            ANCutScene* c = nullptr;
            // The payload holds the pointer's own bytes, so they are copied out rather than used
            // as an object.
            if (n->pData) std::memcpy(&c, n->pData, sizeof c);
            if (!c) return;
            Lock l(m->mLock);
            // If the stack is on again, the link request is recorded once more instead of touching
            // the lists.
            if (m->mStack.OperationCheck()) return m->OperationAdd(n->ucOperation, h, 0, 0.0f, nullptr, 0, c);
            m->Append(m->mpActive, m->mpActiveTail, m->muiActive, c);
            return;
        }
        case kANOp_CutscenePlayPrepared:
            if (n->pData) m->PlayPrepared(static_cast<CutscenePlayPreparedParams*>(n->pData));
            return;
        case kANOp_CutscenePause: return m->Pause(h, n->fNumber != 0.0f, n->uiValue);
        case kANOp_CutsceneStop:
            if (n->pData) m->Stop(*static_cast<const CutsceneStopParams*>(n->pData));
            return;
        case kANOp_CutsceneSkip:
            if (n->pData) m->Skip(static_cast<CutsceneSkipParams*>(n->pData));
            return;
        case kANOp_CutsceneSetSpeed: return m->SetSpeed(h, n->fNumber);
        case kANOp_CutscenePauseAll: return m->PauseAll(n->fNumber != 0.0f, n->uiValue);
        case kANOp_CutsceneStopAll: return m->StopAll();
        default: return;
    }
}
