// Holds a lock for the lifetime of a scope.
#pragma once

// Enters the lock on construction and leaves it once on destruction (when still held).
template <class LockT>
class BUScopedLock {
public:
    explicit BUScopedLock(LockT& lock) : mpLock(&lock) {
        mpLock->Enter();
        mbHeld = true;
    }
    ~BUScopedLock() { Release(); }
    BUScopedLock(const BUScopedLock&) = delete;
    BUScopedLock& operator=(const BUScopedLock&) = delete;

    // Leaves the lock early; the destructor then does nothing.
    void Release() {
        if (mbHeld) {
            mbHeld = false;
            mpLock->Leave();
        }
    }

private:
    bool mbHeld = false;
    LockT* mpLock;
};
