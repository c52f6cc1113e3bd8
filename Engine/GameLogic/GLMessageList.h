// An intrusive list of posted messages (a posted queue, the delayed list, a package's pending
// list). Not locked: its owner guards it with the logic manager's message lock.
#pragma once

#include <cstdint>

class GLPostedMessage;

struct GLMessageList {
    GLPostedMessage* pHead = nullptr;
    GLPostedMessage* pTail = nullptr;
    uint32_t uiCount = 0;

    // Appends a message that is in no list.
    void Append(GLPostedMessage* message);
    // Unlinks a message of this list.
    void Remove(GLPostedMessage* message);
    // Unlinks and returns the first message; null when empty.
    GLPostedMessage* PopFront();
    // Moves every message of `other`, in order, to the end of this list.
    void AppendList(GLMessageList& other);
    bool IsEmpty() const { return pHead == nullptr; }
    // Walks the links both ways and checks the count; for tests.
    bool Validate() const;
};
