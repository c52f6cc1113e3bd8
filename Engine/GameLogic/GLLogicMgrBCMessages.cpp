// The logic manager's posted and delayed messages: posting, cancelling and delivery.
#include "BaseUtils/BUScopedLock.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameLogic/GLPostedDelayedMessage.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

using Lock = BUScopedLock<BUCriticalSection>;

uint32_t GLLogicMgrBC::GetFrameCounter() const {
    return gpEngineMgrPtr != nullptr ? gpEngineMgrPtr->GetFrameCounter() : muiFrameCounter;
}

void GLLogicMgrBC::PostMessage(GLLogicInstance* sender, GameObjHandle target, const GetObjParams* query,
                               uint32_t message, void* data, uint32_t size, int32_t queue) {
    if (queue >= int32_t(kQueueCount)) {
        VK_LOG("logic", "PostMessage %08X: queue %d does not exist, automatic queue used", message, queue);
        queue = -1;
    }
    // An object whose package is marked for deletion and no longer active posts nothing more to
    // itself: the message would hold the package until delivered, and one that reposts itself on
    // delivery (a per-frame poll) would keep the package from ever being deleted.
    if (GLPostedMessage::SelfPostWhileLeaving(sender, target)) {
        VK_LOG("logic", "PostMessage %08X to itself: the sender's package is being unloaded, dropped", message);
        return;
    }
    const bool loadingThread = queue < 0 && IsInPackageLoadingThread();
    Lock lock(mMessageLock);
    const uint32_t q = queue >= 0 ? uint32_t(queue) : (loadingThread ? 0u : muiCurrentQueue);
    GLPostedMessage* posted = new GLPostedMessage;
    if (posted == nullptr || !posted->Build(sender, target, query, message, data, size)) {
        VK_LOG("logic", "PostMessage %08X to %08X: no memory for the message (%u bytes), dropped", message, target,
               size);
        delete posted;
        return;
    }
    mQueues[q].Append(posted);
}

void GLLogicMgrBC::PostDelayedMessage(GLLogicInstance* sender, GameObjHandle target, const GetObjParams* query,
                                      uint32_t message, void* data, uint32_t size, uint32_t frames,
                                      MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask) {
    const uint32_t frame = GetFrameCounter();
    Lock lock(mMessageLock);
    GLPostedDelayedMessage* posted = new GLPostedDelayedMessage;
    if (posted == nullptr || !posted->Build(sender, target, query, message, data, size)) {
        VK_LOG("logic", "PostDelayedMessage %08X to %08X: no memory for the message (%u bytes), dropped", message,
               target, size);
        delete posted;
        return;
    }
    posted->SetTiming(frame, frames, clock, delay, cancelMask);
    GLMessageList* list = GetThreadDelayedList();
    (list != nullptr ? *list : mDelayed).Append(posted);
}

void GLLogicMgrBC::PostDelayedMessage(GLPostedDelayedMessage* message) {
    if (message == nullptr) return;
    Lock lock(mMessageLock);
    mDelayed.Append(message);
}

void GLLogicMgrBC::HandOverDelayedMessages(GLMessageList& pending, uint32_t frame) {
    Lock lock(mMessageLock);
    while (GLPostedMessage* message = pending.PopFront()) {
        auto* delayed = static_cast<GLPostedDelayedMessage*>(message);
        delayed->Rebase(frame);
        mDelayed.Append(delayed);
    }
}

void GLLogicMgrBC::CancelPostedDelayedMessages(uint32_t mask) {
    Lock lock(mMessageLock);
    for (GLPostedMessage* it = mDelayed.pHead; it != nullptr; it = it->mpNext) {
        if ((static_cast<GLPostedDelayedMessage*>(it)->GetCancelMask() & mask) != 0) it->Cancel();
    }
}

void GLLogicMgrBC::DiscardMessages(GLMessageList& list) {
    Lock lock(mMessageLock);
    while (GLPostedMessage* message = list.PopFront()) {
        message->ReleaseSender();
        delete message;
    }
}

void GLLogicMgrBC::DeliverQueue(uint32_t queue) {
    // The lists are changed under the message lock; handlers run without it, once their
    // message is out of every list, so that the locks are always taken in one order (the
    // logic pass holds the update-list lock while its callbacks post).
    mMessageLock.Enter();
    GLMessageList& list = mQueues[queue];
    GLMessageList& stalled = mQueues[kQueueCount];
    // Messages that handlers post to this queue meanwhile are delivered by this loop too, up to
    // a bound: a message that reposts itself for ever leaves the rest for the next pass, so
    // that the frame ends.
    uint32_t budget = list.uiCount + kMaxFollowUpsPerPass;
    while (list.pHead != nullptr) {
        if (budget == 0) {
            if ((muiQueueBoundLogged & (1u << queue)) == 0) {
                muiQueueBoundLogged |= 1u << queue;
                VK_LOG("logic", "queue %u: handlers keep posting to the queue being delivered (message %08X), "
                       "the rest waits for the next pass", queue, list.pHead->GetMessage());
            }
            break;
        }
        --budget;
        GLPostedMessage* message = list.PopFront();
        if (message->ShouldStall()) {
            stalled.Append(message);
            continue;
        }
        mMessageLock.Leave();
        message->Send();
        delete message;
        mMessageLock.Enter();
    }
    list.AppendList(stalled);
    muiCurrentQueue = (queue + 1) % kQueueCount;
    mMessageLock.Leave();
}

void GLLogicMgrBC::DeliverDelayed(float step, float measured, float timeScale, uint32_t frame) {
    mMessageLock.Enter();
    // Only the messages present now take part: those that handlers post during this pass
    // wait for the next one (a message reposting itself cannot hold the pass).
    GLPostedMessage* const last = mDelayed.pTail;
    for (GLPostedMessage* it = mDelayed.pHead; it != nullptr && last != nullptr; it = it->mpNext) {
        static_cast<GLPostedDelayedMessage*>(it)->CountDown(step, measured, timeScale);
        if (it == last) break;
    }
    GLPostedMessage* kept = nullptr;  // the last message left in the list; only this thread removes
    bool done = last == nullptr;
    while (!done) {
        GLPostedMessage* it = kept != nullptr ? kept->mpNext : mDelayed.pHead;
        if (it == nullptr) break;
        done = it == last;
        auto* message = static_cast<GLPostedDelayedMessage*>(it);
        if (message->GetTarget() == 0) {
            // Dropped without delivery; the sender's package must still be able to unload.
            mDelayed.Remove(message);
            message->ReleaseSender();
            delete message;
        } else if (message->IsDue() && message->GetMinFrame() <= frame && !message->ShouldStall()) {
            mDelayed.Remove(message);
            mMessageLock.Leave();
            message->Send();
            delete message;
            mMessageLock.Enter();
        } else {
            kept = message;
        }
    }
    mMessageLock.Leave();
}
