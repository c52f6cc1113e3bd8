// The engine's file-system lock as the streamed-file layer takes it around platform calls.
#pragma once

#include "BaseUtils/BUCriticalSection.h"

// The file-system critical section that the main thread holds across sleep, power-button and
// HOME handling. Any thread.
BUCriticalSection& STGetFileSystemCS();

// Holds the file-system lock for the lifetime of a scope.
class STFileSystemLock {
public:
    STFileSystemLock() { STGetFileSystemCS().Enter(); }
    ~STFileSystemLock() { STGetFileSystemCS().Leave(); }
    STFileSystemLock(const STFileSystemLock&) = delete;
    STFileSystemLock& operator=(const STFileSystemLock&) = delete;
};
