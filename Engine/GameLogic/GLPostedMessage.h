// A message posted for later delivery: a copy of the payload (and of the target query) made
// when posted and delivered at one of the main loop's request passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class GLLogicInstance;
struct GetObjParams;

class GLPostedMessage {
public:
    GLPostedMessage();
    // Frees the payload copy.
    virtual ~GLPostedMessage();

    // Pooled allocation (first chunk at start-up). Null on exhaustion.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void StaticInit();

    // True for a message to the sender's own object when that object belongs to a package marked
    // for deletion and no longer active.
    static bool SelfPostWhileLeaving(GLLogicInstance* sender, GameObjHandle target);
    // Fills the message: the query and the payload are copied into one block (a size of 0
    // keeps the poster's pointer). When the sender has a game object, that object's pending
    // count is raised. False when the copy cannot be allocated (nothing is counted then).
    bool Build(GLLogicInstance* sender, GameObjHandle target, const GetObjParams* query, uint32_t message,
               void* data, uint32_t size);
    // Marks the message cancelled: it is removed without delivery.
    void Cancel() { mhTarget = 0xFFFFFFFFu; }
    // Delivers the message at once to every object its target selects, with the sender pushed
    // as the running logic, and lowers the sender's pending count. Main thread.
    void Send();
    // The payload size of the posted message being delivered now: set by Send around its
    // delivery, kUnknownSize outside one and while a message is sent at once (the facade's
    // SendMessage sets it for its delivery). Main thread.
    static constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
    static uint32_t DeliveringSize() { return suiDeliveringSize; }
    static uint32_t SwapDeliveringSize(uint32_t size) {
        const uint32_t previous = suiDeliveringSize;
        suiDeliveringSize = size;
        return previous;
    }
    // Lowers the sender object's pending count when it still exists (without delivering).
    void ReleaseSender();
    // True while the sender's package has loaded but is not active and the target cannot be
    // reached yet (see the logic manager's delivery rules). Main thread.
    bool ShouldStall();

    GameObjHandle GetTarget() const { return mhTarget; }
    uint32_t GetMessage() const { return muiMessage; }
    void* GetData() const { return mpData; }
    uint32_t GetSize() const { return muiSize; }
    GLLogicInstance* GetSender() const { return mpSender; }
    GameObjHandle GetSenderObj() const { return mhSenderObj; }
    const GetObjParams* GetQuery() const { return mpQuery; }

    // List links (the owning list, under the message lock).
    GLPostedMessage* mpNext;
    GLPostedMessage* mpPrev;

protected:
    static uint32_t suiDeliveringSize;
    GameObjHandle mhTarget;        // handle or query handle; -1 cancelled
    GetObjParams* mpQuery;         // copy of the query, or null
    GLLogicInstance* mpSender;     // the logic running when posted, or null
    GameObjHandle mhSenderObj;     // its game object, -1 none
    uint32_t muiMessage;
    void* mpData;                  // the payload copy, or the poster's pointer for size 0
    uint32_t muiSize;
    void* mpBlock;                 // the allocation holding the query and payload copies
};
