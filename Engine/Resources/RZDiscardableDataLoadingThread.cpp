// The discardable data loader: prioritised queues of streamed-data requests, served on one
// thread that opens the package streams it needs and closes them when idle.
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/EngineMessages.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZBackgroundGate.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOStream.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace {
using Req = RZResourceDiscardableWithOffset;

std::atomic<bool> sbLanguageChangesHeld{false};

uint32_t QueuedFlag(uint8_t op) {
    switch (op) {
        case Req::kOp_Load: return RZResource::kFlag_QueuedLoad;
        case Req::kOp_Unload: return RZResource::kFlag_QueuedUnload;
        default: return RZResource::kFlag_QueuedRefresh;
    }
}

constexpr uint32_t kQueuedMask =
    RZResource::kFlag_QueuedLoad | RZResource::kFlag_QueuedUnload | RZResource::kFlag_QueuedRefresh;

// True when the stream's file is open.
bool IsFileOpen(STIOStream* stream) { return stream->GetFile() && stream->GetFile()->IsOpen(); }

// Discardable priority of a package loading priority (0..3 -> 3..0, else 1).
uint32_t LoadingToDiscardable(uint32_t loading) { return loading < 4 ? 3 - loading : 1; }

// Stream priority of a package stream serving a request of discardable priority 0..3.
STIOStream::Priorities_e StreamPriorityOf(uint32_t priority) {
    static const STIOStream::Priorities_e kByPriority[4] = {STIOStream::kPriority_Low, STIOStream::kPriority_Normal,
                                                           STIOStream::kPriority_High, STIOStream::kPriority_Highest};
    return priority < 4 ? kByPriority[priority] : STIOStream::kPriority_Normal;
}
}  // namespace

RZDiscardableDataLoadingThread::RZDiscardableDataLoadingThread()
    : uiLanguageChangeRequest(0), bQuit(false), uiCurrentPackage(0), pOwner(nullptr), mWork(0, 0x7FFF) {
    for (auto& q : mQueues) q.reserve(256);
}

RZDiscardableDataLoadingThread::~RZDiscardableDataLoadingThread() { ClearQueues(); }

void RZDiscardableDataLoadingThread::ClearQueues() {
    mQueueCS.Enter();
    for (auto& q : mQueues) {
        for (Req& r : q) {
            if (r.pResource) {
                r.pResource->ClearFlags(kQueuedMask);
                r.pResource->Release();
            }
        }
        q.clear();
    }
    mQueueCS.Leave();
}

void RZDiscardableDataLoadingThread::RequestLanguageChange() {
    uiLanguageChangeRequest.store(1, std::memory_order_release);
    mWork.Release();
    VK_LOG("engine", "language change requested");
}

void RZDiscardableDataLoadingThread::SetLanguageChangesHeldForTest(bool held) {
    sbLanguageChangesHeld.store(held, std::memory_order_release);
}

bool RZDiscardableDataLoadingThread::ProcessLanguageChange() {
    if (!IsLanguageChangeRequested()) return false;
    if (gpPackageMgrPtr) gpPackageMgrPtr->UpdateActiveLanguage(true);
    uiLanguageChangeRequest.store(0, std::memory_order_release);
    RZResourceMgrBC::NotifyLanguageChanged();
    return true;
}

void RZDiscardableDataLoadingThread::AddResToProcess(Req& request, RZResDiscardablePriority_e priority,
                                                     uint32_t earliestFrame) {
    RZResource* res = request.pResource;
    if (!res) return;
    const uint32_t p = priority < 4 ? uint32_t(priority) : 3u;
    const uint32_t flag = QueuedFlag(request.uiOperation);
    mQueueCS.Enter();
    const uint32_t old = res->GetFlags() & kQueuedMask;
    if (old == flag) {
        mQueueCS.Leave();
        return;
    }
    res->ClearFlags(kQueuedMask);
    res->SetFlags(flag);
    res->Get();
    if (old != 0 && request.uiOperation != Req::kOp_Refresh) {
        bool withdrawn = false;
        for (uint32_t q = 0; q < 4 && !withdrawn; ++q) {
            for (Req& r : mQueues[q]) {
                if (r.pResource == res) {
                    r.pResource = nullptr;
                    res->Release();
                    withdrawn = true;
                    break;
                }
            }
        }
    }
    std::vector<Req>& queue = mQueues[p];
    size_t at = queue.size();
    if (request.uiOperation != Req::kOp_Unload) {
        bool seenOwn = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            const Req& r = queue[i];
            if (r.uiPackage == request.uiPackage) {
                if (r.uiOffset > request.uiOffset) { at = i; break; }
                seenOwn = true;
            } else if (seenOwn) {
                at = i;
                break;
            }
        }
    }
    Req copy = request;
    copy.uiPriority = uint8_t(p);
    copy.uiEarliestFrame = earliestFrame;
    queue.insert(queue.begin() + long(at), copy);
    VK_LOG("discardable", "queued %s of %08X: priority %u, package %u, offset %u, place %u of %u",
           request.uiOperation == Req::kOp_Load ? "load" : request.uiOperation == Req::kOp_Unload ? "unload" : "refresh",
           res->GetCRC(), p, uint32_t(request.uiPackage), request.uiOffset, uint32_t(at), uint32_t(queue.size()));
    mQueueCS.Leave();
    mWork.Release();
}

bool RZDiscardableDataLoadingThread::IsSettled(uint32_t engineFrame) {
    if (IsLanguageChangeRequested()) return false;
    // Priorities at or below the one yielding to a package load wait for that load. The level
    // comes from the loading package's state (the main thread's), not from the loader's note of
    // yielding: the loader looks again only every 10 ms, so its note can outlast the load by
    // frames, and where the work lands would follow the host's speed.
    int yield = -1;
    if (PKPackage* loading = gpPackageMgrPtr ? gpPackageMgrPtr->GetLoadingPackage() : nullptr) {
        if (!(loading->GetStateFlags() & kPackageState_WaitingStreamedData)) {
            yield = int(LoadingToDiscardable(loading->GetLoadingPriority()));
        }
    }
    mQueueCS.Enter();
    bool settled = uiBatchesInProgress == 0;
    for (int p = 3; p > yield && settled; --p) {
        for (const Req& r : mQueues[p]) {
            if (r.pResource && r.uiTriedFrame != engineFrame + 1) settled = false;
        }
    }
    mQueueCS.Leave();
    return settled;
}

uint32_t RZDiscardableDataLoadingThread::GetQueuedCount() {
    mQueueCS.Enter();
    uint32_t n = 0;
    for (auto& q : mQueues) n += uint32_t(q.size());
    mQueueCS.Leave();
    return n;
}

std::vector<RZResourceDiscardableWithOffset> RZDiscardableDataLoadingThread::CopyQueue(uint32_t priority) {
    mQueueCS.Enter();
    std::vector<Req> copy = mQueues[priority < 4 ? priority : 3];
    mQueueCS.Leave();
    return copy;
}

void RZDiscardableDataLoadingThread::Stop() {
    if (!bQuit.exchange(true, std::memory_order_acq_rel)) VK_LOG("engine", "RZDiscardableDataLoadingThread::Stop");
    mWork.Release();
    JoinThread();
}

int RZDiscardableDataLoadingThread::MainThreadEntryFn() {
    // The thread blocks on its semaphore (requests, language changes and Stop release it)
    // rather than polling: sleeps go through the platform clock, which tests and replays
    // drive by hand, so an idle poll would move their time. Each pass closes the stream it
    // used; streams idle for more than 5 s are closed when the thread next wakes.
    while (!bQuit.load(std::memory_order_acquire)) {
        mWork.WaitFor(1);
        if (bQuit.load(std::memory_order_acquire)) break;
        CloseUnusedStreams();
        if (bQuit.load(std::memory_order_acquire)) break;
        if (IsLanguageChangeRequested()) {
            const bool gated = RZBackgroundGate::WorkerEnter(bQuit);
            if (!sbLanguageChangesHeld.load(std::memory_order_acquire)) ProcessLanguageChange();
            if (gated) RZBackgroundGate::WorkerLeave();
            continue;
        }
        ProcessPriority(0);
        if (uiCurrentPackage != 0) ClosePackageStream(uiCurrentPackage);
        uiCurrentPackage = 0;
    }
    return 0;
}

uint32_t RZDiscardableDataLoadingThread::ProcessPriority(uint32_t p) {
    // Yield to more urgent work and to a package load of equal or higher urgency. Not inside a
    // batch already taken: the main thread waits for that batch to end before the load goes on
    // (IsSettled), so yielding there would wait on a load that waits on this thread.
    while (!bQuit.load(std::memory_order_acquire)) {
        if (p < 3) {
            while (ProcessPriority(p + 1) != 0) {
            }
        }
        if (uiBatchDepth != 0) break;
        PKPackage* loading = gpPackageMgrPtr->GetLoadingPackage();
        if (!loading || (loading->GetStateFlags() & kPackageState_WaitingStreamedData) ||
            LoadingToDiscardable(loading->GetLoadingPriority()) < p) {
            break;
        }
        platform::SleepMilliseconds(10);
    }
    if (bQuit.load(std::memory_order_acquire)) return 0;
    std::vector<Req> batch;
    const bool gated = RZBackgroundGate::WorkerEnter(bQuit);
    mQueueCS.Enter();
    batch.swap(mQueues[p]);
    for (Req& r : batch) {
        if (!r.pResource) continue;
        r.pResource->ClearFlags(kQueuedMask);
        r.pResource->SetFlags(RZResource::kFlag_Processing);
    }
    if (!batch.empty()) ++uiBatchesInProgress;
    // Read under the lock, after the batch was taken: a request left unfinished is marked as
    // tried in this frame (IsSettled).
    const uint32_t frame = RZResourceMgrBC::GetEngineFrame();
    mQueueCS.Leave();
    if (gated) RZBackgroundGate::WorkerLeave();
    if (batch.empty()) return 0;
    ++uiBatchDepth;
    uint32_t finishedCount = 0;
    for (Req& r : batch) {
        if (p < 3) {
            while (ProcessPriority(p + 1) != 0) {
            }
        }
        if (!r.pResource) continue;
        bool finished = true;
        switch (r.uiOperation) {
            case Req::kOp_Load: finished = ProcessLoad(r); break;
            case Req::kOp_Unload: finished = ProcessUnload(r); break;
            case Req::kOp_Refresh: finished = ProcessRefresh(r); break;
            default: break;
        }
        if (finished) {
            ++finishedCount;
        } else {
            r.uiTriedFrame = frame + 1;
            Requeue(r);
        }
        r.pResource->ClearFlags(RZResource::kFlag_Processing);
        r.pResource->Release();
    }
    --uiBatchDepth;
    mQueueCS.Enter();
    --uiBatchesInProgress;
    mQueueCS.Leave();
    if (finishedCount == 0) platform::SleepMilliseconds(1);
    return finishedCount;
}

void RZDiscardableDataLoadingThread::Requeue(Req& r) {
    Req again = r;
    if (r.uiOperation == Req::kOp_Unload) {
        again.uiOffset = 0xFFFFFFFFu;
        again.uiPackage = 0xFFFF;
    } else {
        uint32_t offset = 0, package = 0;
        if (!r.pResource->GetFirstPackageRefPlace(&offset, &package)) return;
        again.uiOffset = offset;
        again.uiPackage = uint16_t(package);
    }
    AddResToProcess(again, RZResDiscardablePriority_e(r.uiPriority), r.uiEarliestFrame);
    PKPackage* loading = gpPackageMgrPtr->GetLoadingPackage();
    if (loading && loading->GetIndex() == again.uiPackage &&
        LoadingToDiscardable(loading->GetLoadingPriority()) < r.uiPriority) {
        loading->SetLoadingPriority(3 - r.uiPriority);
    }
}

bool RZDiscardableDataLoadingThread::ProcessUnload(Req& r) {
    RZResource* res = r.pResource;
    if (!res->MustUnload()) return true;
    if (res->GetReleaseStamp() < RZResourceMgrBC::GetGraphicsFrame() - uint32_t(res->GetDeleteDelay())) {
        static_cast<RZResourceDiscardable*>(res)->UnloadDiscardableData();
        VK_LOG("discardable", "resource %08X (type %u) unloaded", res->GetCRC(), res->GetType());
        res->ClearFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2 | RZResource::kFlag_TypePending |
                        RZResource::kFlag_DataPresent);
        return true;
    }
    return false;
}

PKPackage* RZDiscardableDataLoadingThread::AcquirePackage(uint32_t index, bool& retry) {
    PKPackageMgrBC* mgr = gpPackageMgrPtr;
    mgr->LockSlots();
    PKPackage* pkg = index < PKPackageMgrBC::kMaxPackages ? mgr->GetPackage(index) : nullptr;
    bool usable = false;
    if (pkg) {
        const uint32_t f = pkg->GetStateFlags();
        const bool isLoading = pkg == mgr->GetLoadingPackage();
        usable = !(f & kPackageState_UnloadRequested) &&
                 ((!(f & kPackageState_Loading) && !isLoading) ||
                  (isLoading && (f & kPackageState_WaitingStreamedData)));
        if (usable) pkg->BeginStreamUse();
    }
    mgr->UnlockSlots();
    if (!usable) {
        retry = true;
        return nullptr;
    }
    pkg->LockStream();
    return pkg;
}

void RZDiscardableDataLoadingThread::ReleasePackage(PKPackage* pkg) {
    pkg->EndStreamUse();
    pkg->UnlockStream();
}

bool RZDiscardableDataLoadingThread::OpenPackageStream(PKPackage* pkg, uint32_t priority) {
    if (uiCurrentPackage != 0 && uiCurrentPackage != pkg->GetIndex()) ClosePackageStream(uiCurrentPackage);
    uiCurrentPackage = pkg->GetIndex();
    STIOStream* stream = pkg->GetStream();
    stream->SetPriority(StreamPriorityOf(priority));
    if (!IsFileOpen(stream)) {
        // A package without a file of its own (not in the package list, or installed from
        // memory) has nothing to read: the request fails instead of opening the card's root.
        const PKPackageInfo* info = gpPackageMgrPtr->GetPackageInfo(pkg->GetIndex());
        if (!info || info->szFileName[0] == 0) {
            VK_LOG("resource", "package %u: no file to read discardable data from", unsigned(pkg->GetIndex()));
            return false;
        }
        stream->OpenStream(info->szFileName, 0x1, true, 0xFFFFFFFFu);
    }
    pkg->SetLoadElapsedTime(0.0f);
    return IsFileOpen(stream) && !stream->Fail();
}

bool RZDiscardableDataLoadingThread::ProcessLoad(Req& r) {
    bool retry = false;
    PKPackage* pkg = AcquirePackage(r.uiPackage, retry);
    if (!pkg) return false;
    RZResource* res = r.pResource;
    if (res->MustLoad()) {
        const bool open = OpenPackageStream(pkg, r.uiPriority);
        if (!open || !LoadDiscardableData(*pkg->GetStream(), &r, pkg, false)) {
            uint32_t crc = res->GetCRC();
            pOwner->SendMessage(kMsg_DiscardableDataError, &crc);
        }
        res->SetFlags(RZResource::kFlag_DataPresent);
    }
    ReleasePackage(pkg);
    return true;
}

bool RZDiscardableDataLoadingThread::ProcessRefresh(Req& r) {
    if (r.uiEarliestFrame > RZResourceMgrBC::GetEngineFrame()) return false;
    bool retry = false;
    PKPackage* pkg = AcquirePackage(r.uiPackage, retry);
    if (!pkg) return false;
    const bool open = OpenPackageStream(pkg, r.uiPriority);
    if (open && RZIsStreamedType(r.pResource->GetType())) {
        static_cast<RZResourceDiscardable*>(r.pResource)->RefreshData(*pkg->GetStream(), r.uiOffset);
    }
    ReleasePackage(pkg);
    return open;
}

bool RZResourceDiscardable::CheckDiscardableData(LDChunk& chunk, BUStream& stream) {
    return chunk.CheckRemainingSubs(stream);
}

namespace {

// Opens a resource's streamed data chunk at offset and its first sub-chunk; a chunk that does not
// fit the file, or lacks that sub-chunk, is reported as damage.
bool OpenDiscardableChunk(BUStream& stream, RZResource* res, uint32_t offset, LDChunk& chunk) {
    // The data chunk must lie inside the file: a stored offset or size beyond its end is
    // refused before anything is read.
    const uint64_t fileSize = stream.GetSize();
    const bool sizeKnown = fileSize != ~uint64_t(0);
    if (sizeKnown && uint64_t(offset) + 12 > fileSize) {
        VK_LOG("discardable", "resource %08X: data offset %u beyond the file (%llu bytes)", res->GetCRC(), offset,
               static_cast<unsigned long long>(fileSize));
        LDChunk::ReportCorruption(0, offset, "streamed data offset beyond the end of the file");
        return false;
    }
    stream.SetPos(offset, BUStream::kOri_Begin);
    if (!chunk.Read(stream) || stream.Fail()) return false;
    if (sizeKnown && uint64_t(offset) + 12 + chunk.GetSize() > fileSize) {
        VK_LOG("discardable", "resource %08X: data chunk of %u bytes at %u runs past the end of the file",
               res->GetCRC(), chunk.GetSize(), offset);
        LDChunk::ReportCorruption(chunk.GetType(), offset, "streamed data runs past the end of the file");
        return false;
    }
    LDChunk sub;
    if (!chunk.ReadSub(sub, stream) || stream.Fail()) {
        if (!stream.Fail()) LDChunk::ReportCorruption(chunk.GetType(), offset, "streamed data without its header");
        return false;
    }
    return true;
}

}  // namespace

bool RZDiscardableDataLoadingThread::CheckDiscardableData(BUStream& stream, const Req& request) {
    RZResource* res = request.pResource;
    if (request.uiOffset == 0 || !res || !RZIsStreamedType(res->GetType())) return true;
    LDChunk chunk;
    if (!OpenDiscardableChunk(stream, res, request.uiOffset, chunk)) return false;
    return static_cast<RZResourceDiscardable*>(res)->CheckDiscardableData(chunk, stream) && !stream.Fail();
}

bool RZDiscardableDataLoadingThread::LoadDiscardableData(BUStream& stream, Req* request, PKPackage*, bool) {
    if (request->uiOffset == 0) return false;
    RZResource* res = request->pResource;
    if (!RZIsStreamedType(res->GetType())) return false;
    LDChunk chunk;
    if (!OpenDiscardableChunk(stream, res, request->uiOffset, chunk)) return false;
    const int32_t tag = res->GetType() < kRes_Count ? RZResourceMgrBC::siRezLibChunkSetup[res->GetType()].iHeapTag : -1;
    if (tag != -1) MMMemoryMgrBC::PushHeap(tag);
    static_cast<RZResourceDiscardable*>(res)->LoadDiscardableData(chunk, stream, request->uiOffset);
    if (tag != -1) MMMemoryMgrBC::PopHeap();
    res->SetFlags(RZResource::kFlag_Loaded);
    VK_LOG("discardable", "package %u: resource %08X (type %u) loaded at offset %u, priority %u", request->uiPackage,
           res->GetCRC(), res->GetType(), request->uiOffset, uint32_t(request->uiPriority));
    return true;
}

void RZDiscardableDataLoadingThread::ClosePackageStream(uint32_t index) {
    PKPackageMgrBC* mgr = gpPackageMgrPtr;
    mgr->LockSlots();
    PKPackage* pkg = index < PKPackageMgrBC::kMaxPackages ? mgr->GetPackage(index) : nullptr;
    if (!pkg || (pkg->GetStateFlags() & kPackageState_UnloadRequested)) {
        mgr->UnlockSlots();
        return;
    }
    pkg->BeginStreamUse();
    mgr->UnlockSlots();
    pkg->GetStream()->Close();
    pkg->EndStreamUse();
}

void RZDiscardableDataLoadingThread::CloseUnusedStreams() {
    PKPackageMgrBC* mgr = gpPackageMgrPtr;
    for (uint32_t i = 0; i < PKPackageMgrBC::kMaxPackages; ++i) {
        // Empty slots are passed without the lock (a few packages among 4,096 slots, on every
        // wake); a slot filled meanwhile is looked at on the next wake.
        if (!mgr->GetPackage(i)) continue;
        mgr->LockSlots();
        PKPackage* pkg = mgr->GetPackage(i);
        bool use = false;
        if (pkg) {
            const uint32_t f = pkg->GetStateFlags();
            use = !(f & (kPackageState_UnloadRequested | kPackageState_Loading)) &&
                  IsFileOpen(pkg->GetStream());
            if (use) pkg->BeginStreamUse();
        }
        mgr->UnlockSlots();
        if (!use) continue;
        if (pkg->GetLoadElapsedTime() > 5.0f) pkg->GetStream()->Close();
        pkg->EndStreamUse();
    }
}
