// Intrusive list of posted messages.
#include "Engine/GameLogic/GLMessageList.h"

#include "Engine/GameLogic/GLPostedMessage.h"

// Links messages through their own mpNext and mpPrev, so nothing here allocates and a message can
// sit in only one list at a time. Head, tail and count change together.
void GLMessageList::Append(GLPostedMessage* message) {
    message->mpNext = nullptr;
    message->mpPrev = pTail;
    if (pTail != nullptr) pTail->mpNext = message;
    else pHead = message;
    pTail = message;
    ++uiCount;
}

void GLMessageList::Remove(GLPostedMessage* message) {
    if (message->mpPrev != nullptr) message->mpPrev->mpNext = message->mpNext;
    else pHead = message->mpNext;
    if (message->mpNext != nullptr) message->mpNext->mpPrev = message->mpPrev;
    else pTail = message->mpPrev;
    // Cleared only now, because the relinking above still reads both pointers.
    message->mpNext = nullptr;
    message->mpPrev = nullptr;
    --uiCount;
}

GLPostedMessage* GLMessageList::PopFront() {
    GLPostedMessage* message = pHead;
    if (message != nullptr) Remove(message);
    return message;
}

void GLMessageList::AppendList(GLMessageList& other) {
    // With nothing to move, the code below would dereference a null head or overwrite pTail with
    // null.
    if (other.pHead == nullptr) return;
    if (pTail != nullptr) {
        pTail->mpNext = other.pHead;
        other.pHead->mpPrev = pTail;
    } else {
        pHead = other.pHead;
    }
    pTail = other.pTail;
    uiCount += other.uiCount;
    // The messages now belong to this list, so other must stop pointing at them.
    other = GLMessageList();
}

bool GLMessageList::Validate() const {
    uint32_t count = 0;
    const GLPostedMessage* prev = nullptr;
    for (const GLPostedMessage* it = pHead; it != nullptr; it = it->mpNext) {
        // Stopping once count passes uiCount keeps a looped chain from being walked for ever.
        if (it->mpPrev != prev || ++count > uiCount) return false;
        prev = it;
    }
    return prev == pTail && count == uiCount;
}
