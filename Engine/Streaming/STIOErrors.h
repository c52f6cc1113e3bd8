// Result codes of file operations and IO tasks of the streaming layer.
#pragma once

#include <cstdint>

enum STIOErrors_e : uint8_t {
    kSTIOError_None = 0,
    kSTIOError_Cancelled = 1,     // tasks only
    kSTIOError_ReadFailed = 3,    // the platform read failed
    kSTIOError_OpenFailed = 5,    // the open failed (only with the "may fail" open mode)
    kSTIOError_NotSupported = 6   // any write, and a task type outside 0 to 3
};

// Open mode bits of streams, the file registry and STFile::Open.
enum STOpenModes_e : uint32_t {
    kSTOpen_Read = 0x1,
    kSTOpen_Write = 0x2,
    kSTOpen_Cacheable = 0x8,     // may be cached offline (the offline cache is not built)
    kSTOpen_ReadAhead = 0x10,    // read the first block ahead at open
    kSTOpen_Raw = 0x20,          // skip the header read at open
    kSTOpen_MayFail = 0x40       // a missing file is an error result, not a fatal error
};

// The unit in which the streaming layer moves data.
constexpr uint32_t kSTBlockSize = 0x20000;
// Longest translated card path, terminating NUL included.
constexpr uint32_t kSTMaxPath = 260;
