// The animation jobs, run at once as they are pushed.
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"

#include <new>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/Jobs/ANJobsKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZHAnim.h"

// Runs animation jobs straight away by calling the blend and key-frame code, and supplies the
// update nodes those jobs work on. The blend, key-frame read and root motion pushes also mark
// their node done, while the event push just reads the node's flags and times. ANTreeUpdate takes
// one block for all its nodes, from a work buffer or else the heap, and hands nodes out by raising
// a count until Terminate gives the block back.
void ANJobsMgrBC::PushJobFinalizeUpdate(ANJobFinalizeUpdate& job) {
    if (job.pRoot && job.pResult && job.pRoot != job.pResult) ANJobsBlend::Replace(*job.pRoot, *job.pResult);
}

void ANJobsMgrBC::PushJobBlend(ANUpdateNode& node, ANJobBlendBuffers& job) {
    node.MarkDone();
    if (!job.pB && job.pDest == job.pA) return;
    ANJobsBlend::JobBlend(job);
}

void ANJobsMgrBC::PushJobReadKF(ANUpdateNode& node, const ANJobReadKF_IN* in, ANJobReadKF_OUT& out, ANJobReadKStates_e) {
    ANJobsKF::JobReadKF(in, out);
    node.MarkDone();
    if (out.pSlot && out.pHandler) out.pSlot->JobReadKFTerminate(*out.pHandler, out);
}

uint32_t ANJobsMgrBC::PushJobSendMsg(ANAnimationHandler& handler, ANUpdateNode& node, const RZHAnim* anim) {
    if (!(node.uiKindFlags & ANUpdateNode::kKind_Events) || !anim || !anim->GetEventCount() || !handler.HasLogic()) {
        return 0;
    }
    return ANJobsKF::JobSendMsg(handler, *anim, node.fPrevTime, node.fTime);
}

void ANJobsMgrBC::PushJobMoveByAnim(ANAnimationHandler& handler, ANUpdateNode& node, ANAnimationKF* slot,
                                    ANAnimBuffer* buffer) {
    node.MarkDone();
    if (slot) slot->JobMoveByAnim(handler, node.fPrevTime, node.fTime, buffer);
}

ANTreeUpdate::ANTreeUpdate(float dt, ANBuffersInfo* info, MMWorkBuffer* work) : pBuffersInfo(info), fDeltaT(dt) {
    if (!work) {
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        work = td ? &td->mWorkBuffer : nullptr;
    }
    const uint32_t bytes = uint32_t(sizeof(ANUpdateNode) * kCapacity);
    // The test is strict, so a buffer with exactly the needed bytes left is passed over and the
    // heap serves instead.
    if (work && work->GetSize() - work->GetTop() > bytes) {
        pNodes = static_cast<ANUpdateNode*>(work->Get(bytes));
        if (pNodes) mpWork = work;
    }
    if (!pNodes) {
        pNodes = static_cast<ANUpdateNode*>(::operator new(bytes, std::nothrow));
        mbHeap = pNodes != nullptr;
        if (!pNodes) uiCapacity = 0;
    }
}

void ANTreeUpdate::Terminate() {
    if (!pNodes) return;
    // mpWork and mbHeap are never both set, so the block goes back once, to the place it came
    // from.
    if (mpWork) mpWork->Free(uint32_t(sizeof(ANUpdateNode) * kCapacity), pNodes);
    if (mbHeap) ::operator delete(pNodes);
    pNodes = nullptr;
    mpWork = nullptr;
    mbHeap = false;
    uiCapacity = 0;
    uiNodeCount = 0;
    uiBufferCount = 0;
}

ANUpdateNode* ANTreeUpdate::GetUpdateNode() {
    if (!pNodes || uiNodeCount >= uiCapacity) return nullptr;
    ANUpdateNode* n = new (&pNodes[uiNodeCount++]) ANUpdateNode();
    return n;
}

void ANTreeUpdate::ReleaseUpdateNode(ANUpdateNode& node) {
    // Only the count moves, so nodes must come back in reverse order; otherwise the next
    // GetUpdateNode would reset one still in use.
    if (uiNodeCount) --uiNodeCount;
    if (node.uiOwnBuffer && uiBufferCount) --uiBufferCount;
}
